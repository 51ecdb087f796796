#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"

class BBitmap;
class BButton;
class BMessage;
class BView;
class BWindow;

namespace BPrivate {
class Canvas;
struct DisplayWindow;
}  // namespace BPrivate

// A window on the display: a looper with a thread of its own that handles the
// window's input, redraws its views and runs their hooks.
//
// The first Show starts the thread (as Run would) and maps the window. Input
// from the display arrives as messages (B_MOUSE_DOWN/UP/MOVED with "where" in
// the target view's coordinates, "screen_where", "buttons", "modifiers",
// "clicks", "when"; B_KEY_DOWN/UP with "bytes", "key", "raw_char",
// "modifiers"), which the window hands to the view under the pointer or to the
// focus view. Tab and Shift-Tab move the focus over the B_NAVIGABLE views in
// child order; Enter goes to the default button unless the focus view is a
// button; Alt+Q and Ctrl+Q ask the application to quit; the window manager's
// close button posts B_QUIT_REQUESTED to the window. When the window quits it
// deletes itself and the views still attached to it.
//
// The window keeps its pixels: views draw into them and the window shows the
// changed parts. Drawing outside Draw (under the lock, from any thread) is
// shown when the lock is given back through Unlock, or by Flush and Sync.
//
// Frames, points and sizes are logical units. On a desktop that asks for a
// scale (a HiDPI screen) each logical unit is that many device pixels: the
// window opens at its frame times the scale, and the pointer comes back in
// logical units.
class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	// The window moved onto a screen that asks for another scale: it is
	// drawn anew at it. A bitmap drawn into the window is as sharp as it
	// when made again now (new bitmaps take that scale).
	virtual void ScreenChanged(BRect screenFrame, color_space depth);

	// Show and Hide nest; the first Show starts the window's thread.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	void Activate(bool active = true);
	bool IsActive() const;

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	// The deepest visible view under the point (window coordinates).
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const;

	// The window's content area in screen coordinates, and in its own.
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	const char* Title() const;
	void SetTitle(const char* title);
	window_look Look() const;
	window_feel Feel() const;
	uint32 Flags() const;
	uint32 Workspaces() const;
	void SetWorkspaces(uint32 workspaces);

	// The button that answers Enter. Defined with BButton.
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const;

	// Views with B_PULSE_NEEDED get Pulse at this rate (microseconds; 0 stops).
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

	// Runs the Draw of every view that needs it now.
	void UpdateIfNeeded();
	// Shows what has been drawn; Sync also waits until the display has it.
	void Flush() const;
	void Sync() const;
	// Gives the lock back; the outermost Unlock also shows what was drawn under
	// the lock. (Hides BLooper::Unlock so that drawing done by other threads
	// reaches the screen without a Flush.)
	void Unlock();

	// For the kit.
	// Device pixels per logical unit: the display's when the window is made,
	// changed only when the display asks for another (any thread).
	float _Scale() const { return fScale; }
	BPrivate::Canvas* _Canvas() const;
	bool _IsOffscreen() const;
	// Drawing outside an update changed these pixels (device pixels).
	void _DrawingDone(BRect pixels);
	void _WillDraw();
	bool _InUpdate(BRect* clip) const;
	void _ViewInvalidated(BRect windowRect);
	void _ViewRemoved(BView* view);
	void _SetFocus(BView* view, bool focus);
	void _SetMouseOwner(BView* view);
	BPoint _LastMousePosition() const;
	uint32 _LastButtons() const;
	BView* _TopView() const;

protected:
	bigtime_t IdleDeadline() override;
	void IdleTimeout() override;

private:
	friend class BBitmap;
	friend class BView;

	// An offscreen window for a bitmap that accepts views.
	explicit BWindow(BBitmap* bitmap);

	// Window.cpp: making the window, its messages, the pulse.
	void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace);
	void _InitTopView(rgb_color viewColor);
	void _HandleActivated(bool active);
	void _HandleIdleCheck(BMessage* message);
	void _PulseViews(BView* view);
	// WindowGeometry.cpp: the frame.
	void _HandleConfigured(BMessage* message);
	void _ApplySize(float width, float height, int32 deviceWidth, int32 deviceHeight);
	void _Rescale(float scale);
	// WindowInput.cpp: mouse and keys.
	void _HandleMouse(BMessage* message);
	void _HandleMouseDown(BMessage* message, BPoint where);
	void _HandleMouseUp(BMessage* message, BPoint where, uint32 buttons);
	void _HandleMouseMoved(BMessage* message, BPoint where, uint32 buttons, bool exited);
	void _MoveOverMouseOwner(BMessage* message, BPoint where, bool exited);
	void _SendMouseMoved(BView* view, BMessage* message, BPoint windowWhere, uint32 transit);
	bool _BeginEdgeResize(BMessage* message, BPoint where);
	void _HandleWheel(BMessage* message);
	void _HandleKey(BMessage* message);
	bool _Navigate(bool backward);
	// WindowUpdate.cpp: the pixels.
	void _AllocateBuffer();
	// Shows what changed inside the rectangle (device pixels), or all of it
	// when whole.
	void _Present(BRect pixels, bool whole);
	void _FlushDirty();
	void _UpdatePass();
	void _DrawView(BView* view, BRect windowClip);

	// Guards the frame, which other threads read without the window lock.
	mutable std::mutex fFrameLock;
	// In logical units, whole ones.
	BRect fFrame;
	// Written by the window's thread, read by the display's as it maps the
	// pointer.
	std::atomic<float> fScale = 1;
	// The size of the pixels (device pixels): the frame's times the scale, or
	// what the window manager gave. Window thread or lock holder only.
	int32 fDeviceWidth = 1, fDeviceHeight = 1;
	std::string fTitle;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = 0;
	int32 fShowLevel = 1;
	bool fShownOnce = false;
	// Set by the window's thread, asked by any (IsActive needs no lock).
	std::atomic<bool> fActive = false;
	bool fOffscreen = false;
	BBitmap* fBitmap = nullptr;

	// The root of the view tree; never seen by callers.
	BView* fTopView = nullptr;
	BView* fFocus = nullptr;
	BView* fDefaultButton = nullptr;
	BView* fMouseView = nullptr;
	BView* fMouseOwner = nullptr;
	bool fMouseOwnerInside = false;
	BPoint fLastMouse;
	uint32 fLastButtons = 0;
	float fMinWidth = 0, fMaxWidth = 32768, fMinHeight = 0, fMaxHeight = 32768;
	bigtime_t fPulseRate = 0;
	bigtime_t fNextPulse = B_INFINITE_TIMEOUT;

	// Pixels and what of them still needs drawing (fInvalid, logical) or
	// showing (fDirty, device pixels); window thread or lock holder only.
	std::unique_ptr<BPrivate::Canvas> fCanvas;
	BPrivate::DisplayWindow* fDisplayWindow = nullptr;
	BRect fInvalid;
	bool fUpdatePosted = false;
	bool fInUpdate = false;
	BRect fUpdateClip;
	BRect fDirty;
	bool fPresentPending = false;
	float fLastReportedWidth = 0, fLastReportedHeight = 0;
};
