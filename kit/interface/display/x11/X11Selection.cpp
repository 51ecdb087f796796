// The clipboard (CLIPBOARD) and the primary selection (PRIMARY), as X
// programs share them: the program that holds a selection keeps its text and
// hands it to whoever asks.
//
// An unmapped window of the backend's own owns both selections and is where
// other programs' answers arrive, so the text stays offered while the window
// that was copied from goes. Offering: SetSelection keeps the text and takes
// the selection; the event thread answers each SelectionRequest (TARGETS,
// UTF8_STRING, STRING) from the kept text, and forgets it on SelectionClear,
// when another program took the selection. Asking: GetSelection sends
// ConvertSelection for UTF8_STRING (then STRING) and waits for the event
// thread to read the answer from the window's property. While this program
// holds the selection itself, its own text is the answer, with no round trip.
//
// Only answers that fit one request go either way: text larger than that
// (INCR, megabytes of it) is not offered and not taken, which a one-line text
// field does not miss.

#include "X11Backend.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "UTF8.h"

namespace BPrivate {

namespace {

const char* kInputAtomNames[] = {
	"CLIPBOARD",
	"TARGETS",
	"INCR",
	"NEWSVANE_SELECTION",
	"_NET_WM_MOVERESIZE",
};
static_assert(sizeof(kInputAtomNames) / sizeof(kInputAtomNames[0]) == kInputAtomCount);

// How long a paste waits for the program that holds the selection.
const std::chrono::milliseconds kAnswerTimeout(1000);

// The most text read from another program, in bytes.
const uint32 kMaxSelectionBytes = 1 << 20;

int index_of(DisplaySelection which)
{
	return which == DisplaySelection::Clipboard ? 0 : 1;
}

// STRING is Latin-1: characters beyond it become "?".
std::string latin1_from_utf8(const std::string& text)
{
	std::string latin1;
	for (size_t i = 0; i < text.size();) {
		uint32 code;
		int32 length;
		utf8_decode(text.data() + i, text.size() - i, &code, &length);
		latin1 += code < 0x100 ? char(code) : '?';
		i += size_t(length);
	}
	return latin1;
}

std::string utf8_from_latin1(const char* bytes, size_t length)
{
	// Each Latin-1 byte is the code point of the same number.
	std::string text;
	for (size_t i = 0; i < length; i++)
		utf8_append(static_cast<unsigned char>(bytes[i]), &text);
	return text;
}

}  // namespace

void X11Backend::_OpenSelections()
{
	xcb_intern_atom_cookie_t cookies[kInputAtomCount];
	for (int i = 0; i < kInputAtomCount; i++) {
		cookies[i] =
			xcb_intern_atom(fConnection, 0, strlen(kInputAtomNames[i]), kInputAtomNames[i]);
	}
	for (int i = 0; i < kInputAtomCount; i++) {
		xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(fConnection, cookies[i], nullptr);
		fInputAtoms[i] = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
	}
	fSelectionWindow = xcb_generate_id(fConnection);
	uint32 values[] = {1};
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fSelectionWindow, fScreen->root, -1, -1, 1,
		1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
	xcb_flush(fConnection);
}

xcb_atom_t X11Backend::_SelectionAtom(DisplaySelection which) const
{
	return which == DisplaySelection::Clipboard ? fInputAtoms[kClipboard]
												: xcb_atom_t(XCB_ATOM_PRIMARY);
}

// #pragma mark - offering

void X11Backend::SetSelection(DisplaySelection which, const std::string& text)
{
	{
		std::lock_guard<std::mutex> guard(fSelections.lock);
		fSelections.offered[index_of(which)] = text;
		fSelections.offering[index_of(which)] = true;
	}
	xcb_set_selection_owner(fConnection, fSelectionWindow, _SelectionAtom(which), XCB_CURRENT_TIME);
	xcb_flush(fConnection);
}

void X11Backend::_HandleSelectionClear(xcb_generic_event_t* event)
{
	auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
	if (clear->owner != fSelectionWindow)
		return;
	// A copy made since may have taken the selection back already.
	xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(fConnection,
		xcb_get_selection_owner(fConnection, clear->selection), nullptr);
	bool ours = owner != nullptr && owner->owner == fSelectionWindow;
	free(owner);
	if (ours)
		return;
	for (DisplaySelection which : {DisplaySelection::Clipboard, DisplaySelection::Primary}) {
		if (clear->selection == _SelectionAtom(which)) {
			std::lock_guard<std::mutex> guard(fSelections.lock);
			fSelections.offering[index_of(which)] = false;
			fSelections.offered[index_of(which)].clear();
		}
	}
}

void X11Backend::_HandleSelectionRequest(xcb_generic_event_t* event)
{
	auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
	// Clients older than the current rules name no property: the target is it.
	xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
	bool answered = request->owner == fSelectionWindow && _AnswerRequest(request, property);

	xcb_selection_notify_event_t notify;
	memset(&notify, 0, sizeof(notify));
	notify.response_type = XCB_SELECTION_NOTIFY;
	notify.time = request->time;
	notify.requestor = request->requestor;
	notify.selection = request->selection;
	notify.target = request->target;
	notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
	xcb_send_event(fConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
		reinterpret_cast<const char*>(&notify));
	xcb_flush(fConnection);
}

// Writes the answer into the requestor's property; false when there is none.
bool X11Backend::_AnswerRequest(const xcb_selection_request_event_t* request, xcb_atom_t property)
{
	std::string text;
	bool offering = false;
	for (DisplaySelection which : {DisplaySelection::Clipboard, DisplaySelection::Primary}) {
		if (request->selection == _SelectionAtom(which)) {
			std::lock_guard<std::mutex> guard(fSelections.lock);
			offering = fSelections.offering[index_of(which)];
			text = fSelections.offered[index_of(which)];
		}
	}
	if (!offering)
		return false;
	if (request->target == fInputAtoms[kTargets]) {
		xcb_atom_t targets[] = {fInputAtoms[kTargets], fAtoms[kUTF8String], XCB_ATOM_STRING};
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor, property,
			XCB_ATOM_ATOM, 32, 3, targets);
		return true;
	}
	xcb_atom_t type;
	if (request->target == fAtoms[kUTF8String])
		type = fAtoms[kUTF8String];
	else if (request->target == XCB_ATOM_STRING) {
		type = XCB_ATOM_STRING;
		text = latin1_from_utf8(text);
	} else
		return false;
	// What does not fit one request would need INCR.
	uint64 maxBytes = uint64(xcb_get_maximum_request_length(fConnection)) * 4;
	if (text.size() + 64 > maxBytes)
		return false;
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor, property, type, 8,
		uint32(text.size()), text.data());
	return true;
}

// #pragma mark - asking

bool X11Backend::GetSelection(DisplaySelection which, std::string* text)
{
	std::lock_guard<std::mutex> request(fSelections.requestLock);
	{
		std::lock_guard<std::mutex> guard(fSelections.lock);
		if (fSelections.offering[index_of(which)]) {
			*text = fSelections.offered[index_of(which)];
			return true;
		}
	}
	xcb_atom_t selection = _SelectionAtom(which);
	return _RequestSelection(selection, fAtoms[kUTF8String], text)
		   || _RequestSelection(selection, XCB_ATOM_STRING, text);
}

// Asks the holder for the selection as target and waits for the answer.
bool X11Backend::_RequestSelection(xcb_atom_t selection, xcb_atom_t target, std::string* text)
{
	std::unique_lock<std::mutex> guard(fSelections.lock);
	fSelections.pending = true;
	fSelections.selection = selection;
	fSelections.target = target;
	fSelections.answered = false;
	fSelections.gotText = false;
	fSelections.text.clear();
	guard.unlock();
	xcb_convert_selection(fConnection, fSelectionWindow, selection, target,
		fInputAtoms[kSelectionProperty], XCB_CURRENT_TIME);
	xcb_flush(fConnection);
	guard.lock();
	bool answered =
		fSelections.answer.wait_for(guard, kAnswerTimeout, [this] { return fSelections.answered; });
	fSelections.pending = false;
	if (!answered || !fSelections.gotText)
		return false;
	*text = std::move(fSelections.text);
	return true;
}

void X11Backend::_HandleSelectionNotify(xcb_generic_event_t* event)
{
	auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
	if (notify->requestor != fSelectionWindow)
		return;
	{
		std::lock_guard<std::mutex> guard(fSelections.lock);
		bool expected = fSelections.pending && !fSelections.answered
						&& notify->selection == fSelections.selection
						&& notify->target == fSelections.target;
		if (!expected) {
			// A late answer to a request that gave up waiting.
			if (notify->property != XCB_ATOM_NONE)
				xcb_delete_property(fConnection, fSelectionWindow, notify->property);
			xcb_flush(fConnection);
			return;
		}
	}
	std::string text;
	bool gotText = notify->property != XCB_ATOM_NONE && _ReadSelection(notify->property, &text);
	{
		std::lock_guard<std::mutex> guard(fSelections.lock);
		fSelections.answered = true;
		fSelections.gotText = gotText;
		fSelections.text = std::move(text);
	}
	fSelections.answer.notify_all();
}

// Reads and deletes the answer; false when it is no text that came whole.
bool X11Backend::_ReadSelection(xcb_atom_t property, std::string* text)
{
	xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 0, fSelectionWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
			kMaxSelectionBytes / 4),
		nullptr);
	if (reply == nullptr)
		return false;
	const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
	size_t length = size_t(xcb_get_property_value_length(reply));
	bool whole = reply->format == 8 && reply->bytes_after == 0;
	bool gotText = false;
	if (whole && reply->type == fAtoms[kUTF8String]) {
		text->assign(bytes, length);
		gotText = true;
	} else if (whole && reply->type == XCB_ATOM_STRING) {
		*text = utf8_from_latin1(bytes, length);
		gotText = true;
	}
	// An INCR answer stays: deleting it would ask for the pieces, which are
	// not read; its sender gives up by itself.
	if (reply->type != fInputAtoms[kIncr]) {
		xcb_delete_property(fConnection, fSelectionWindow, property);
		xcb_flush(fConnection);
	}
	free(reply);
	return gotText;
}

}  // namespace BPrivate
