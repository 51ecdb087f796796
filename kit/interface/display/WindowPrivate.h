#pragma once

// What BWindow shares with the display seam, the headless test hooks and the
// other kit classes that make windows (menus): its own message codes, its
// private flag, and two small helpers of its files.

#include "Rect.h"
#include "SupportDefs.h"

namespace BPrivate {

enum {
	// The window manager moved or resized the window: int32 "x", "y",
	// "width", "height" (content area, device pixels).
	kMsgConfigured = '_CFG',
	// Show a part of the pixels again: BRect "rect" (device pixels).
	kMsgExposed = '_XPS',
	// Idle check of BHeadlessDisplay::WaitForIdle: pointer "waiter".
	kMsgIdleCheck = '_IDL',
	// The pointer left the window (a B_MOUSE_MOVED with bool "be:exited").
	kMsgPointerExited = '_PEX',
};

// A window flag of the kit's own: the window is a pop-up menu (not managed,
// holds the pointer while shown).
const uint32 kPopUpWindowFlag = 0x40000000;
// Another: the window is a tooltip (not managed, over the others, never
// given the pointer or the keyboard).
const uint32 kToolTipWindowFlag = 0x20000000;

// Set when everything before an idle check has been handled.
struct IdleWaiter;
void signal_idle_waiter(IdleWaiter* waiter);

// Union that treats invalid rectangles as empty.
BRect unite(BRect a, BRect b);

// The logical pixels a length in window coordinates spans: a frame 9 wide
// (0 to 9) is 10 pixels; never fewer than one.
int32 pixel_count(float length);

}  // namespace BPrivate
