/*
 * Lets tests act as the user and the desktop on the in-memory display. The calls that need the
 * display look it up through backend() each time; until the headless display is selected they do
 * nothing or give an empty, zero or fallback result. Input and window manager actions are built as
 * a DisplayEvent and handed to the backend's Inject, while pixels, present counts and selections
 * are read straight from the backend. WaitForIdle takes another path: it posts a message to the
 * window and sleeps until signal_idle_waiter answers it.
 */
#include "HeadlessDisplay.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "AppDefs.h"
#include "DeviceGeometry.h"
#include "DisplayScale.h"
#include "HeadlessBackend.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "UTF8.h"
#include "Window.h"
#include "WindowPrivate.h"

using BPrivate::DisplayEdge;
using BPrivate::DisplayEvent;
using BPrivate::DisplayEventType;
using BPrivate::DisplaySelection;
using BPrivate::HeadlessBackend;

namespace BPrivate {

// Shared by the thread that waits and the one that handles the check message. Each side holds a
// shared_ptr, so a wait that times out leaves the waiter alive for the message still in the queue.
struct IdleWaiter {
	std::mutex lock;
	std::condition_variable done;
	bool signalled = false;
};

// The argument is really the address of a heap-allocated shared_ptr, passed under the waiter's
// type. It is deleted here, so each check message may signal only once.
void signal_idle_waiter(IdleWaiter* waiter)
{
	// The message held a reference of its own (see WaitForIdle).
	std::shared_ptr<IdleWaiter>* holder = reinterpret_cast<std::shared_ptr<IdleWaiter>*>(waiter);
	{
		// The inner scope ends before the delete below: after a timeout this may be the last
		// reference, and the mutex must not be destroyed while the guard holds it.
		std::lock_guard<std::mutex> guard((*holder)->lock);
		(*holder)->signalled = true;
	}
	(*holder)->done.notify_all();
	delete holder;
}

}  // namespace BPrivate

namespace {

HeadlessBackend* backend()
{
	// The cast below is unchecked, so it holds only once the selected display is known to be the
	// headless one.
	if (!BPrivate::headless_display_selected())
		return nullptr;
	return static_cast<HeadlessBackend*>(BPrivate::display_backend());
}

void inject(BWindow* window, DisplayEvent event)
{
	if (HeadlessBackend* headless = backend())
		headless->Inject(window, event);
}

// A point the test gives in logical units, where the display has it.
BPoint device_where(const BWindow* window, BPoint where)
{
	// The window's own scale, not the display's: the two differ once SetScale has been called
	// after the window was made.
	return BPrivate::device_point(where, window->_Scale());
}

}  // namespace

bool BHeadlessDisplay::Select()
{
	return BPrivate::select_headless_display();
}

bool BHeadlessDisplay::IsSelected()
{
	return BPrivate::headless_display_selected();
}

void BHeadlessDisplay::SetScale(float scale)
{
	// Selecting first lets backend() find the headless display even when this is a test's first
	// call.
	Select();
	if (HeadlessBackend* headless = backend())
		headless->SetScale(scale);
}

float BHeadlessDisplay::Scale()
{
	HeadlessBackend* headless = backend();
	return headless != nullptr ? headless->Scale() : BPrivate::display_scale();
}

rgb_color BHeadlessDisplay::Snapshot::ColorAt(int32 x, int32 y) const
{
	uint32 pixel = At(x, y);
	// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x00ff8000 gives 255, 128, 0. The
	// top byte is dropped.
	return make_color(uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel));
}

int32 BHeadlessDisplay::Snapshot::CountNot(rgb_color color, BRect rect) const
{
	uint32 wanted = (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
	// The rectangle is in the snapshot's pixels with its right and bottom edges included, and is
	// clipped to the snapshot: in one 20 wide, left 15 and right 30 cover columns 15 to 19. One
	// wholly outside leaves the loops empty and counts 0.
	int32 x0 = std::max(0, int32(rect.left)), y0 = std::max(0, int32(rect.top));
	int32 x1 = std::min(width - 1, int32(rect.right));
	int32 y1 = std::min(height - 1, int32(rect.bottom));
	int32 count = 0;
	for (int32 y = y0; y <= y1; y++) {
		for (int32 x = x0; x <= x1; x++) {
			if ((At(x, y) & 0x00ffffff) != wanted)
				count++;
		}
	}
	return count;
}

int32 BHeadlessDisplay::Snapshot::CountNot(rgb_color color) const
{
	return CountNot(color, BRect(0, 0, width - 1, height - 1));
}

bool BHeadlessDisplay::Capture(const BWindow* window, Snapshot* snapshot)
{
	HeadlessBackend* headless = backend();
	return headless != nullptr
		   && headless->Capture(window, &snapshot->width, &snapshot->height, &snapshot->pixels);
}

int64 BHeadlessDisplay::PresentCount(const BWindow* window)
{
	HeadlessBackend* headless = backend();
	return headless != nullptr ? headless->PresentCount(window) : 0;
}

std::vector<BWindow*> BHeadlessDisplay::Windows()
{
	HeadlessBackend* headless = backend();
	return headless != nullptr ? headless->MappedWindows() : std::vector<BWindow*>();
}

BWindow* BHeadlessDisplay::WaitForWindow(const char* title, bigtime_t timeout)
{
	HeadlessBackend* headless = backend();
	return headless != nullptr ? headless->WaitForWindow(title, timeout) : nullptr;
}

bool BHeadlessDisplay::WaitForIdle(BWindow* window, bigtime_t timeout)
{
	auto waiter = std::make_shared<BPrivate::IdleWaiter>();
	BMessage check(BPrivate::kMsgIdleCheck);
	// A message carries only a plain pointer, so a second shared_ptr goes on the heap as the
	// message's own reference; signal_idle_waiter deletes it.
	check.AddPointer("waiter", new std::shared_ptr<BPrivate::IdleWaiter>(waiter));
	if (window->PostMessage(&check) != B_OK)
		return false;
	std::unique_lock<std::mutex> guard(waiter->lock);
	// The predicate catches a signal that came before the wait began, and ignores spurious
	// wakeups. On timeout the result is false.
	return waiter->done.wait_for(guard, std::chrono::microseconds(timeout),
		[&] { return waiter->signalled; });
}

void BHeadlessDisplay::MouseMoved(BWindow* window, BPoint where, uint32 buttons)
{
	DisplayEvent event;
	event.type = DisplayEventType::MouseMoved;
	event.where = device_where(window, where);
	event.buttons = buttons;
	inject(window, event);
}

void BHeadlessDisplay::MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks,
	uint32 modifiers)
{
	DisplayEvent event;
	event.type = DisplayEventType::MouseDown;
	event.where = device_where(window, where);
	event.buttons = buttons;
	event.clicks = clicks;
	event.modifiers = modifiers;
	inject(window, event);
}

void BHeadlessDisplay::MouseUp(BWindow* window, BPoint where, uint32 buttons)
{
	DisplayEvent event;
	event.type = DisplayEventType::MouseUp;
	event.where = device_where(window, where);
	event.buttons = buttons;
	inject(window, event);
}

void BHeadlessDisplay::Click(BWindow* window, BPoint where, uint32 buttons)
{
	MouseDown(window, where, buttons);
	// The buttons of a release are those still held, hence 0.
	MouseUp(window, where, 0);
}

void BHeadlessDisplay::MouseExited(BWindow* window)
{
	DisplayEvent event;
	event.type = DisplayEventType::MouseExited;
	inject(window, event);
}

void BHeadlessDisplay::MouseWheel(BWindow* window, BPoint where, float deltaY, float deltaX)
{
	DisplayEvent event;
	event.type = DisplayEventType::MouseWheel;
	event.where = where;
	event.wheelX = deltaX;
	event.wheelY = deltaY;
	inject(window, event);
}

void BHeadlessDisplay::KeyDown(BWindow* window, const char* bytes, uint32 modifiers, int32 key)
{
	DisplayEvent event;
	event.type = DisplayEventType::KeyDown;
	event.bytes = bytes != nullptr ? bytes : "";
	event.modifiers = modifiers;
	event.key = key;
	// Only a single byte gives a raw character: "a" gives 97, a two-byte UTF-8 character 0. The
	// unsigned cast keeps bytes above 127 from turning negative.
	event.rawChar = event.bytes.size() == 1 ? static_cast<unsigned char>(event.bytes[0]) : 0;
	inject(window, event);
}

void BHeadlessDisplay::KeyUp(BWindow* window, const char* bytes, uint32 modifiers, int32 key)
{
	DisplayEvent event;
	event.type = DisplayEventType::KeyUp;
	event.bytes = bytes != nullptr ? bytes : "";
	event.modifiers = modifiers;
	event.key = key;
	event.rawChar = event.bytes.size() == 1 ? static_cast<unsigned char>(event.bytes[0]) : 0;
	inject(window, event);
}

void BHeadlessDisplay::Type(BWindow* window, const char* text)
{
	if (text == nullptr)
		return;
	size_t left = strlen(text);
	while (left > 0) {
		uint32 code;
		int32 length;
		// Steps by whole characters, so a two-byte one arrives as one key press and release. The
		// loop ends only because length is at least 1 each time.
		utf8_decode(text, left, &code, &length);
		std::string character(text, size_t(length));
		KeyDown(window, character.c_str());
		KeyUp(window, character.c_str());
		text += length;
		left -= size_t(length);
	}
}

void BHeadlessDisplay::CloseRequest(BWindow* window)
{
	DisplayEvent event;
	event.type = DisplayEventType::CloseRequested;
	inject(window, event);
}

void BHeadlessDisplay::UserResize(BWindow* window, float width, float height)
{
	HeadlessBackend* headless = backend();
	BRect frame;
	if (headless == nullptr || !headless->WindowFrame(window, &frame))
		return;
	DisplayEvent event;
	event.type = DisplayEventType::Configured;
	float scale = window->_Scale();
	event.x = int32(frame.left);
	event.y = int32(frame.top);
	// A window's width is one less than its pixels: 9 means 10 logical pixels, which are then
	// converted to device pixels. The position above comes from the backend in device pixels
	// already and stays as it is.
	event.width = BPrivate::device_length(int32(width) + 1, scale);
	event.height = BPrivate::device_length(int32(height) + 1, scale);
	inject(window, event);
}

void BHeadlessDisplay::MoveToScale(BWindow* window, float scale)
{
	// The display changes scale before the window hears of it, so that whatever the window makes
	// while handling the event takes the new scale.
	SetScale(scale);
	DisplayEvent event;
	event.type = DisplayEventType::ScaleChanged;
	event.scale = scale;
	inject(window, event);
}

void BHeadlessDisplay::UserMove(BWindow* window, BPoint where)
{
	HeadlessBackend* headless = backend();
	BRect frame;
	if (headless == nullptr || !headless->WindowFrame(window, &frame))
		return;
	DisplayEvent event;
	event.type = DisplayEventType::Configured;
	float scale = window->_Scale();
	event.x = BPrivate::device_coordinate(where.x, scale);
	event.y = BPrivate::device_coordinate(where.y, scale);
	// Only the new position needs converting; the size is the backend's, in device pixels. Width()
	// is right minus left, so a frame from 0 to 9 gives 10.
	event.width = int32(frame.Width()) + 1;
	event.height = int32(frame.Height()) + 1;
	inject(window, event);
}

std::vector<std::string> BHeadlessDisplay::ResizeEdges(const BWindow* window)
{
	// Indexed by the value of DisplayEdge, so the names must keep the order of its enumerators.
	static const char* kNames[] = {"top-left", "top", "top-right", "right", "bottom-right",
		"bottom", "bottom-left", "left"};
	std::vector<std::string> names;
	if (HeadlessBackend* headless = backend()) {
		for (DisplayEdge edge : headless->ResizeEdges(window))
			names.push_back(kNames[int(edge)]);
	}
	return names;
}

namespace {

void take_selection(DisplaySelection which, const char* text)
{
	if (HeadlessBackend* headless = backend())
		headless->TakeSelection(which, text);
}

std::string selection_text(DisplaySelection which)
{
	std::string text;
	// Whether anybody holds the selection is not passed on; the caller sees only the text.
	if (HeadlessBackend* headless = backend())
		headless->GetSelection(which, &text);
	return text;
}

}  // namespace

void BHeadlessDisplay::SetClipboard(const char* text)
{
	take_selection(DisplaySelection::Clipboard, text);
}

std::string BHeadlessDisplay::Clipboard()
{
	return selection_text(DisplaySelection::Clipboard);
}

void BHeadlessDisplay::SetPrimary(const char* text)
{
	take_selection(DisplaySelection::Primary, text);
}

std::string BHeadlessDisplay::Primary()
{
	return selection_text(DisplaySelection::Primary);
}
