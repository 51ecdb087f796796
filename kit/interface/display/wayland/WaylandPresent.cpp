// How a window's pixels reach the compositor.
//
// Each window has two wl_shm buffers (memfd-backed), the one the kit draws
// into and the other. A present attaches the drawn buffer, sends
// damage_buffer for the rectangles it was given (the change list the window
// computed), joined into bands of rows, and commits, asking for a frame
// callback. From the commit
// until the compositor's release the buffer is busy: the kit then draws into
// the other one, first brought up to what the window shows by copying into
// it what the commits from the busy one showed, so a frame never waits for
// the compositor and no buffer is written while the compositor may read it.
// Only when both are busy does NextBuffer wait for a release.
//
// A present while the compositor has not asked for the next frame (its
// frame callback has not come) or has not configured the window is kept:
// its rectangles are added to the window's damage and go with the next
// commit. So a window the compositor does not show (on another workspace,
// covered) costs no commits at all. When the callback comes, the event
// thread commits what waited if the kit is not drawing into that buffer at
// the moment (from NextBuffer to its present); else the present that ends
// the drawing commits it.

#include "WaylandBackend.h"

#include "SpareBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DeviceGeometry.h"

namespace BPrivate {

namespace {

// Past this many rectangles waiting, or shown from one buffer, their box is
// kept instead: the commit and the catch-up stay short loops.
const size_t kMaxRects = 256;

// How long NextBuffer waits for a release when both buffers are busy, before
// it makes a fresh one instead: a compositor that holds a buffer this long
// is not showing the window.
const bigtime_t kReleaseWait = 500000;

void buffer_release(void* data, wl_buffer* buffer)
{
	static_cast<WaylandBackend*>(data)->_HandleRelease(buffer);
}

const wl_buffer_listener kBufferListener = {buffer_release};

void frame_done(void* data, wl_callback*, uint32)
{
	auto* window = static_cast<WaylandWindow*>(data);
	window->backend->_HandleFrameDone(window);
}

const wl_callback_listener kFrameListener = {frame_done};

void add_rect(std::vector<PresentRect>* rects, const PresentRect& rect)
{
	rects->push_back(rect);
	if (rects->size() <= kMaxRects)
		return;
	int32 left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
	for (const PresentRect& each : *rects) {
		left = std::min(left, each.x);
		top = std::min(top, each.y);
		right = std::max(right, each.x + each.width);
		bottom = std::max(bottom, each.y + each.height);
	}
	rects->assign(1, PresentRect{left, top, right - left, bottom - top});
}

// The damage the compositor is told: the rectangles sorted by their top,
// each joined into the band above it where their rows meet. A frame's
// change list holds dozens of small boxes along each headline, and every
// damage request costs the program a marshalled message and the
// compositor a step of its region arithmetic, while the black between
// them costs the compositor next to nothing to show again. The buffer
// holds every pixel either way, so only how much is repainted changes.
const std::vector<PresentRect>& damage_bands(std::vector<PresentRect>* rects,
	std::vector<PresentRect>* bands)
{
	std::sort(rects->begin(), rects->end(),
		[](const PresentRect& a, const PresentRect& b) { return a.y < b.y; });
	bands->clear();
	for (const PresentRect& rect : *rects) {
		if (!bands->empty() && rect.y <= bands->back().y + bands->back().height) {
			PresentRect& band = bands->back();
			int32 left = std::min(band.x, rect.x);
			int32 right = std::max(band.x + band.width, rect.x + rect.width);
			band.height = std::max(band.y + band.height, rect.y + rect.height) - band.y;
			band.x = left;
			band.width = right - left;
		} else
			bands->push_back(rect);
	}
	return *bands;
}

}  // namespace

bool WaylandBackend::_MakeBuffer(WaylandBuffer* buffer, int32 width, int32 height)
{
	size_t size = size_t(width) * height * 4;
	int fd = memfd_create("newsvane-window", MFD_CLOEXEC);
	if (fd < 0)
		return false;
	if (ftruncate(fd, off_t(size)) != 0) {
		close(fd);
		return false;
	}
	void* bits = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (bits == MAP_FAILED) {
		close(fd);
		return false;
	}
	wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, int32(size));
	buffer->buffer =
		wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
	wl_shm_pool_destroy(pool);
	close(fd);
	wl_buffer_add_listener(buffer->buffer, &kBufferListener, this);
	buffer->bits = static_cast<uint32*>(bits);
	buffer->size = size;
	buffer->busy = false;
	return true;
}

void WaylandBackend::_FreeBuffer(WaylandBuffer* buffer)
{
	// The compositor keeps its own mapping of a buffer it still reads.
	if (buffer->buffer != nullptr)
		wl_buffer_destroy(buffer->buffer);
	if (buffer->bits != nullptr)
		munmap(buffer->bits, buffer->size);
	*buffer = WaylandBuffer();
}

void WaylandBackend::_FreeBuffers(WaylandWindow* window)
{
	_FreeBuffer(&window->drawn);
	_FreeBuffer(&window->other);
	window->shown.clear();
	window->damage.clear();
}

void WaylandBackend::_HandleRelease(wl_buffer* buffer)
{
	for (WaylandWindow* window : fWindows) {
		for (WaylandBuffer* each : {&window->drawn, &window->other}) {
			if (each->buffer == buffer)
				each->busy = false;
		}
	}
	fChanged.notify_all();
}

uint32* WaylandBackend::AllocateBuffer(DisplayWindow* displayWindow, int32 width, int32 height,
	int32* bytesPerRow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	_FreeBuffers(window);
	width = std::max(1, width);
	height = std::max(1, height);
	window->width = width;
	window->height = height;
	window->bufferScale = window->scale;
	window->kitWriting = true;
	*bytesPerRow = width * 4;
	if (!_MakeBuffer(&window->drawn, width, height))
		return nullptr;
	fCounter.Allocated(window, width, height);
	return window->drawn.bits;
}

bool WaylandBackend::_CanCommit(const WaylandWindow* window) const
{
	return window->mapped && window->configured && window->role != WaylandRole::None
		   && window->frame == nullptr && window->drawn.buffer != nullptr && !fLost;
}

void WaylandBackend::Present(DisplayWindow* displayWindow, const PresentRect* rects, int32 count)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::lock_guard<std::mutex> guard(fLock);
	if (window->drawn.bits == nullptr)
		return;
	window->kitWriting = false;
	fCounter.Presented();
	for (int32 i = 0; i < count; i++) {
		int32 x = std::max(0, rects[i].x);
		int32 y = std::max(0, rects[i].y);
		int32 width = std::min(rects[i].x + rects[i].width, window->width) - x;
		int32 height = std::min(rects[i].y + rects[i].height, window->height) - y;
		if (width <= 0 || height <= 0)
			continue;
		fCounter.Sent(window, window->drawn.bits, window->width, x, y, width, height);
		add_rect(&window->damage, PresentRect{x, y, width, height});
	}
	if (!window->damage.empty() && _CanCommit(window)) {
		_Commit(window);
		wl_display_flush(fDisplay);
	}
}

void WaylandBackend::_SetViewport(WaylandWindow* window)
{
	// A buffer made before the window took a new scale still shows at the
	// size it was made for.
	if (window->viewport == nullptr) {
		wl_surface_set_buffer_scale(window->surface, int32(window->bufferScale));
		return;
	}
	// Told again only when it changes: every request costs a message.
	int32 width = logical_length(window->width, window->bufferScale);
	int32 height = logical_length(window->height, window->bufferScale);
	if (width == window->viewportWidth && height == window->viewportHeight)
		return;
	wp_viewport_set_destination(window->viewport, width, height);
	window->viewportWidth = width;
	window->viewportHeight = height;
}

// Attaches the drawn buffer with what waited as its damage.
void WaylandBackend::_Commit(WaylandWindow* window)
{
	if (window->ackSerial != 0) {
		if (window->layer != nullptr)
			zwlr_layer_surface_v1_ack_configure(window->layer, window->ackSerial);
		else if (window->xdgSurface != nullptr)
			xdg_surface_ack_configure(window->xdgSurface, window->ackSerial);
		window->ackSerial = 0;
	}
	_SetViewport(window);
	wl_surface_attach(window->surface, window->drawn.buffer, 0, 0);
	for (const PresentRect& rect : window->damage)
		add_rect(&window->shown, rect);
	for (const PresentRect& band : damage_bands(&window->damage, &fBands))
		wl_surface_damage_buffer(window->surface, band.x, band.y, band.width, band.height);
	window->damage.clear();
	window->frame = wl_surface_frame(window->surface);
	wl_callback_add_listener(window->frame, &kFrameListener, window);
	_CommitState(window);
	window->drawn.busy = true;
}

void WaylandBackend::_HandleFrameDone(WaylandWindow* window)
{
	if (window->frame != nullptr) {
		wl_callback_destroy(window->frame);
		window->frame = nullptr;
	}
	if (window->damage.empty())
		return;
	if (!window->kitWriting && _CanCommit(window))
		_Commit(window);
	else
		_AskToPresent(window);
}

// Has the window present again what waits: the kit draws into the buffer
// now, or the window was never shown (its first configure), and its thread
// is the one to send it.
void WaylandBackend::_AskToPresent(WaylandWindow* window)
{
	if (!window->kitWriting && !window->damage.empty() && _CanCommit(window)) {
		_Commit(window);
		return;
	}
	DisplayEvent event;
	event.type = DisplayEventType::Exposed;
	event.when = system_time();
	if (window->damage.empty() || !window->configured) {
		event.width = window->width;
		event.height = window->height;
	} else {
		// One pixel of what waits: the present that follows takes it all.
		event.x = window->damage.front().x;
		event.y = window->damage.front().y;
		event.width = 1;
		event.height = 1;
	}
	_Deliver(window, event);
}

// Copies into the other buffer what the commits from the drawn one showed,
// so that it holds what the window shows.
void WaylandBackend::_CatchUp(WaylandWindow* window)
{
	bring_spare_up_to_date(window->other.bits, window->drawn.bits, window->width, window->height,
		&window->shown);
}

uint32* WaylandBackend::NextBuffer(DisplayWindow* displayWindow)
{
	auto* window = static_cast<WaylandWindow*>(displayWindow);
	std::unique_lock<std::mutex> lock(fLock);
	window->kitWriting = true;
	if (!window->drawn.busy || window->drawn.bits == nullptr)
		return window->drawn.bits;
	if (window->other.buffer == nullptr) {
		if (!_MakeBuffer(&window->other, window->width, window->height)) {
			_Wait(lock, kReleaseWait, [&] { return !window->drawn.busy; });
			return window->drawn.bits;
		}
		memcpy(window->other.bits, window->drawn.bits, window->drawn.size);
		window->shown.clear();
	} else if (window->other.busy) {
		_Wait(lock, kReleaseWait, [&] { return !window->drawn.busy || !window->other.busy; });
		if (!window->drawn.busy)
			return window->drawn.bits;
		if (window->other.busy) {
			// Held too long: a fresh buffer in its place.
			_FreeBuffer(&window->other);
			if (!_MakeBuffer(&window->other, window->width, window->height))
				return window->drawn.bits;
			memcpy(window->other.bits, window->drawn.bits, window->drawn.size);
			window->shown.clear();
		} else
			_CatchUp(window);
	} else
		_CatchUp(window);
	std::swap(window->drawn, window->other);
	return window->drawn.bits;
}

void WaylandBackend::WaitPresented(DisplayWindow*)
{
	// Nothing to wait for: a buffer is made anew or destroyed while the
	// compositor may still read it, which its own mapping keeps valid.
}

}  // namespace BPrivate
