/*
 * Keeps each window as a heap object with two pixel vectors: the program draws into buffer,
 * Present copies rectangles of it into screen, and Capture reads screen. The display methods take
 * the pointer CreateWindow returned, while the test methods mostly look a window up by its owner
 * through _Find. fLock guards the window list, the windows' fields, the selections and the scale.
 * fChanged wakes WaitForWindow to look again after a window is mapped, unmapped, presented or
 * destroyed. Input enters through Inject, which posts it to the owner with deliver_display_event.
 */
#include "HeadlessBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "DisplayScale.h"
#include "OS.h"

namespace BPrivate {

namespace {

const int32 kScreenWidth = 1920;
const int32 kScreenHeight = 1080;

int index_of(DisplaySelection which)
{
	// Anything but the clipboard shares slot 1.
	return which == DisplaySelection::Clipboard ? 0 : 1;
}

}  // namespace

DisplayBackend* create_headless_backend()
{
	return HeadlessBackend::Get();
}

HeadlessBackend* HeadlessBackend::Get()
{
	// Never destroyed: windows may outlive static destruction at exit.
	static HeadlessBackend* sBackend = [] {
		HeadlessBackend* backend = new HeadlessBackend;
		// No desktop to ask: only the explicit override counts.
		backend->fScale = desktop_scale(getenv("NEWSVANE_SCALE"), nullptr, nullptr);
		return backend;
	}();
	return sBackend;
}

BRect HeadlessBackend::ScreenFrame()
{
	// BRect edges are inclusive, so 1920 pixels run from 0 to 1919.
	return BRect(0, 0, kScreenWidth - 1, kScreenHeight - 1);
}

float HeadlessBackend::Scale()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fScale;
}

void HeadlessBackend::SetScale(float scale)
{
	// The kit's value is the one kept, as it takes only scales it can use.
	set_display_scale(scale);
	std::lock_guard<std::mutex> guard(fLock);
	// Reading the value back matters for a refused scale: 9 is stored as 1, and fScale must say 1
	// too.
	fScale = display_scale();
}

DisplayWindow* HeadlessBackend::CreateWindow(BWindow* owner, const DisplayWindowHints& hints)
{
	Window* window = new Window;
	window->owner = owner;
	window->hints = hints;
	std::lock_guard<std::mutex> guard(fLock);
	fWindows.push_back(window);
	return window;
}

void HeadlessBackend::DestroyWindow(DisplayWindow* displayWindow)
{
	Window* window = static_cast<Window*>(displayWindow);
	{
		std::lock_guard<std::mutex> guard(fLock);
		// The window leaves the list before it is deleted. Lookups by owner run under the same
		// lock, so none can still be using it when the delete comes.
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
	}
	fChanged.notify_all();
	fCounter.Forget(window);
	delete window;
}

void HeadlessBackend::SetTitle(DisplayWindow* displayWindow, const char* title)
{
	std::lock_guard<std::mutex> guard(fLock);
	static_cast<Window*>(displayWindow)->hints.title = title;
}

void HeadlessBackend::SetWorkspaces(DisplayWindow* displayWindow, uint32 workspaces)
{
	std::lock_guard<std::mutex> guard(fLock);
	static_cast<Window*>(displayWindow)->hints.workspaces = workspaces;
}

void HeadlessBackend::SetSizeLimits(DisplayWindow* displayWindow, const DisplayWindowHints& hints)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = static_cast<Window*>(displayWindow);
	window->hints.minWidth = hints.minWidth;
	window->hints.maxWidth = hints.maxWidth;
	window->hints.minHeight = hints.minHeight;
	window->hints.maxHeight = hints.maxHeight;
}

void HeadlessBackend::Map(DisplayWindow* displayWindow)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		Window* window = static_cast<Window*>(displayWindow);
		window->mapped = true;
		// Each Map takes a new serial, so a window that is hidden and shown again counts as the
		// newest. MappedWindows and WaitForWindow order by it.
		window->mapSerial = fNextSerial++;
	}
	fChanged.notify_all();
}

void HeadlessBackend::Unmap(DisplayWindow* displayWindow)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		static_cast<Window*>(displayWindow)->mapped = false;
	}
	fChanged.notify_all();
}

void HeadlessBackend::MoveTo(DisplayWindow* displayWindow, int32 x, int32 y)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = static_cast<Window*>(displayWindow);
	window->hints.x = x;
	window->hints.y = y;
}

void HeadlessBackend::ResizeTo(DisplayWindow* displayWindow, int32 width, int32 height)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = static_cast<Window*>(displayWindow);
	// Only the wanted frame changes here, and no Configured event is sent. The pixel vectors keep
	// their size, held in width and height of the window itself, until AllocateBuffer is called.
	window->hints.width = width;
	window->hints.height = height;
}

void HeadlessBackend::Activate(DisplayWindow* displayWindow)
{
	BWindow* owner;
	{
		// The lock must be released before Inject, which takes it again: a std::mutex locked twice
		// by one thread is undefined behaviour, in practice a deadlock.
		std::lock_guard<std::mutex> guard(fLock);
		owner = static_cast<Window*>(displayWindow)->owner;
	}
	DisplayEvent event;
	event.type = DisplayEventType::Activated;
	Inject(owner, event);
}

uint32* HeadlessBackend::AllocateBuffer(DisplayWindow* displayWindow, int32 width, int32 height,
	int32* bytesPerRow)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = static_cast<Window*>(displayWindow);
	window->width = width;
	window->height = height;
	// assign may move the pixels, so a pointer from an earlier AllocateBuffer or NextBuffer must
	// not be used after this. Both vectors start at 0, so a capture is black until the next
	// Present.
	window->buffer.assign(size_t(width) * height, 0);
	window->screen.assign(size_t(width) * height, 0);
	fCounter.Allocated(window, width, height);
	*bytesPerRow = width * 4;
	return window->buffer.data();
}

void HeadlessBackend::Present(DisplayWindow* displayWindow, const PresentRect* rects, int32 count)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		Window* window = static_cast<Window*>(displayWindow);
		fCounter.Presented();
		for (int32 i = 0; i < count; i++) {
			const PresentRect& rect = rects[i];
			// Clips to the window, with x1 and y1 exclusive. In a window 100 wide, x -5 with width
			// 20 becomes columns 0 to 14. A rectangle wholly outside is skipped, which also keeps
			// the copy below within both vectors.
			int32 x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
			int32 x1 = std::min(window->width, rect.x + rect.width);
			int32 y1 = std::min(window->height, rect.y + rect.height);
			if (x0 >= x1 || y0 >= y1)
				continue;
			// The counter gets the clipped rectangle because it indexes the pixels without
			// checking columns. It has its own lock, taken here while fLock is held.
			fCounter.Sent(window, window->buffer.data(), window->width, x0, y0, x1 - x0, y1 - y0);
			for (int32 row = y0; row < y1; row++) {
				size_t offset = size_t(row) * window->width + x0;
				memcpy(window->screen.data() + offset, window->buffer.data() + offset,
					size_t(x1 - x0) * 4);
			}
		}
		// Counts calls, not rectangles: a Present whose rectangles are all clipped away still adds
		// one.
		window->presents++;
	}
	fChanged.notify_all();
}

void HeadlessBackend::BeginResize(DisplayWindow* displayWindow, DisplayEdge edge, uint32)
{
	std::lock_guard<std::mutex> guard(fLock);
	static_cast<Window*>(displayWindow)->resizeEdges.push_back(edge);
}

void HeadlessBackend::SetSelection(DisplaySelection which, const std::string& text)
{
	TakeSelection(which, text.c_str());
}

bool HeadlessBackend::GetSelection(DisplaySelection which, std::string* text)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (!fSelectionHeld[index_of(which)])
		return false;
	*text = fSelections[index_of(which)];
	return true;
}

void HeadlessBackend::TakeSelection(DisplaySelection which, const char* text)
{
	std::lock_guard<std::mutex> guard(fLock);
	// An empty text still counts as held; only nullptr gives the selection up, after which
	// GetSelection returns false.
	fSelectionHeld[index_of(which)] = text != nullptr;
	fSelections[index_of(which)] = text != nullptr ? text : "";
}

std::vector<DisplayEdge> HeadlessBackend::ResizeEdges(const BWindow* owner)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = _Find(owner);
	return window != nullptr ? window->resizeEdges : std::vector<DisplayEdge>();
}

// Returns the same pixels each time, with the last frame still in them, so the program may redraw
// only what changed.
uint32* HeadlessBackend::NextBuffer(DisplayWindow* displayWindow)
{
	std::lock_guard<std::mutex> guard(fLock);
	return static_cast<Window*>(displayWindow)->buffer.data();
}

// The caller must hold fLock; this does not take it. The result is valid only while the lock stays
// held, as DestroyWindow may delete the window afterwards.
HeadlessBackend::Window* HeadlessBackend::_Find(const BWindow* owner)
{
	for (Window* window : fWindows) {
		if (window->owner == owner)
			return window;
	}
	return nullptr;
}

bool HeadlessBackend::Capture(const BWindow* owner, int32* width, int32* height,
	std::vector<uint32>* pixels)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = _Find(owner);
	// An unmapped window fails like an unknown one, and the output arguments are left untouched.
	if (window == nullptr || !window->mapped)
		return false;
	*width = window->width;
	*height = window->height;
	*pixels = window->screen;
	// The byte above the colour is undefined in a 24-bit window.
	for (uint32& pixel : *pixels)
		pixel &= 0x00ffffff;
	return true;
}

int64 HeadlessBackend::PresentCount(const BWindow* owner)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = _Find(owner);
	// 0 stands both for a window never presented and for an owner with no window here.
	return window != nullptr ? window->presents : 0;
}

std::vector<BWindow*> HeadlessBackend::MappedWindows()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<Window*> mapped;
	for (Window* window : fWindows) {
		if (window->mapped)
			mapped.push_back(window);
	}
	// Most recently mapped first; serials are never shared, so the order is definite.
	std::sort(mapped.begin(), mapped.end(),
		[](Window* a, Window* b) { return a->mapSerial > b->mapSerial; });
	std::vector<BWindow*> owners;
	for (Window* window : mapped)
		owners.push_back(window->owner);
	return owners;
}

BWindow* HeadlessBackend::WaitForWindow(const char* title, bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fLock);
	BWindow* found = nullptr;
	// wait_for runs this under fLock before it first sleeps, so a window already mapped is found
	// at once, and again after each wake-up and at the timeout. With no title it looks for a
	// pop-up. Among several fits the highest serial wins; best starts at -1, below the first
	// serial, 1.
	auto match = [&] {
		int64 best = -1;
		for (Window* window : fWindows) {
			if (!window->mapped)
				continue;
			bool fits = title == nullptr ? window->hints.popUp : window->hints.title == title;
			if (fits && window->mapSerial > best) {
				best = window->mapSerial;
				found = window->owner;
			}
		}
		return found != nullptr;
	};
	fChanged.wait_for(guard, std::chrono::microseconds(timeout), match);
	return found;
}

bool HeadlessBackend::Inject(BWindow* owner, const DisplayEvent& event)
{
	// Held until the message is posted, so DestroyWindow cannot take the window off the list in
	// between. Nothing called during delivery may therefore enter a backend method that takes
	// fLock.
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = _Find(owner);
	if (window == nullptr)
		return false;
	DisplayEvent copy = event;
	if (copy.when == 0)
		copy.when = system_time();
	// A caller's own screenWhere is overwritten: a point at (10, 5) in a window placed at (100,
	// 50) becomes (110, 55), in device pixels.
	copy.screenWhere = BPoint(copy.where.x + window->hints.x, copy.where.y + window->hints.y);
	// Here the event plays the window manager: the stored frame follows it, so WindowFrame agrees
	// with what the owner is told.
	if (copy.type == DisplayEventType::Configured) {
		window->hints.x = copy.x;
		window->hints.y = copy.y;
		window->hints.width = copy.width;
		window->hints.height = copy.height;
	}
	deliver_display_event(owner, copy);
	return true;
}

// Reports the stored frame with inclusive edges: a window at x 100 and 640 wide ends at 739.
bool HeadlessBackend::WindowFrame(BWindow* owner, BRect* frame)
{
	std::lock_guard<std::mutex> guard(fLock);
	Window* window = _Find(owner);
	if (window == nullptr)
		return false;
	*frame = BRect(window->hints.x, window->hints.y, window->hints.x + window->hints.width - 1,
		window->hints.y + window->hints.height - 1);
	return true;
}

}  // namespace BPrivate
