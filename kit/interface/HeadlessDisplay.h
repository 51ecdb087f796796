#pragma once

#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "Rect.h"

class BWindow;

// The display without a server, for tests: windows keep the pixels they last
// showed, and input is injected as the X server would deliver it.
//
// Select it before the first window is created (or set NEWSVANE_BACKEND=headless
// in the environment). The screen is 1920 x 1080. Injected events go through the
// same path as real ones: they are posted to the window and handled by its
// thread; WaitForIdle returns once the window has handled everything injected
// before it (and what that caused). All functions are thread-safe.
//
// Its scale is 1, or NEWSVANE_SCALE's: input and sizes are given in logical
// units, as the program gives them, and snapshots hold device pixels.
class BHeadlessDisplay {
public:
	// Chooses the headless display; false when another display is already in use.
	static bool Select();
	static bool IsSelected();

	// Device pixels per logical unit for the windows and bitmaps made from
	// now on (those made before keep theirs); 1 to 8. Selects the display.
	static void SetScale(float scale);
	static float Scale();

	// What a window shows: 32-bit pixels 0x00RRGGBB, row after row, in device
	// pixels (a window of 100 logical units is 200 pixels wide at scale 2).
	struct Snapshot {
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> pixels;

		uint32 At(int32 x, int32 y) const { return pixels[size_t(y) * width + x]; }
		rgb_color ColorAt(int32 x, int32 y) const;
		// Pixels inside rect (window coordinates, edges included) that differ from
		// the colour (alpha ignored).
		int32 CountNot(rgb_color color, BRect rect) const;
		int32 CountNot(rgb_color color) const;
	};
	// False when the window is not on the display (not yet shown, or gone).
	static bool Capture(const BWindow* window, Snapshot* snapshot);
	// The number of frames the window has shown so far.
	static int64 PresentCount(const BWindow* window);

	// Windows currently mapped, front (most recently shown) first.
	static std::vector<BWindow*> Windows();
	// Waits up to timeout microseconds for a mapped window with this title
	// (nullptr: any pop-up menu window); nullptr on time-out.
	static BWindow* WaitForWindow(const char* title, bigtime_t timeout = 5000000);
	// Waits until the window has handled all messages posted to it so far.
	static bool WaitForIdle(BWindow* window, bigtime_t timeout = 5000000);

	// Input, in window coordinates, logical units (points outside the window
	// are allowed: a window holding the pointer gets them as the server would
	// send them). The display sends them in device pixels, as X does.
	static void MouseMoved(BWindow* window, BPoint where, uint32 buttons = 0);
	static void MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks = 1,
		uint32 modifiers = 0);
	static void MouseUp(BWindow* window, BPoint where, uint32 buttons = 0);
	static void Click(BWindow* window, BPoint where, uint32 buttons = 1);
	// The pointer left the window.
	static void MouseExited(BWindow* window);
	// The wheel turned by steps with the pointer at where: down and right
	// are positive.
	static void MouseWheel(BWindow* window, BPoint where, float deltaY, float deltaX = 0);
	// One key: bytes as KeyDown receives them ("a", B_TAB as "\t" ...).
	static void KeyDown(BWindow* window, const char* bytes, uint32 modifiers = 0, int32 key = 0);
	static void KeyUp(BWindow* window, const char* bytes, uint32 modifiers = 0, int32 key = 0);
	// Press and release of each UTF-8 character of text.
	static void Type(BWindow* window, const char* text);
	// The window manager's close button.
	static void CloseRequest(BWindow* window);
	// The user resized or moved the window (logical units).
	static void UserResize(BWindow* window, float width, float height);
	static void UserMove(BWindow* window, BPoint where);
	// The window is now on a monitor of another scale: the display's scale
	// becomes scale and the window is told, as a compositor tells it.
	static void MoveToScale(BWindow* window, float scale);

	// The edges the window handed to the window manager for a resize, in
	// order: "top-left", "top", "top-right", "right", "bottom-right",
	// "bottom", "bottom-left", "left".
	static std::vector<std::string> ResizeEdges(const BWindow* window);

	// The display's clipboard and primary selection as other programs see
	// them: Set takes the selection with text, as another program would
	// (nullptr: nobody holds it); the getters give what a paste would get,
	// empty when nobody holds it.
	static void SetClipboard(const char* text);
	static std::string Clipboard();
	static void SetPrimary(const char* text);
	static std::string Primary();
};
