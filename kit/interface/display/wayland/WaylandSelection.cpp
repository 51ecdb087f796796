// The clipboard (wl_data_device) and the primary selection
// (zwp_primary_selection_v1), as text.
//
// Copying makes a source that offers the text in the usual text types and
// sets it as the seat's selection with the serial of the last input; the
// compositor asks for the text through the source's send, which writes it
// into the descriptor it gives, on a thread of its own so that a reader
// that is slow to read never holds up the event thread. A paste of this
// program's own text takes it from the source, with no round trip; another
// program's comes through the offer the compositor announced last, read
// from a pipe for up to a second.

#include "WaylandBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "OS.h"

namespace BPrivate {

namespace {

// The order is a preference. SetSelection offers the types in this order, and GetSelection takes
// the first entry here that the other program has, whatever order that program announced: an offer
// of STRING and then UTF8_STRING is read as UTF8_STRING.
const char* const kTextTypes[] = {
	"text/plain;charset=utf-8",
	"UTF8_STRING",
	"text/plain",
	"TEXT",
	"STRING",
};

// How long a paste waits for the other program's text.
const bigtime_t kPasteTimeout = 1000000;

// Must agree with the "primary ? 1 : 0" by which the event handlers index fSelections.
int index_of(DisplaySelection which)
{
	return which == DisplaySelection::Clipboard ? 0 : 1;
}

// Runs on a detached thread without fLock, so it works on its own copy of the text, which a later
// copy or a cancel cannot change. It owns the descriptor.
void write_all(int fd, std::string text)
{
	const char* data = text.data();
	size_t left = text.size();
	// A pipe may take less than it is given: if 65536 of 100000 bytes go through, the next round
	// starts at the remaining 34464. An error other than EINTR ends the transfer with the rest
	// unsent.
	while (left > 0) {
		ssize_t written = write(fd, data, left);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			break;
		data += written;
		left -= size_t(written);
	}
	// Closing is what tells the reader that the text has ended.
	close(fd);
}

// The clipboard's listeners.
void data_offer_offer(void* data, wl_data_offer* offer, const char* type)
{
	static_cast<WaylandBackend*>(data)->_HandleOfferType(offer, type);
}

// The handlers left empty still have to be in the listener tables: libwayland aborts the program
// when an event arrives whose entry is null.
void data_offer_source_actions(void*, wl_data_offer*, uint32) {}
void data_offer_action(void*, wl_data_offer*, uint32) {}

const wl_data_offer_listener kDataOfferListener = {data_offer_offer, data_offer_source_actions,
	data_offer_action};

void data_device_data_offer(void* data, wl_data_device*, wl_data_offer* offer)
{
	// The offer's types arrive as events of their own right after this one, so the listener and
	// the entry made by _HandleDataOffer must both be in place before this returns.
	wl_data_offer_add_listener(offer, &kDataOfferListener, data);
	static_cast<WaylandBackend*>(data)->_HandleDataOffer(offer, false);
}

void data_device_enter(void*, wl_data_device*, uint32, wl_surface*, wl_fixed_t, wl_fixed_t,
	wl_data_offer*)
{
}

void data_device_leave(void*, wl_data_device*) {}
void data_device_motion(void*, wl_data_device*, uint32, wl_fixed_t, wl_fixed_t) {}
void data_device_drop(void*, wl_data_device*) {}

void data_device_selection(void* data, wl_data_device*, wl_data_offer* offer)
{
	static_cast<WaylandBackend*>(data)->_HandleSelection(offer, false);
}

const wl_data_device_listener kDataDeviceListener = {data_device_data_offer, data_device_enter,
	data_device_leave, data_device_motion, data_device_drop, data_device_selection};

void data_source_target(void*, wl_data_source*, const char*) {}

void data_source_send(void* data, wl_data_source* source, const char* type, int32 fd)
{
	static_cast<WaylandBackend*>(data)->_HandleSourceSend(source, type, fd, false);
}

void data_source_cancelled(void* data, wl_data_source* source)
{
	static_cast<WaylandBackend*>(data)->_HandleSourceCancelled(source, false);
}

void data_source_dnd_drop_performed(void*, wl_data_source*) {}
void data_source_dnd_finished(void*, wl_data_source*) {}
void data_source_action(void*, wl_data_source*, uint32) {}

const wl_data_source_listener kDataSourceListener = {data_source_target, data_source_send,
	data_source_cancelled, data_source_dnd_drop_performed, data_source_dnd_finished,
	data_source_action};

// The primary selection's listeners.
void primary_offer_offer(void* data, zwp_primary_selection_offer_v1* offer, const char* type)
{
	static_cast<WaylandBackend*>(data)->_HandleOfferType(offer, type);
}

const zwp_primary_selection_offer_v1_listener kPrimaryOfferListener = {primary_offer_offer};

void primary_device_data_offer(void* data, zwp_primary_selection_device_v1*,
	zwp_primary_selection_offer_v1* offer)
{
	zwp_primary_selection_offer_v1_add_listener(offer, &kPrimaryOfferListener, data);
	static_cast<WaylandBackend*>(data)->_HandleDataOffer(offer, true);
}

void primary_device_selection(void* data, zwp_primary_selection_device_v1*,
	zwp_primary_selection_offer_v1* offer)
{
	static_cast<WaylandBackend*>(data)->_HandleSelection(offer, true);
}

const zwp_primary_selection_device_v1_listener kPrimaryDeviceListener = {primary_device_data_offer,
	primary_device_selection};

void primary_source_send(void* data, zwp_primary_selection_source_v1* source, const char* type,
	int32 fd)
{
	static_cast<WaylandBackend*>(data)->_HandleSourceSend(source, type, fd, true);
}

void primary_source_cancelled(void* data, zwp_primary_selection_source_v1* source)
{
	static_cast<WaylandBackend*>(data)->_HandleSourceCancelled(source, true);
}

const zwp_primary_selection_source_v1_listener kPrimarySourceListener = {primary_source_send,
	primary_source_cancelled};

// Offers of both protocols are kept as plain pointers so that one state type serves both; the flag
// has to match the kind the offer was created as.
void destroy_offer(void* offer, bool primary)
{
	if (primary)
		zwp_primary_selection_offer_v1_destroy(static_cast<zwp_primary_selection_offer_v1*>(offer));
	else
		wl_data_offer_destroy(static_cast<wl_data_offer*>(offer));
}

}  // namespace

void WaylandBackend::_OpenSelections()
{
	if (fSeat == nullptr)
		return;
	// Each device is made once, as soon as its manager and the seat are both known, so a repeated
	// call adds only what is still absent.
	if (fDataManager != nullptr && fDataDevice == nullptr) {
		fDataDevice = wl_data_device_manager_get_data_device(fDataManager, fSeat);
		wl_data_device_add_listener(fDataDevice, &kDataDeviceListener, this);
	}
	if (fPrimaryManager != nullptr && fPrimaryDevice == nullptr) {
		fPrimaryDevice = zwp_primary_selection_device_manager_v1_get_device(fPrimaryManager, fSeat);
		zwp_primary_selection_device_v1_add_listener(fPrimaryDevice, &kPrimaryDeviceListener, this);
	}
}

WaylandSelectionState& WaylandBackend::_Selection(DisplaySelection which)
{
	return fSelections[index_of(which)];
}

void WaylandBackend::_HandleDataOffer(void* offer, bool primary)
{
	// The lookup alone creates an empty type list, and that entry is what makes _HandleOfferType
	// accept the offer's types.
	fSelections[primary ? 1 : 0].offerTypes[offer];
}

void WaylandBackend::_HandleOfferType(void* offer, const char* type)
{
	// The event does not say which selection the offer belongs to, so both are searched; a type
	// for an offer without an entry is dropped.
	for (WaylandSelectionState& state : fSelections) {
		auto found = state.offerTypes.find(offer);
		if (found != state.offerTypes.end())
			found->second.push_back(type);
	}
}

// A null offer means the selection is now empty: it matches no entry, so every offer held is
// destroyed and GetSelection finds nothing to read.
void WaylandBackend::_HandleSelection(void* offer, bool primary)
{
	WaylandSelectionState& state = fSelections[primary ? 1 : 0];
	// Offers announced but not made the selection (a drag's) go with the
	// one the selection replaces.
	for (auto it = state.offerTypes.begin(); it != state.offerTypes.end();) {
		if (it->first != offer) {
			destroy_offer(it->first, primary);
			it = state.offerTypes.erase(it);
		} else
			++it;
	}
	state.offer = offer;
	fChanged.notify_all();
}

void WaylandBackend::_HandleSourceSend(void* source, const char*, int32 fd, bool primary)
{
	WaylandSelectionState& state = fSelections[primary ? 1 : 0];
	// A source that has already been replaced can still be asked for its text. Its text is gone,
	// so the reader gets an immediate end of file instead of waiting.
	if (source != state.source) {
		close(fd);
		return;
	}
	// The thread gets a copy of the text, made here, and takes over the descriptor. The type asked
	// for makes no difference, as the same bytes are sent for each.
	std::thread(write_all, fd, state.text).detach();
}

void WaylandBackend::_HandleSourceCancelled(void* source, bool primary)
{
	WaylandSelectionState& state = fSelections[primary ? 1 : 0];
	// After two copies in a row, the cancel of the first source arrives when state.source is
	// already the second. Only the first is destroyed then, and the newer text stays.
	if (source == state.source) {
		state.source = nullptr;
		state.text.clear();
	}
	if (primary)
		zwp_primary_selection_source_v1_destroy(
			static_cast<zwp_primary_selection_source_v1*>(source));
	else
		wl_data_source_destroy(static_cast<wl_data_source*>(source));
}

void WaylandBackend::SetSelection(DisplaySelection which, const std::string& text)
{
	std::lock_guard<std::mutex> guard(fLock);
	WaylandSelectionState& state = _Selection(which);
	bool primary = which == DisplaySelection::Primary;
	// Without a device the text is not kept either, so a later paste in this program does not see
	// it.
	if (primary ? fPrimaryDevice == nullptr : fDataDevice == nullptr)
		return;
	void* source;
	if (primary) {
		auto* primarySource =
			zwp_primary_selection_device_manager_v1_create_source(fPrimaryManager);
		zwp_primary_selection_source_v1_add_listener(primarySource, &kPrimarySourceListener, this);
		// The types go before set_selection, as they are what the compositor announces to other
		// programs once the source is the selection.
		for (const char* type : kTextTypes)
			zwp_primary_selection_source_v1_offer(primarySource, type);
		zwp_primary_selection_device_v1_set_selection(fPrimaryDevice, primarySource, fInputSerial);
		source = primarySource;
	} else {
		wl_data_source* dataSource = wl_data_device_manager_create_data_source(fDataManager);
		wl_data_source_add_listener(dataSource, &kDataSourceListener, this);
		for (const char* type : kTextTypes)
			wl_data_source_offer(dataSource, type);
		wl_data_device_set_selection(fDataDevice, dataSource, fInputSerial);
		source = dataSource;
	}
	// The source it replaces is cancelled by the compositor, and destroyed
	// then.
	state.source = source;
	state.text = text;
	wl_display_flush(fDisplay);
}

// When this returns false, the caller's text is left as it was.
bool WaylandBackend::GetSelection(DisplaySelection which, std::string* text)
{
	std::unique_lock<std::mutex> lock(fLock);
	WaylandSelectionState& state = _Selection(which);
	if (state.source != nullptr) {
		*text = state.text;
		return true;
	}
	if (state.offer == nullptr)
		return false;
	const std::vector<std::string>& types = state.offerTypes[state.offer];
	for (const char* wanted : kTextTypes) {
		for (const std::string& type : types) {
			// The first match decides: if its transfer fails, no other type is tried.
			if (type == wanted)
				return _Receive(which, state.offer, type, lock, text);
		}
	}
	return false;
}

// Called with the lock held and returns with it held, but releases it while reading. Meanwhile
// _HandleSelection may destroy the offer and erase its type list, which the type refers into, so
// neither may be used after the unlock.
bool WaylandBackend::_Receive(DisplaySelection which, void* offer, const std::string& type,
	std::unique_lock<std::mutex>& lock, std::string* text)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return false;
	if (which == DisplaySelection::Primary) {
		zwp_primary_selection_offer_v1_receive(static_cast<zwp_primary_selection_offer_v1*>(offer),
			type.c_str(), fds[1]);
	} else
		wl_data_offer_receive(static_cast<wl_data_offer*>(offer), type.c_str(), fds[1]);
	// The request carries its own duplicate of the write end. If this one stayed open, the read
	// below would never see the end of file.
	close(fds[1]);
	// Unsent, the request would leave the other program silent until the deadline.
	wl_display_flush(fDisplay);
	// The other program writes straight into the pipe: nothing of this
	// connection is needed until it closes its end.
	lock.unlock();
	std::string received;
	bool complete = false;
	// One deadline covers the whole transfer, so a program that sends a few bytes at a time cannot
	// stretch it.
	bigtime_t deadline = system_time() + kPasteTimeout;
	for (;;) {
		bigtime_t left = deadline - system_time();
		if (left <= 0)
			break;
		pollfd poller = {fds[0], POLLIN, 0};
		// Rounded up to whole milliseconds: with 400 microseconds left, the division gives 0 and
		// poll would return at once, ending the wait early; it waits 1 instead.
		int ready = poll(&poller, 1, int(left / 1000) + 1);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			break;
		char buffer[4096];
		ssize_t count = read(fds[0], buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0) {
			// Only an end of file makes the text complete. A read error or the timeout leaves it
			// incomplete, and what came so far is discarded below.
			complete = count == 0;
			break;
		}
		received.append(buffer, size_t(count));
	}
	close(fds[0]);
	lock.lock();
	if (!complete)
		return false;
	*text = received;
	return true;
}

}  // namespace BPrivate
