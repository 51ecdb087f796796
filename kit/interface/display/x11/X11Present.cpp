// How a window's pixels reach the X server.
//
// With MIT-SHM each window's pixel buffer is itself a shared segment, so a
// present is one shm_put_image and the conversion from a 16-bit bitmap lands
// straight in it. A present sends the changed rectangles as the clip of one
// put of the box around them. A present is followed by a one-pixel put of
// its ticket into a shared pixmap: the server handles a client's requests in
// order, so once the ticket is in that memory the pixels have been copied.
// It is looked at when the kit next draws (NextBuffer), 70 ms later in a
// ticker, when it is nearly always there, and the same buffer is drawn on.
// A server without shared pixmaps gets a cheap request instead, whose reply
// is the proof; reading it costs a system call on each side.
//
// When the proof is not there yet, the window's second segment takes its
// turn, brought up to what the window shows by copying into it what the
// presents from the first showed, so the kit never writes a buffer the
// server may still read and does not wait for it either. Only after a
// present of half the window or more (a window drawn anew), which costs more
// to copy than the wait, or when there is no second segment, does it wait; a
// resize or a close waits for both (WaitPresented). Without SHM (a remote
// display) put_image is used, one per rectangle, split so no request exceeds
// the server's maximum length.
//
// Presents and their proofs travel over a second connection of their own:
// on the first one every frame's reply or error would wake the event thread,
// which would only hand it on to the drawing thread (a ticker frame every
// 70 ms costs that twice). The windows and their GCs are created on the
// first connection and used by id from the second, so a window is only
// presented once the server has seen its creation (CreateWindow's round
// trip).
//
// A present's requests (its clip, the put, the ticket) are written to that
// connection's socket by the backend itself, in one sendmsg: xcb polls the
// socket before each write it makes, to read whatever came in, and a
// present has nothing to read. The socket is taken from xcb with
// xcb_take_socket and the requests counted into its sequence numbers with
// an empty xcb_writev; xcb takes it back through _ReturnSocket whenever it
// sends anything itself (a segment attached, a round trip), and the next
// present takes it again. So that xcb keeps telling the 16-bit sequence
// numbers of what comes back apart, the first present after each taking,
// and every kReadEvery-th, begins with a GetInputFocus whose reply xcb is
// told to drop; the socket is read at those presents anyway.

#include "X11Backend.h"

#include "SpareBuffer.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/uio.h>

// xcb_poll_for_reply: a reply read without blocking.
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace BPrivate {

namespace {

// Past this many rectangles shown from one buffer, their box is kept
// instead: the copy into the spare buffer stays a short loop.
const size_t kMaxShown = 1024;

// Tickets are compared within 24 bits, what a depth-24 pixel holds.
const uint32 kTicketMask = 0xffffff;

// The socket is read at least this often for what nobody waits for (an
// error, a reply xcb asked for to keep its sequence numbers): a few
// seconds of a ticker's frames.
const uint32 kReadEvery = 64;

// Writes all of parts to the socket, waiting for room in it when the server
// is behind. False when the connection is broken.
bool write_all(int socket, iovec* parts, int count)
{
	while (count > 0) {
		msghdr message = {};
		message.msg_iov = parts;
		message.msg_iovlen = size_t(count);
		ssize_t written = sendmsg(socket, &message, MSG_NOSIGNAL);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return false;
			pollfd room = {socket, POLLOUT, 0};
			if (poll(&room, 1, -1) < 0 && errno != EINTR)
				return false;
			continue;
		}
		size_t left = size_t(written);
		while (count > 0 && left >= parts->iov_len) {
			left -= parts->iov_len;
			parts++;
			count--;
		}
		if (count > 0) {
			parts->iov_base = static_cast<char*>(parts->iov_base) + left;
			parts->iov_len -= left;
		}
	}
	return true;
}

}  // namespace

void X11Backend::_OpenPresenter()
{
	const xcb_query_extension_reply_t* shm = xcb_get_extension_data(fConnection, &xcb_shm_id);
	bool sharedPixmaps = false;
	if (shm != nullptr && shm->present && getenv("NEWSVANE_NO_SHM") == nullptr) {
		xcb_shm_query_version_reply_t* version =
			xcb_shm_query_version_reply(fConnection, xcb_shm_query_version(fConnection), nullptr);
		fHaveShm = version != nullptr;
		sharedPixmaps = version != nullptr && version->shared_pixmaps
						&& version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
		free(version);
	}
	fPresenter = fConnection;
	if (fHaveShm) {
		xcb_connection_t* presenter = xcb_connect(nullptr, nullptr);
		const xcb_query_extension_reply_t* presenterShm = nullptr;
		if (!xcb_connection_has_error(presenter))
			presenterShm = xcb_get_extension_data(presenter, &xcb_shm_id);
		if (presenterShm != nullptr && presenterShm->present) {
			fPresenter = presenter;
			fShmOpcode = presenterShm->major_opcode;
		} else
			xcb_disconnect(presenter);
	}
	fMaxRequestBytes = xcb_get_maximum_request_length(fPresenter) * 4;
	fPlainRequestUnits = xcb_get_setup(fPresenter)->maximum_request_length;
	if (fHaveShm && sharedPixmaps && getenv("NEWSVANE_NO_TICKET") == nullptr)
		_OpenTicket();
}

void X11Backend::_OpenTicket()
{
	X11Buffer segment;
	if (!_AttachSegment(&segment, 4096))
		return;
	xcb_pixmap_t pixmap = xcb_generate_id(fPresenter);
	xcb_generic_error_t* error = xcb_request_check(fPresenter,
		xcb_shm_create_pixmap_checked(fPresenter, pixmap, fScreen->root, 1, 1, fScreen->root_depth,
			segment.segment, 0));
	if (error != nullptr) {
		free(error);
		_FreeBuffer(&segment);
		return;
	}
	fTicketGC = xcb_generate_id(fPresenter);
	xcb_create_gc(fPresenter, fTicketGC, pixmap, 0, nullptr);
	fTicketPixmap = pixmap;
	// Kept for the connection's life: the server lets it go with it.
	fTicketPixel = segment.bits;
}

// Sent after a buffer's put: the server writes the ticket once it has
// copied the put, and this buffer may be drawn on again once it has.
void X11Backend::_SendTicket(X11Buffer* buffer)
{
	std::lock_guard<std::mutex> guard(fTicketLock);
	fTicket = (fTicket + 1) & kTicketMask;
	uint32 pixel = fTicket;
	xcb_put_image(fPresenter, XCB_IMAGE_FORMAT_Z_PIXMAP, fTicketPixmap, fTicketGC, 1, 1, 0, 0, 0,
		fScreen->root_depth, sizeof(pixel), reinterpret_cast<const uint8_t*>(&pixel));
	buffer->proof.ticket = fTicket;
	if (++fUnread >= kReadEvery) {
		fUnread = 0;
		_ReadSocket();
	}
}

// Reads and drops what the presenting connection's socket holds. On the
// first connection the event thread reads it.
void X11Backend::_ReadSocket()
{
	if (fPresenter == fConnection)
		return;
	while (xcb_generic_event_t* event = xcb_poll_for_event(fPresenter))
		free(event);
}

// True when the server has written this buffer's ticket or a later one.
bool X11Backend::_TicketSeen(const X11CopyProof& proof) const
{
	// The server writes it from its own process; reading it first, and only
	// then the pixels, keeps this thread's writes after the server's copy.
	uint32 seen = __atomic_load_n(fTicketPixel, __ATOMIC_ACQUIRE) & kTicketMask;
	return ((seen - proof.ticket) & kTicketMask) < (kTicketMask + 1) / 2;
}

void X11Backend::_FreeBuffer(X11Buffer* buffer)
{
	if (buffer->segment != 0) {
		xcb_shm_detach(fPresenter, buffer->segment);
		xcb_flush(fPresenter);
	}
	if (buffer->shmAddress != nullptr)
		shmdt(buffer->shmAddress);
	*buffer = X11Buffer();
}

void X11Backend::_FreeBuffers(X11Window* window)
{
	std::lock_guard<std::mutex> guard(window->presentLock);
	_FreeBuffer(&window->current);
	_FreeBuffer(&window->spare);
	window->spareFailed = false;
	window->spareLacks.clear();
	window->presentedSinceNext = 0;
	fCounter.Forget(window);
}

uint32* X11Backend::AllocateBuffer(DisplayWindow* displayWindow, int32 width, int32 height,
	int32* bytesPerRow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	WaitPresented(window);
	_FreeBuffers(window);
	std::lock_guard<std::mutex> guard(window->presentLock);
	width = std::max(1, width);
	height = std::max(1, height);
	window->width = width;
	window->height = height;
	*bytesPerRow = width * 4;
	size_t size = size_t(width) * height * 4;

	if (fHaveShm && !_AttachSegment(&window->current, size))
		fHaveShm = false;
	if (window->current.bits == nullptr) {
		window->current.plain.assign(size_t(width) * height, 0);
		window->current.bits = window->current.plain.data();
	} else
		memset(window->current.bits, 0, size);
	fCounter.Allocated(window, width, height);
	return window->current.bits;
}

// False when shared memory cannot be had: no segment could be made, or the
// server cannot attach one (a remote display); plain images from then on. A
// segment made but not mapped here leaves the next window free to try again.
bool X11Backend::_AttachSegment(X11Buffer* buffer, size_t size)
{
	int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (id < 0)
		return false;
	bool attached = true;
	void* address = shmat(id, nullptr, 0);
	if (address != reinterpret_cast<void*>(-1)) {
		xcb_shm_seg_t segment = xcb_generate_id(fPresenter);
		xcb_generic_error_t* error = xcb_request_check(fPresenter,
			xcb_shm_attach_checked(fPresenter, segment, uint32(id), 0));
		if (error == nullptr) {
			buffer->segment = segment;
			buffer->shmAddress = address;
			buffer->bits = static_cast<uint32*>(address);
		} else {
			// Attaching fails on a remote display.
			free(error);
			shmdt(address);
			attached = false;
		}
	}
	// Removed once attached: the segment goes when both sides detach.
	shmctl(id, IPC_RMID, nullptr);
	return attached;
}

void X11Backend::Present(DisplayWindow* displayWindow, const PresentRect* rects, int32 count)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	std::lock_guard<std::mutex> guard(window->presentLock);
	if (window->current.bits == nullptr)
		return;
	fCounter.Presented();
	std::vector<xcb_rectangle_t>& clip = window->clip;
	clip.clear();
	int32 left = window->width, top = window->height, right = 0, bottom = 0;
	int64 area = 0;
	for (int32 i = 0; i < count; i++) {
		int32 x = std::max(0, rects[i].x);
		int32 y = std::max(0, rects[i].y);
		int32 width = std::min(rects[i].x + rects[i].width, window->width) - x;
		int32 height = std::min(rects[i].y + rects[i].height, window->height) - y;
		if (width <= 0 || height <= 0)
			continue;
		fCounter.Sent(window, window->current.bits, window->width, x, y, width, height);
		if (window->current.segment == 0)
			_PutImage(window, x, y, width, height);
		clip.push_back({int16(x), int16(y), uint16(width), uint16(height)});
		area += int64(width) * height;
		left = std::min(left, x);
		top = std::min(top, y);
		right = std::max(right, x + width);
		bottom = std::max(bottom, y + height);
	}
	if (clip.empty())
		return;
	if (window->current.segment != 0) {
		_ShmPut(window, left, top, right - left, bottom - top);
		std::vector<xcb_rectangle_t>& lacks = window->spareLacks;
		lacks.insert(lacks.end(), clip.begin(), clip.end());
		if (lacks.size() > kMaxShown)
			lacks.assign(1, {0, 0, uint16(window->width), uint16(window->height)});
		window->presentedSinceNext += area;
	}
	xcb_flush(fPresenter);
}

// One put of the box around the rectangles in window->clip, clipped to them
// when there are several: the server copies only what they cover, and one
// request carries them all (a put per rectangle costs the server far more
// than the few pixels most of them hold).
void X11Backend::_ShmPut(X11Window* window, int32 x, int32 y, int32 width, int32 height)
{
	if (fTicketPixel != nullptr && _WriteShmPut(window, x, y, width, height))
		return;
	if (window->clip.size() > 1) {
		xcb_set_clip_rectangles(fPresenter, XCB_CLIP_ORDERING_UNSORTED, window->gc, 0, 0,
			uint32(window->clip.size()), window->clip.data());
		window->clipped = true;
	} else if (window->clipped) {
		uint32 none = XCB_NONE;
		xcb_change_gc(fPresenter, window->gc, XCB_GC_CLIP_MASK, &none);
		window->clipped = false;
	}
	X11Buffer& buffer = window->current;
	xcb_shm_put_image(fPresenter, window->id, window->gc, uint16(window->width),
		uint16(window->height), uint16(x), uint16(y), uint16(width), uint16(height), int16(x),
		int16(y), fScreen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, buffer.segment, 0);
	if (fTicketPixel != nullptr)
		_SendTicket(&buffer);
	else {
		// A buffer presented again before its turn ends (an exposed area):
		// only the newest reply matters.
		if (buffer.proof.pending)
			xcb_discard_reply(fPresenter, buffer.proof.cookie.sequence);
		buffer.proof.cookie = xcb_get_input_focus(fPresenter);
	}
	buffer.proof.pending = true;
}

// The same requests as _ShmPut and _SendTicket send through xcb, written
// to the socket here in one system call. False, with nothing sent, where
// xcb is to send them: on the first connection, whose socket the event
// thread reads and writes through xcb, or with a clip too long for one
// request.
bool X11Backend::_WriteShmPut(X11Window* window, int32 x, int32 y, int32 width, int32 height)
{
	if (fShmOpcode == 0 || fPresenter == fConnection)
		return false;
	size_t rectangles = window->clip.size() > 1 ? window->clip.size() : 0;
	size_t clipBytes =
		sizeof(xcb_set_clip_rectangles_request_t) + rectangles * sizeof(xcb_rectangle_t);
	if (clipBytes / 4 > fPlainRequestUnits)
		return false;

	iovec parts[4];
	int count = 0;
	uint64 requests = 0;
	xcb_set_clip_rectangles_request_t clip = {};
	struct {
		xcb_change_gc_request_t request;
		uint32 mask;
	} unclip = {};
	if (rectangles > 0) {
		clip.major_opcode = XCB_SET_CLIP_RECTANGLES;
		clip.ordering = XCB_CLIP_ORDERING_UNSORTED;
		clip.length = uint16(clipBytes / 4);
		clip.gc = window->gc;
		parts[count++] = {&clip, sizeof(clip)};
		parts[count++] = {window->clip.data(), rectangles * sizeof(xcb_rectangle_t)};
		requests++;
	} else if (window->clipped) {
		unclip.request.major_opcode = XCB_CHANGE_GC;
		unclip.request.length = sizeof(unclip) / 4;
		unclip.request.gc = window->gc;
		unclip.request.value_mask = XCB_GC_CLIP_MASK;
		unclip.mask = XCB_NONE;
		parts[count++] = {&unclip, sizeof(unclip)};
		requests++;
	}

	X11Buffer& buffer = window->current;
	xcb_shm_put_image_request_t put = {};
	put.major_opcode = fShmOpcode;
	put.minor_opcode = XCB_SHM_PUT_IMAGE;
	put.length = sizeof(put) / 4;
	put.drawable = window->id;
	put.gc = window->gc;
	put.total_width = uint16(window->width);
	put.total_height = uint16(window->height);
	put.src_x = uint16(x);
	put.src_y = uint16(y);
	put.src_width = uint16(width);
	put.src_height = uint16(height);
	put.dst_x = int16(x);
	put.dst_y = int16(y);
	put.depth = fScreen->root_depth;
	put.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
	put.shmseg = buffer.segment;
	parts[count++] = {&put, sizeof(put)};
	requests++;

	std::lock_guard<std::mutex> guard(fTicketLock);
	struct {
		xcb_put_image_request_t request;
		uint32 pixel;
	} ticket = {};
	ticket.request.major_opcode = XCB_PUT_IMAGE;
	ticket.request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
	ticket.request.length = sizeof(ticket) / 4;
	ticket.request.drawable = fTicketPixmap;
	ticket.request.gc = fTicketGC;
	ticket.request.width = 1;
	ticket.request.height = 1;
	ticket.request.depth = fScreen->root_depth;
	ticket.pixel = (fTicket + 1) & kTicketMask;
	parts[count++] = {&ticket, sizeof(ticket)};
	requests++;

	bool read = fUnread + 1 >= kReadEvery;
	if (!_WriteRequests(parts, count, requests, read))
		return false;
	window->clipped = rectangles > 0;
	fTicket = ticket.pixel;
	buffer.proof.ticket = fTicket;
	buffer.proof.pending = true;
	fUnread = read ? 0 : fUnread + 1;
	if (read)
		_ReadSocket();
	return true;
}

// Sends the requests in one system call, with a GetInputFocus before them
// when sync is asked for or the socket has just been taken from xcb, and
// counts them into xcb's sequence numbers. False when the socket cannot be
// had; from then on xcb sends everything.
bool X11Backend::_WriteRequests(iovec* parts, int count, uint64 requests, bool sync)
{
	static const xcb_get_input_focus_request_t kSync = {XCB_GET_INPUT_FOCUS, 0, 1};
	std::lock_guard<std::mutex> guard(fWireLock);
	if (fWireFailed)
		return false;
	if (!fWireOwned) {
		uint64_t sent = 0;
		if (xcb_take_socket(fPresenter, &X11Backend::_ReturnSocket, this, 0, &sent) == 0) {
			fWireFailed = true;
			return false;
		}
		fWireOwned = true;
		fWireSequence = sent;
		sync = true;
	}
	iovec all[8];
	int total = 0;
	if (sync)
		all[total++] = {const_cast<xcb_get_input_focus_request_t*>(&kSync), sizeof(kSync)};
	for (int i = 0; i < count && total < 8; i++)
		all[total++] = parts[i];
	uint64 written = requests + (sync ? 1 : 0);
	bool sent = write_all(xcb_get_file_descriptor(fPresenter), all, total);
	// Counted even when the write broke off: the connection is lost then,
	// and xcb finds that out at its next read or write.
	xcb_writev(fPresenter, nullptr, 0, written);
	if (sync)
		xcb_discard_reply64(fPresenter, fWireSequence + 1);
	fWireSequence += written;
	if (!sent)
		fWireFailed = true;
	return true;
}

// Called by xcb, from whichever thread is about to send through it, once any
// write of a present under way has ended.
void X11Backend::_ReturnSocket(void* closure)
{
	X11Backend* backend = static_cast<X11Backend*>(closure);
	std::lock_guard<std::mutex> guard(backend->fWireLock);
	backend->fWireOwned = false;
}

void X11Backend::_PutImage(X11Window* window, int32 x, int32 y, int32 width, int32 height)
{
	// One request over the server's limit would end the connection.
	size_t rowBytes = size_t(width) * 4;
	int32 rowsPerRequest = int32(std::max<size_t>(1, (fMaxRequestBytes - 64) / rowBytes));
	std::vector<uint32> rows;
	for (int32 top = y; top < y + height; top += rowsPerRequest) {
		int32 count = std::min(rowsPerRequest, y + height - top);
		rows.resize(size_t(width) * count);
		for (int32 row = 0; row < count; row++) {
			memcpy(rows.data() + size_t(row) * width,
				window->current.bits + size_t(top + row) * window->width + x, rowBytes);
		}
		xcb_put_image(fPresenter, XCB_IMAGE_FORMAT_Z_PIXMAP, window->id, window->gc, uint16(width),
			uint16(count), int16(x), int16(top), 0, fScreen->root_depth, uint32(rows.size() * 4),
			reinterpret_cast<const uint8_t*>(rows.data()));
	}
}

// True when the server has copied the buffer's last present: its ticket is
// in the shared pixel, or its reply is in. By the time it is asked for it is
// nearly always there; with wait, a present not yet copied is waited for
// (read straight away first, which spares the poll a blocking wait would
// begin with).
bool X11Backend::_Proven(X11Buffer* buffer, bool wait)
{
	X11CopyProof& proof = buffer->proof;
	if (!proof.pending)
		return true;
	if (fTicketPixel != nullptr) {
		if (!_TicketSeen(proof)) {
			if (!wait)
				return false;
			// A round trip waits for the server to have handled every
			// request before it.
			round_trip(fPresenter);
		}
	} else {
		// Reading an event reads what the socket holds, the reply too;
		// nothing else reads this connection without waiting.
		if (!wait)
			_ReadSocket();
		void* reply = nullptr;
		xcb_generic_error_t* error = nullptr;
		if (xcb_poll_for_reply(fPresenter, proof.cookie.sequence, &reply, &error) == 0) {
			if (!wait)
				return false;
			reply = xcb_get_input_focus_reply(fPresenter, proof.cookie, &error);
		}
		free(reply);
		free(error);
	}
	proof.pending = false;
	if (wait)
		_DropEvents();
	return true;
}

void X11Backend::_DropEvents()
{
	if (fPresenter != fConnection) {
		// Nothing reads events here; an error (a window gone under a present)
		// would otherwise stay queued for good.
		while (xcb_generic_event_t* event = xcb_poll_for_queued_event(fPresenter))
			free(event);
	}
}

// The spare segment, made once as a copy of the current one.
bool X11Backend::_MakeSpare(X11Window* window)
{
	if (window->spare.bits != nullptr)
		return true;
	if (window->spareFailed || window->current.segment == 0)
		return false;
	size_t size = size_t(window->width) * window->height * 4;
	if (!_AttachSegment(&window->spare, size)) {
		window->spareFailed = true;
		return false;
	}
	memcpy(window->spare.bits, window->current.bits, size);
	window->spareLacks.clear();
	return true;
}

// Copies into the spare buffer what it lacks, what the presents from the
// current one showed, so that it holds what the window shows. The server may
// be reading the current buffer meanwhile; it only reads it, as this does.
void X11Backend::_CatchUp(X11Window* window)
{
	bring_spare_up_to_date(window->spare.bits, window->current.bits, window->width, window->height,
		&window->spareLacks);
}

uint32* X11Backend::NextBuffer(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	std::lock_guard<std::mutex> guard(window->presentLock);
	int64 presented = window->presentedSinceNext;
	window->presentedSinceNext = 0;
	// By the next frame the server has nearly always copied the last present:
	// then the same buffer is drawn on, and nothing has to be copied.
	if (_Proven(&window->current, false)) {
		// The spare segment is made now, while the server keeps up: its
		// attach is a round trip.
		_MakeSpare(window);
		return window->current.bits;
	}
	// Still being read. The spare buffer, brought up to what the window
	// shows, is drawn into instead of waiting; unless the present was of
	// half the window or more (a window drawn anew), which would cost more
	// to copy than the wait, or there is no spare.
	if (presented * 2 >= int64(window->width) * window->height || window->spare.bits == nullptr) {
		_Proven(&window->current, true);
		return window->current.bits;
	}
	_Proven(&window->spare, true);
	_CatchUp(window);
	std::swap(window->current, window->spare);
	return window->current.bits;
}

void X11Backend::WaitPresented(DisplayWindow* displayWindow)
{
	X11Window* window = static_cast<X11Window*>(displayWindow);
	std::lock_guard<std::mutex> guard(window->presentLock);
	_Proven(&window->current, true);
	_Proven(&window->spare, true);
}

void X11Backend::Flush()
{
	xcb_flush(fConnection);
	if (fPresenter != fConnection)
		xcb_flush(fPresenter);
}

void X11Backend::Sync()
{
	round_trip(fConnection);
	if (fPresenter != fConnection)
		round_trip(fPresenter);
}

}  // namespace BPrivate
