/*
 * Acts as a second X client with one window, both as owner and as requestor of selections. Open
 * must succeed first: it connects, creates the window and starts the thread that runs _Run, which
 * takes the events. Offer and Request run on the caller's thread and wait for the X server's
 * replies there, while _Run answers other programs and reports a SelectionNotify back to Request
 * through fChanged. fLock guards the offer and the notification state that the two threads share.
 */
#include "SelectionClient.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

SelectionClient::~SelectionClient()
{
	// The thread uses the connection, so it has to be joined before the disconnect.
	fStop = true;
	if (fThread.joinable())
		fThread.join();
	if (fConnection != nullptr)
		xcb_disconnect(fConnection);
}

bool SelectionClient::Open(const std::string& display)
{
	fConnection = xcb_connect(display.c_str(), nullptr);
	if (xcb_connection_has_error(fConnection))
		return false;
	xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
	fWindow = xcb_generate_id(fConnection);
	uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
	// The window is never mapped; it serves to own selections and to receive the property that
	// carries an answer.
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fWindow, screen->root, 0, 0, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
	xcb_flush(fConnection);
	// Started last, because _Run reads fConnection without the lock.
	fThread = std::thread(&SelectionClient::_Run, this);
	return true;
}

uint32_t SelectionClient::_Atom(const std::string& name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(fConnection,
		xcb_intern_atom(fConnection, 0, uint16_t(name.size()), name.c_str()), nullptr);
	uint32_t atom = reply != nullptr ? reply->atom : 0;
	free(reply);
	return atom;
}

std::string SelectionClient::_Name(uint32_t atom)
{
	xcb_get_atom_name_reply_t* reply =
		xcb_get_atom_name_reply(fConnection, xcb_get_atom_name(fConnection, atom), nullptr);
	if (reply == nullptr)
		return "";
	std::string name(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
	free(reply);
	return name;
}

bool SelectionClient::Offer(const std::string& selection, const std::string& bytes,
	const std::vector<std::string>& targets)
{
	// The atoms are fetched before fLock is taken, since each costs a round trip to the server and
	// the event thread needs the lock meanwhile.
	std::vector<uint32_t> atoms;
	for (const std::string& target : targets)
		atoms.push_back(_Atom(target));
	uint32_t atom = _Atom(selection);
	{
		// Stored before ownership is claimed, so that a request arriving right after the claim
		// finds the new offer.
		std::lock_guard<std::mutex> guard(fLock);
		fOffered = atom;
		fBytes = bytes;
		fTargets = atoms;
		fLost = false;
	}
	xcb_set_selection_owner(fConnection, fWindow, atom, XCB_CURRENT_TIME);
	// Claiming a selection has no reply of its own; asking for the owner shows whether the claim
	// took effect.
	xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(fConnection,
		xcb_get_selection_owner(fConnection, atom), nullptr);
	bool held = owner != nullptr && owner->owner == fWindow;
	free(owner);
	return held;
}

bool SelectionClient::Lost()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fLost;
}

bool SelectionClient::Request(const std::string& selection, const std::string& target,
	std::string* bytes, std::string* type)
{
	uint32_t property = _Atom("SELECTION_CLIENT");
	uint32_t targetAtom = _Atom(target);
	{
		// Cleared before the request goes out; clearing it later could wipe out an answer that had
		// already come.
		std::lock_guard<std::mutex> guard(fLock);
		fNotified = false;
	}
	xcb_convert_selection(fConnection, fWindow, _Atom(selection), targetAtom, property,
		XCB_CURRENT_TIME);
	xcb_flush(fConnection);
	std::unique_lock<std::mutex> guard(fLock);
	if (!fChanged.wait_for(guard, std::chrono::seconds(5), [this] { return fNotified; })
		|| fNotifiedProperty == XCB_ATOM_NONE) {
		return false;
	}
	guard.unlock();
	// The property is deleted once read to its end. The length is in 32-bit units, so 1 << 20
	// allows 4 MiB.
	xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection,
		xcb_get_property(fConnection, 1, fWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
		nullptr);
	if (reply == nullptr)
		return false;
	const char* value = static_cast<const char*>(xcb_get_property_value(reply));
	int length = xcb_get_property_value_length(reply);
	*type = _Name(reply->type);
	bytes->clear();
	// A list of atoms, as TARGETS returns: the length is in bytes, so 12 bytes are three atoms.
	if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
		const uint32_t* atoms = reinterpret_cast<const uint32_t*>(value);
		for (int i = 0; i < length / 4; i++)
			*bytes += _Name(atoms[i]) + "\n";
	} else
		bytes->assign(value, size_t(length));
	free(reply);
	return true;
}

void SelectionClient::_Run()
{
	pollfd descriptor = {xcb_get_file_descriptor(fConnection), POLLIN, 0};
	while (!fStop) {
		xcb_generic_event_t* event = xcb_poll_for_event(fConnection);
		if (event == nullptr) {
			if (xcb_connection_has_error(fConnection))
				return;
			// The 50 ms limit lets the loop notice fStop, and also pick up events that another
			// thread read off the socket while it waited for a reply; poll would not report those.
			poll(&descriptor, 1, 50);
			continue;
		}
		// The top bit marks events sent by another client, as SelectionNotify is: 0x80 | 31
		// becomes 31.
		switch (event->response_type & 0x7f) {
			case XCB_SELECTION_REQUEST:
				_Answer(event);
				break;
			case XCB_SELECTION_CLEAR: {
				std::lock_guard<std::mutex> guard(fLock);
				fLost = true;
				break;
			}
			case XCB_SELECTION_NOTIFY: {
				auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
				std::lock_guard<std::mutex> guard(fLock);
				fNotified = true;
				fNotifiedProperty = notify->property;
				fChanged.notify_all();
				break;
			}
			default:
				break;
		}
		free(event);
	}
}

void SelectionClient::_Answer(const void* event)
{
	auto* request = static_cast<const xcb_selection_request_event_t*>(event);
	std::string bytes;
	std::vector<uint32_t> targets;
	bool offered;
	{
		// Copied so that the lock is free during the calls to the server below.
		std::lock_guard<std::mutex> guard(fLock);
		offered = !fLost && request->selection == fOffered;
		bytes = fBytes;
		targets = fTargets;
	}
	// Older clients may name no property; by convention the target's atom then serves as its name.
	uint32_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
	bool answered = false;
	if (offered && request->target == _Atom("TARGETS")) {
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor, property,
			XCB_ATOM_ATOM, 32, uint32_t(targets.size()), targets.data());
		answered = true;
	}
	for (uint32_t target : targets) {
		if (offered && request->target == target) {
			xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, request->requestor, property,
				target, 8, uint32_t(bytes.size()), bytes.data());
			answered = true;
		}
	}
	xcb_selection_notify_event_t notify;
	memset(&notify, 0, sizeof(notify));
	notify.response_type = XCB_SELECTION_NOTIFY;
	notify.time = request->time;
	notify.requestor = request->requestor;
	notify.selection = request->selection;
	notify.target = request->target;
	// A property of None tells the requestor that it was refused; Request reads it the same way.
	notify.property = answered ? property : uint32_t(XCB_ATOM_NONE);
	// With an empty event mask the event goes to the client that created the requestor window.
	xcb_send_event(fConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
		reinterpret_cast<const char*>(&notify));
	xcb_flush(fConnection);
}
