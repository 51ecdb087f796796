#include "Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Canvas.h"
#include "DeviceGeometry.h"
#include "DisplayBackend.h"
#include "DisplayScale.h"
#include "Message.h"
#include "View.h"
#include "WindowPrivate.h"

// A window in three parts: the view tree under fTopView, the pixels in
// fCanvas (a buffer the display backend owns), and the DisplayWindow it is
// shown through. The code is cut by job:
//
// - Window.cpp: making and ending the window, the messages it handles,
//   showing and hiding, the view tree and its focus, the attributes, the
//   pulse. Start here.
// - WindowInput.cpp: the mouse (to the view under the pointer, or to the view
//   that holds it) and the keys (to the focus view; Tab, Enter, the quit
//   shortcut).
// - WindowUpdate.cpp: the pixels: what Invalidate collects, the update pass
//   that runs Draw, and when drawn pixels are presented.
// - WindowGeometry.cpp: the frame: moving and resizing, by the program or by
//   the window manager, and coordinate conversion.
//
// Messages: the backend's events arrive through deliver_display_event
// (display/DisplayEvent.cpp) as B_MOUSE_*, B_KEY_*, kMsgConfigured,
// kMsgExposed, B_WINDOW_ACTIVATED and B_QUIT_REQUESTED; DispatchMessage hands
// each to its handler. Invalidate collects a rectangle and posts one
// B_UPDATE; its handling runs Draw for the views in it and shows the result.
// Drawing done outside an update is shown at the end of the current message,
// at Unlock, Flush or Sync.
//
// Scale: the frame, the views and everything drawn are in logical units;
// the pixels, the display and its events in device pixels, fScale of them
// per unit (the display's when the window was made, or its bitmap's; a
// display may ask for another, and the window is then drawn anew at it:
// _Rescale in WindowGeometry.cpp). The
// frame's size times the scale gives the pixels; what crosses to the display
// is mapped where it crosses (DeviceGeometry.h): the hints and the frame
// here and in WindowGeometry.cpp, the drawing in the view's files and
// WindowUpdate.cpp, the pointer in display/DisplayEvent.cpp.

using BPrivate::Canvas;
using BPrivate::DisplayBackend;

namespace {

const rgb_color kTopViewColor = {255, 255, 255, 255};

DisplayBackend* backend_or_exit()
{
	std::string error;
	DisplayBackend* backend = BPrivate::display_backend(&error);
	if (backend == nullptr) {
		fprintf(stderr, "%s\n", error.c_str());
		exit(1);
	}
	return backend;
}

void look_and_feel_of(window_type type, window_look* look, window_feel* feel)
{
	*feel = B_NORMAL_WINDOW_FEEL;
	switch (type) {
		case B_MODAL_WINDOW:
			*look = B_MODAL_WINDOW_LOOK;
			*feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_DOCUMENT_WINDOW:
			*look = B_DOCUMENT_WINDOW_LOOK;
			break;
		case B_BORDERED_WINDOW:
			*look = B_BORDERED_WINDOW_LOOK;
			break;
		case B_FLOATING_WINDOW:
			*look = B_FLOATING_WINDOW_LOOK;
			*feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		default:
			*look = B_TITLED_WINDOW_LOOK;
			break;
	}
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	_Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	window_look look;
	window_feel feel;
	look_and_feel_of(type, &look, &feel);
	_Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BBitmap* bitmap) : BLooper("offscreen", B_NORMAL_PRIORITY)
{
	fOffscreen = true;
	fBitmap = bitmap;
	fFrame = bitmap->Bounds().OffsetToCopy(0, 0);
	fScale = bitmap->_Scale();
	fTitle = "offscreen";
	fLook = B_NO_BORDER_WINDOW_LOOK;
	fLastReportedWidth = fFrame.Width();
	fLastReportedHeight = fFrame.Height();
	_InitTopView(B_TRANSPARENT_COLOR);
}

void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
{
	fFrame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
		std::round(frame.bottom));
	if (fFrame.Width() < 0)
		fFrame.right = fFrame.left;
	if (fFrame.Height() < 0)
		fFrame.bottom = fFrame.top;
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags & ~(BPrivate::kPopUpWindowFlag | BPrivate::kToolTipWindowFlag);
	fWorkspaces = workspace;
	fLastReportedWidth = fFrame.Width();
	fLastReportedHeight = fFrame.Height();
	_InitTopView(kTopViewColor);

	DisplayBackend* backend = backend_or_exit();
	// Known once the display is open.
	fScale = BPrivate::display_scale();
	fDeviceWidth = BPrivate::device_length(BPrivate::pixel_count(fFrame.Width()), fScale);
	fDeviceHeight = BPrivate::device_length(BPrivate::pixel_count(fFrame.Height()), fScale);
	BPrivate::DisplayWindowHints hints;
	hints.x = BPrivate::device_coordinate(fFrame.left, fScale);
	hints.y = BPrivate::device_coordinate(fFrame.top, fScale);
	hints.width = fDeviceWidth;
	hints.height = fDeviceHeight;
	hints.title = fTitle;
	hints.look = look;
	hints.feel = feel;
	hints.flags = fFlags;
	hints.workspaces = workspace;
	hints.popUp = (flags & BPrivate::kPopUpWindowFlag) != 0;
	hints.toolTip = (flags & BPrivate::kToolTipWindowFlag) != 0;
	fDisplayWindow = backend->CreateWindow(this, hints);
	fCanvas = std::make_unique<Canvas>();
	_AllocateBuffer();

	// Menus and tooltips open and close on their own; the application counts
	// and asks only the real windows.
	if (be_app != nullptr && !hints.popUp && !hints.toolTip)
		be_app->_AddWindow(this, this);
}

void BWindow::_InitTopView(rgb_color viewColor)
{
	fTopView = new BView(Bounds(), "_top_", B_FOLLOW_ALL, 0);
	fTopView->SetViewColor(viewColor);
	fTopView->fWindow = this;
	AddHandler(fTopView);
	fTopView->SetNextHandler(this);
}

BWindow::~BWindow()
{
	if (fDisplayWindow != nullptr) {
		BPrivate::display_backend()->DestroyWindow(fDisplayWindow);
		fDisplayWindow = nullptr;
	}
	// The views still attached go with the window; a bitmap's views belong to
	// whoever made them.
	while (fTopView->CountChildren() > 0) {
		BView* child = fTopView->ChildAt(fTopView->CountChildren() - 1);
		fTopView->RemoveChild(child);
		if (!fOffscreen)
			delete child;
	}
	RemoveHandler(fTopView);
	fTopView->fWindow = nullptr;
	delete fTopView;
	fTopView = nullptr;
	if (fCanvas)
		fCanvas->SetBuffer(nullptr, 0, 0, 0, B_RGB32);
	if (!fOffscreen && be_app != nullptr)
		be_app->_RemoveWindow(this);
}

// #pragma mark - quitting

void BWindow::Quit()
{
	if (!fOffscreen && fDisplayWindow != nullptr && fShowLevel <= 0) {
		fShowLevel = 1;
		BPrivate::display_backend()->Unmap(fDisplayWindow);
	}
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

// #pragma mark - messages

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this && handler != nullptr && message->what != B_UPDATE) {
		// A message meant for a view (a control's target, for instance).
		BLooper::DispatchMessage(message, handler);
		_FlushDirty();
		return;
	}
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
		case BPrivate::kMsgPointerExited:
			_HandleMouse(message);
			break;
		case B_KEY_DOWN:
		case B_KEY_UP:
			_HandleKey(message);
			break;
		case B_MOUSE_WHEEL_CHANGED:
			_HandleWheel(message);
			break;
		case BPrivate::kMsgConfigured:
			_HandleConfigured(message);
			break;
		case B_WINDOW_RESIZED:
			break;
		case BPrivate::kMsgExposed:
			_Present(message->FindRect("rect"), true);
			break;
		case B_UPDATE:
			fUpdatePosted = false;
			_UpdatePass();
			break;
		case B_WINDOW_ACTIVATED:
			_HandleActivated(message->FindBool("active"));
			break;
		case BPrivate::kMsgIdleCheck:
			_HandleIdleCheck(message);
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	_FlushDirty();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::ScreenChanged(BRect, color_space) {}

void BWindow::_HandleActivated(bool active)
{
	if (active == fActive)
		return;
	fActive = active;
	WindowActivated(active);
	std::vector<BView*> stack(1, fTopView);
	while (!stack.empty()) {
		BView* view = stack.back();
		stack.pop_back();
		if (view != fTopView)
			view->WindowActivated(active);
		for (BView* child : view->fChildren)
			stack.push_back(child);
	}
}

void BWindow::_HandleIdleCheck(BMessage* message)
{
	void* waiter = nullptr;
	if (message->FindPointer("waiter", &waiter) != B_OK)
		return;
	if (IsMessageWaiting()) {
		// Whatever came in meanwhile (an update the injected events caused)
		// is handled first.
		PostMessage(message);
		return;
	}
	if (fUpdatePosted) {
		fUpdatePosted = false;
		_UpdatePass();
	}
	_FlushDirty();
	BPrivate::signal_idle_waiter(static_cast<BPrivate::IdleWaiter*>(waiter));
}

// #pragma mark - showing

void BWindow::Show()
{
	if (fOffscreen)
		return;
	bool locked = Lock();
	fShowLevel--;
	if (fShowLevel == 0 && fDisplayWindow != nullptr) {
		BPrivate::display_backend()->Map(fDisplayWindow);
		_ViewInvalidated(Bounds());
	}
	bool start = !fShownOnce;
	fShownOnce = true;
	if (locked)
		Unlock();
	if (start)
		Run();
}

void BWindow::Hide()
{
	if (fOffscreen)
		return;
	bool locked = Lock();
	if (fShowLevel++ == 0 && fDisplayWindow != nullptr)
		BPrivate::display_backend()->Unmap(fDisplayWindow);
	if (locked)
		Unlock();
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

void BWindow::Activate(bool active)
{
	if (active && fDisplayWindow != nullptr && !IsHidden())
		BPrivate::display_backend()->Activate(fDisplayWindow);
}

bool BWindow::IsActive() const
{
	return fActive;
}

// #pragma mark - views

void BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

BView* BWindow::CurrentFocus() const
{
	return fFocus;
}

BView* BWindow::_TopView() const
{
	return fTopView;
}

void BWindow::_ViewRemoved(BView* view)
{
	if (fFocus == view)
		fFocus = nullptr;
	if (fDefaultButton == view)
		fDefaultButton = nullptr;
	if (fMouseView == view)
		fMouseView = nullptr;
	if (fMouseOwner == view)
		fMouseOwner = nullptr;
}

void BWindow::_SetFocus(BView* view, bool focus)
{
	if (focus) {
		if (fFocus == view)
			return;
		BView* old = fFocus;
		fFocus = view;
		if (old != nullptr)
			old->MakeFocus(false);
	} else if (fFocus == view)
		fFocus = nullptr;
}

// #pragma mark - attributes

const char* BWindow::Title() const
{
	return fTitle.c_str();
}

void BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	SetName(fTitle.c_str());
	if (fDisplayWindow != nullptr)
		BPrivate::display_backend()->SetTitle(fDisplayWindow, fTitle.c_str());
}

window_look BWindow::Look() const
{
	return fLook;
}

window_feel BWindow::Feel() const
{
	return fFeel;
}

uint32 BWindow::Flags() const
{
	return fFlags;
}

uint32 BWindow::Workspaces() const
{
	return fWorkspaces;
}

void BWindow::SetWorkspaces(uint32 workspaces)
{
	fWorkspaces = workspaces;
	if (fDisplayWindow != nullptr)
		BPrivate::display_backend()->SetWorkspaces(fDisplayWindow, workspaces);
}

// #pragma mark - the pulse

void BWindow::SetPulseRate(bigtime_t rate)
{
	fPulseRate = rate > 0 ? rate : 0;
	fNextPulse = fPulseRate > 0 ? system_time() + fPulseRate : B_INFINITE_TIMEOUT;
	WakeUp();
}

bigtime_t BWindow::PulseRate() const
{
	return fPulseRate;
}

bigtime_t BWindow::IdleDeadline()
{
	return fPulseRate > 0 ? fNextPulse : B_INFINITE_TIMEOUT;
}

void BWindow::IdleTimeout()
{
	if (fPulseRate <= 0)
		return;
	fNextPulse = system_time() + fPulseRate;
	_PulseViews(fTopView);
	_FlushDirty();
}

void BWindow::_PulseViews(BView* view)
{
	if (view != fTopView && (view->Flags() & B_PULSE_NEEDED) != 0)
		view->Pulse();
	std::vector<BView*> children = view->fChildren;
	for (BView* child : children) {
		if (child->fWindow == this)
			_PulseViews(child);
	}
}
