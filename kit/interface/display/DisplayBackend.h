#pragma once

// The seam between the interface kit and the display. Everything the kit asks
// of a display server goes through DisplayBackend; the X11 backend speaks to an
// X server through xcb, the headless one keeps windows in memory for tests.
// This folder is a private include directory of the kit: nothing above the
// kit can include this header, and it names no xcb or Cairo type.
//
// Flow: a BWindow opens its DisplayWindow unmapped, asks for a pixel buffer of
// its size (the backend owns it: shared memory under X11), draws into it, and
// presents the rectangles of it that changed. Input and window-manager events come back through
// deliver_display_event (below), which turns them into messages posted to the
// window; a backend calls it from its event thread (X11) or from the
// injecting thread (headless), never for a window whose DestroyWindow has
// returned.
//
// Every place and size that crosses the seam is in device pixels. The kit
// above it works in logical units, Scale() device pixels each: the window
// maps its frame, its buffer and its drawing (DeviceGeometry.h), and
// deliver_display_event maps the pointer back.

#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Rect.h"

class BWindow;

namespace BPrivate {

// A backend's window; each backend derives its own.
struct DisplayWindow {
	virtual ~DisplayWindow() = default;
};

struct DisplayWindowHints {
	// The content area in screen pixels: left-top and size.
	int32 x = 0;
	int32 y = 0;
	int32 width = 1;
	int32 height = 1;
	std::string title;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspaces = B_CURRENT_WORKSPACE;
	// A menu: no decorations, not managed, holds the pointer while mapped.
	bool popUp = false;
	// A tooltip: no decorations, not managed, over the other windows, and
	// never takes the pointer or the keyboard.
	bool toolTip = false;
	int32 minWidth = 1, minHeight = 1, maxWidth = 32768, maxHeight = 32768;
};

enum class DisplayEventType {
	MouseDown,
	MouseUp,
	MouseMoved,
	MouseExited,
	KeyDown,
	KeyUp,
	// The window manager moved or resized the content area (x, y, width, height).
	Configured,
	// Part of the window needs its pixels shown again (rect).
	Exposed,
	CloseRequested,
	Activated,
	Deactivated,
	// The wheel turned (wheelX, wheelY, with where and screenWhere): one step
	// is 1, down and right are positive.
	MouseWheel,
	// The window is to draw at another scale (scale): it moved onto an
	// output that asks for another. The window answers with SetWindowScale
	// and a buffer of its frame at that scale, drawn anew.
	ScaleChanged,
};

// Where a press on a window's edge takes hold of it to resize it.
enum class DisplayEdge {
	TopLeft,
	Top,
	TopRight,
	Right,
	BottomRight,
	Bottom,
	BottomLeft,
	Left,
};

// The two selections a display keeps for all its programs: the clipboard
// (copy, cut, paste) and the primary selection (the text last selected,
// pasted with the middle button).
enum class DisplaySelection {
	Clipboard,
	Primary,
};

struct DisplayEvent {
	DisplayEventType type = DisplayEventType::MouseMoved;
	bigtime_t when = 0;
	// Mouse: window and screen coordinates, the buttons held after the event,
	// the click count of a press.
	BPoint where;
	BPoint screenWhere;
	uint32 buttons = 0;
	int32 clicks = 1;
	uint32 modifiers = 0;
	// Keys: the bytes KeyDown gets, the server's key code, the character
	// without modifiers.
	std::string bytes;
	int32 key = 0;
	int32 rawChar = 0;
	// Configured: the content area; Exposed: the rectangle (window pixels).
	int32 x = 0, y = 0, width = 0, height = 0;
	// MouseWheel: the steps turned.
	float wheelX = 0, wheelY = 0;
	// ScaleChanged: the device pixels per logical unit asked for.
	float scale = 1;
};

// A rectangle of a window's pixels to show: left-top and size.
struct PresentRect {
	int32 x = 0;
	int32 y = 0;
	int32 width = 0;
	int32 height = 0;
};

// What presents have sent, counted while NEWSVANE_TRACE_PRESENTS is set.
struct PresentCounts {
	int64 presents = 0;
	// One per shared-memory put, or per rectangle of a plain image.
	int64 rectangles = 0;
	// The pixel bytes the server copies, 4 a pixel.
	int64 bytesSent = 0;
	// 4 for each presented pixel that differs from what the window showed.
	int64 bytesChanged = 0;
};

class DisplayBackend {
public:
	virtual ~DisplayBackend() = default;

	virtual const char* Name() const = 0;
	// In device pixels.
	virtual BRect ScreenFrame() = 0;
	// The device pixels per logical unit the desktop asks for (DisplayScale.h),
	// found when the display opens.
	virtual float Scale() = 0;
	// The monitors' frames in screen pixels, the primary one first; the
	// screen's frame alone when the display tells of no monitors.
	virtual std::vector<BRect> MonitorFrames() { return {ScreenFrame()}; }

	// Opens an unmapped window for owner; events for it go to owner.
	virtual DisplayWindow* CreateWindow(BWindow* owner, const DisplayWindowHints& hints) = 0;
	// After this returns no event reaches the owner any more.
	virtual void DestroyWindow(DisplayWindow* window) = 0;
	virtual void SetTitle(DisplayWindow* window, const char* title) = 0;
	virtual void SetWorkspaces(DisplayWindow* window, uint32 workspaces) = 0;
	virtual void SetSizeLimits(DisplayWindow* window, const DisplayWindowHints& hints) = 0;
	virtual void Map(DisplayWindow* window) = 0;
	virtual void Unmap(DisplayWindow* window) = 0;
	virtual void MoveTo(DisplayWindow* window, int32 x, int32 y) = 0;
	virtual void ResizeTo(DisplayWindow* window, int32 width, int32 height) = 0;
	virtual void Activate(DisplayWindow* window) = 0;
	// The icon of every window but the pop-ups, those open and those to come:
	// for each size its width, its height and its 0xAARRGGBB pixels. A
	// display without a window list may ignore it.
	virtual void SetIcon(const std::vector<uint32>& icon) { (void)icon; }

	// The window's pixels: width x height 32-bit words 0x00RRGGBB, owned by
	// the backend and valid until the next Allocate or DestroyWindow (or,
	// for the buffer NextBuffer turned away from, until the next present).
	virtual uint32* AllocateBuffer(DisplayWindow* window, int32 width, int32 height,
		int32* bytesPerRow) = 0;
	// Shows the rectangles of the buffer: a short list (a frame's changed
	// places), each sent by itself.
	virtual void Present(DisplayWindow* window, const PresentRect* rects, int32 count) = 0;
	// Called after a present before the kit writes into the pixels again:
	// the buffer to draw into from now on, holding what the window shows,
	// which the display no longer reads. A display with two buffers hands out
	// the other one while the first is still being read, so that a frame
	// need not wait for the one sent before it.
	virtual uint32* NextBuffer(DisplayWindow* window) = 0;
	// Waits until the display reads none of the window's buffers: before they
	// are made anew or the window goes.
	virtual void WaitPresented(DisplayWindow* window) = 0;
	// Sends what is queued; Sync also waits until the display has handled it.
	virtual void Flush() = 0;
	virtual void Sync() = 0;

	// What a display may lack: these do nothing, or find nothing, unless the
	// backend has them.

	// Whether a window of toolTip hints is shown as one. A display without
	// (Wayland, until its tooltips are xdg_popups of the window under the
	// pointer, as its menus are) would make it a window of its own in the
	// window list, so the kit shows no tooltip there.
	virtual bool ShowsToolTips() const { return false; }

	// The window works at scale from now on, as a ScaleChanged asked: every
	// place, size and buffer it hands over after this is in device pixels
	// of that scale. A display whose windows keep the scale they were made
	// at sends no ScaleChanged and needs nothing of this.
	virtual void SetWindowScale(DisplayWindow*, float /*scale*/) {}

	// Hands the pointer, pressed on the window's edge with button (B_*_MOUSE_BUTTON),
	// to the window manager, which resizes the window from that edge until
	// the button is released. Nothing happens when the button is up again.
	virtual void BeginResize(DisplayWindow*, DisplayEdge, uint32 /*button*/) {}

	// The selection holds text (UTF-8) for every program until another
	// program takes it or this one goes.
	virtual void SetSelection(DisplaySelection, const std::string& /*text*/) {}
	// The selection's text, from whichever program holds it; waits a short
	// while for the answer. False when nobody holds it, its holder offers no
	// text, or does not answer in time.
	virtual bool GetSelection(DisplaySelection, std::string* /*text*/) { return false; }
	// The counts since the last call; all 0 when not counting.
	virtual PresentCounts TakePresentCounts() { return PresentCounts(); }
};

// The display in use, opened on first call: headless when chosen (by
// select_headless_display or NEWSVANE_BACKEND=headless), else the one
// NEWSVANE_DISPLAY forces ("wayland", "x11"), else Wayland where
// WAYLAND_DISPLAY is set or $XDG_RUNTIME_DIR/wayland-0 exists, else X11. nullptr when
// no display can be opened; error then holds the one line to report. Opening
// it sets display_scale() to its Scale().
DisplayBackend* display_backend(std::string* error = nullptr);
bool select_headless_display();
bool headless_display_selected();

DisplayBackend* create_x11_backend(std::string* error);
DisplayBackend* create_wayland_backend(std::string* error);
DisplayBackend* create_headless_backend();

// Posts the event to the window as the message its thread handles
// (B_MOUSE_*, B_KEY_*, B_WINDOW_ACTIVATED, B_QUIT_REQUESTED, or the kit's own
// codes of WindowPrivate.h). Any thread; the window must still be on the
// display.
void deliver_display_event(BWindow* window, const DisplayEvent& event);

}  // namespace BPrivate
