#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Button.h"
#include "Canvas.h"
#include "DisplayBackend.h"
#include "Message.h"
#include "View.h"
#include "WindowPrivate.h"

// A window in three parts: the view tree under fTopView, the pixels in
// fCanvas (a buffer the display backend owns), and the DisplayWindow it is
// shown through.
//
// Messages: the backend's events arrive through deliver_display_event
// (display/DisplayEvent.cpp) as B_MOUSE_*, B_KEY_*, kMsgConfigured,
// kMsgExposed and B_QUIT_REQUESTED; DispatchMessage routes them (mouse to
// the view under the pointer or to the view holding it, keys to the focus
// view). Invalidate collects a rectangle and posts one B_UPDATE; its handling
// runs Draw for the views in it and shows the result. Drawing done outside an
// update is shown at the end of the current message, at Unlock, Flush or
// Sync.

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

int32 pixels(float length)
{
	return std::max<int32>(1, int32(std::lround(length)) + 1);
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

bool is_button(BView* view)
{
	return dynamic_cast<BButton*>(view) != nullptr;
}

}  // namespace

namespace BPrivate {

BRect unite(BRect a, BRect b)
{
	if (!a.IsValid())
		return b;
	if (!b.IsValid())
		return a;
	return a | b;
}

}  // namespace BPrivate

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
	fTitle = "offscreen";
	fLook = B_NO_BORDER_WINDOW_LOOK;
	fFeel = B_NORMAL_WINDOW_FEEL;
	fFlags = 0;
	fWorkspaces = 0;
	fShowLevel = 1;
	fShownOnce = false;
	fActive = false;
	fTopView = nullptr;
	fFocus = fDefaultButton = fMouseView = fMouseOwner = nullptr;
	fMouseOwnerInside = false;
	fLastButtons = 0;
	fMinWidth = fMinHeight = 0;
	fMaxWidth = fMaxHeight = 32768;
	fPulseRate = 0;
	fNextPulse = B_INFINITE_TIMEOUT;
	fDisplayWindow = nullptr;
	fUpdatePosted = fInUpdate = fPresentPending = false;
	fLastReportedWidth = fFrame.Width();
	fLastReportedHeight = fFrame.Height();
	fTopView = new BView(fFrame, "_top_", B_FOLLOW_ALL, 0);
	fTopView->SetViewColor(B_TRANSPARENT_COLOR);
	fTopView->fWindow = this;
	AddHandler(fTopView);
	fTopView->SetNextHandler(this);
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
	fFlags = flags;
	fWorkspaces = workspace;
	fShowLevel = 1;
	fShownOnce = false;
	fActive = false;
	fOffscreen = false;
	fBitmap = nullptr;
	fFocus = fDefaultButton = fMouseView = fMouseOwner = nullptr;
	fMouseOwnerInside = false;
	fLastButtons = 0;
	fMinWidth = fMinHeight = 0;
	fMaxWidth = fMaxHeight = 32768;
	fPulseRate = 0;
	fNextPulse = B_INFINITE_TIMEOUT;
	fUpdatePosted = fInUpdate = fPresentPending = false;
	fLastReportedWidth = fFrame.Width();
	fLastReportedHeight = fFrame.Height();

	fTopView = new BView(Bounds(), "_top_", B_FOLLOW_ALL, 0);
	fTopView->SetViewColor(kTopViewColor);
	fTopView->fWindow = this;
	AddHandler(fTopView);
	fTopView->SetNextHandler(this);

	DisplayBackend* backend = backend_or_exit();
	BPrivate::DisplayWindowHints hints;
	hints.x = int32(fFrame.left);
	hints.y = int32(fFrame.top);
	hints.width = pixels(fFrame.Width());
	hints.height = pixels(fFrame.Height());
	hints.title = fTitle;
	hints.look = look;
	hints.feel = feel;
	hints.flags = flags & ~BPrivate::kPopUpWindowFlag;
	hints.workspaces = workspace;
	hints.popUp = (flags & BPrivate::kPopUpWindowFlag) != 0;
	fFlags = flags & ~BPrivate::kPopUpWindowFlag;
	fDisplayWindow = backend->CreateWindow(this, hints);
	fCanvas = std::make_unique<Canvas>();
	_AllocateBuffer();

	// Menus open and close on their own; the application counts and asks only
	// the real windows.
	if (be_app != nullptr && !hints.popUp)
		be_app->_AddWindow(this, this);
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

void BWindow::_AllocateBuffer()
{
	if (fOffscreen || fDisplayWindow == nullptr)
		return;
	if (fPresentPending) {
		BPrivate::display_backend()->WaitPresented(fDisplayWindow);
		fPresentPending = false;
	}
	int32 width = pixels(fFrame.Width());
	int32 height = pixels(fFrame.Height());
	int32 bytesPerRow = 0;
	fCanvas->SetBuffer(nullptr, 0, 0, 0, B_RGB32);
	uint32* bits =
		BPrivate::display_backend()->AllocateBuffer(fDisplayWindow, width, height, &bytesPerRow);
	if (bits != nullptr)
		fCanvas->SetBuffer(bits, width, height, bytesPerRow, B_RGB32);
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
		case BPrivate::kMsgConfigured:
			_HandleConfigured(message);
			break;
		case B_WINDOW_RESIZED:
			break;
		case BPrivate::kMsgExposed:
			_Present(message->FindRect("rect"));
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

BView* BWindow::FindView(BPoint point) const
{
	BView* found = nullptr;
	BView* view = fTopView;
	while (view != nullptr) {
		BView* next = nullptr;
		// Later children lie on top of earlier ones.
		for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
			BView* child = *it;
			if (child->fHideLevel == 0 && child->_VisibleRect().Contains(point)) {
				next = child;
				break;
			}
		}
		if (next != nullptr)
			found = next;
		view = next;
	}
	return found;
}

BView* BWindow::CurrentFocus() const
{
	return fFocus;
}

BView* BWindow::LastMouseMovedView() const
{
	return fMouseView;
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

void BWindow::_SetMouseOwner(BView* view)
{
	fMouseOwner = view;
	fMouseOwnerInside = view != nullptr && view->_VisibleRect().Contains(fLastMouse);
}

BPoint BWindow::_LastMousePosition() const
{
	return fLastMouse;
}

uint32 BWindow::_LastButtons() const
{
	return fLastButtons;
}

// #pragma mark - geometry

BRect BWindow::Frame() const
{
	std::lock_guard<std::mutex> guard(fFrameLock);
	return fFrame;
}

BRect BWindow::Bounds() const
{
	BRect frame = Frame();
	return BRect(0, 0, frame.Width(), frame.Height());
}

void BWindow::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y)
{
	x = std::round(x);
	y = std::round(y);
	BRect frame = Frame();
	if (frame.left == x && frame.top == y)
		return;
	{
		std::lock_guard<std::mutex> guard(fFrameLock);
		fFrame.OffsetTo(x, y);
	}
	if (fDisplayWindow != nullptr)
		BPrivate::display_backend()->MoveTo(fDisplayWindow, int32(x), int32(y));
	if (!fOffscreen)
		FrameMoved(BPoint(x, y));
}

void BWindow::MoveBy(float dx, float dy)
{
	BRect frame = Frame();
	MoveTo(frame.left + dx, frame.top + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	if (fOffscreen)
		return;
	width = std::clamp(std::round(width), fMinWidth, fMaxWidth);
	height = std::clamp(std::round(height), fMinHeight, fMaxHeight);
	if (fDisplayWindow != nullptr)
		BPrivate::display_backend()->ResizeTo(fDisplayWindow, pixels(width), pixels(height));
	_ApplySize(width, height);
}

void BWindow::ResizeBy(float dx, float dy)
{
	BRect frame = Frame();
	ResizeTo(frame.Width() + dx, frame.Height() + dy);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
	if (fDisplayWindow != nullptr) {
		BPrivate::DisplayWindowHints hints;
		hints.minWidth = pixels(fMinWidth);
		hints.maxWidth = pixels(std::min(fMaxWidth, 32767.0f));
		hints.minHeight = pixels(fMinHeight);
		hints.maxHeight = pixels(std::min(fMaxHeight, 32767.0f));
		BPrivate::display_backend()->SetSizeLimits(fDisplayWindow, hints);
	}
}

void BWindow::_ApplySize(float width, float height)
{
	BRect frame = Frame();
	if (frame.Width() != width || frame.Height() != height) {
		{
			std::lock_guard<std::mutex> guard(fFrameLock);
			fFrame.right = fFrame.left + width;
			fFrame.bottom = fFrame.top + height;
		}
		_AllocateBuffer();
		fInvalid = BRect();
		fDirty = BRect();
		fTopView->_MoveResize(Bounds());
		_ViewInvalidated(Bounds());
	}
	if (width != fLastReportedWidth || height != fLastReportedHeight) {
		fLastReportedWidth = width;
		fLastReportedHeight = height;
		FrameResized(width, height);
	}
}

void BWindow::_HandleConfigured(BMessage* message)
{
	float x = float(message->FindInt32("x"));
	float y = float(message->FindInt32("y"));
	float width = float(message->FindInt32("width") - 1);
	float height = float(message->FindInt32("height") - 1);
	BRect frame = Frame();
	if (frame.left != x || frame.top != y) {
		{
			std::lock_guard<std::mutex> guard(fFrameLock);
			fFrame.OffsetTo(x, y);
		}
		FrameMoved(BPoint(x, y));
	}
	if (width >= 0 && height >= 0)
		_ApplySize(width, height);
}

void BWindow::ConvertToScreen(BPoint* point) const
{
	BRect frame = Frame();
	point->x += frame.left;
	point->y += frame.top;
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BWindow::ConvertToScreen(BRect* rect) const
{
	BRect frame = Frame();
	rect->OffsetBy(frame.left, frame.top);
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void BWindow::ConvertFromScreen(BPoint* point) const
{
	BRect frame = Frame();
	point->x -= frame.left;
	point->y -= frame.top;
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BWindow::ConvertFromScreen(BRect* rect) const
{
	BRect frame = Frame();
	rect->OffsetBy(-frame.left, -frame.top);
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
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

// #pragma mark - drawing

Canvas* BWindow::_Canvas() const
{
	if (fOffscreen)
		return fBitmap != nullptr ? fBitmap->_Canvas() : nullptr;
	return fCanvas.get();
}

bool BWindow::_IsOffscreen() const
{
	return fOffscreen;
}

bool BWindow::_InUpdate(BRect* clip) const
{
	if (!fInUpdate)
		return false;
	*clip = fUpdateClip;
	return true;
}

void BWindow::_WillDraw()
{
	if (fPresentPending && fDisplayWindow != nullptr) {
		BPrivate::display_backend()->WaitPresented(fDisplayWindow);
		fPresentPending = false;
	}
}

void BWindow::_DrawingDone(BRect windowRect)
{
	if (fOffscreen || fInUpdate)
		return;
	fDirty = BPrivate::unite(fDirty, windowRect);
}

void BWindow::_ViewInvalidated(BRect windowRect)
{
	if (fOffscreen)
		return;
	fInvalid = BPrivate::unite(fInvalid, windowRect & Bounds());
	if (!fUpdatePosted && fInvalid.IsValid()) {
		fUpdatePosted = true;
		PostMessage(B_UPDATE);
	}
}

bool BWindow::NeedsUpdate() const
{
	return fInvalid.IsValid();
}

void BWindow::UpdateIfNeeded()
{
	if (Thread() != find_thread(nullptr) && !IsLocked())
		return;
	_UpdatePass();
	_FlushDirty();
}

void BWindow::_Redraw(BRect windowRect)
{
	_ViewInvalidated(windowRect);
}

void BWindow::_UpdatePass()
{
	BRect rect = fInvalid & Bounds();
	fInvalid = BRect();
	if (!rect.IsValid() || !fCanvas || !fCanvas->IsValid())
		return;
	rect = BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
		std::ceil(rect.bottom));
	_WillDraw();
	fInUpdate = true;
	_DrawView(fTopView, rect);
	fInUpdate = false;
	fDirty = BPrivate::unite(fDirty, rect);
}

void BWindow::_DrawView(BView* view, BRect windowClip)
{
	if (view->fHideLevel > 0)
		return;
	BRect visible = view->_VisibleRect() & windowClip;
	if (!visible.IsValid())
		return;
	fUpdateClip = visible;
	if (view->fViewColor != B_TRANSPARENT_COLOR) {
		rgb_color color = view->fViewColor;
		color.alpha = 255;
		BPrivate::canvas_fill_rect(*fCanvas, visible, visible, color);
	}
	BPoint origin = view->_Origin();
	BRect local = visible.OffsetByCopy(-origin.x, -origin.y);
	if ((view->Flags() & B_WILL_DRAW) != 0)
		view->Draw(local);
	std::vector<BView*> children = view->fChildren;
	for (BView* child : children) {
		if (child->fParent == view)
			_DrawView(child, windowClip);
	}
	if ((view->Flags() & B_DRAW_ON_CHILDREN) != 0) {
		fUpdateClip = visible;
		view->DrawAfterChildren(local);
	}
}

void BWindow::_Present(BRect windowRect)
{
	if (fOffscreen || fDisplayWindow == nullptr || !fCanvas || !fCanvas->IsValid())
		return;
	windowRect = windowRect & fCanvas->Rect();
	if (!windowRect.IsValid())
		return;
	int32 x0 = int32(std::floor(windowRect.left));
	int32 y0 = int32(std::floor(windowRect.top));
	int32 x1 = int32(std::floor(windowRect.right));
	int32 y1 = int32(std::floor(windowRect.bottom));
	BPrivate::display_backend()->Present(fDisplayWindow, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
	fPresentPending = true;
}

void BWindow::_FlushDirty()
{
	if (!fDirty.IsValid())
		return;
	BRect dirty = fDirty;
	fDirty = BRect();
	_Present(dirty);
}

void BWindow::Flush() const
{
	BWindow* self = const_cast<BWindow*>(this);
	if (self->IsLocked())
		self->_FlushDirty();
	if (!fOffscreen && fDisplayWindow != nullptr)
		BPrivate::display_backend()->Flush();
}

void BWindow::Sync() const
{
	BWindow* self = const_cast<BWindow*>(this);
	if (self->IsLocked())
		self->_FlushDirty();
	if (!fOffscreen && fDisplayWindow != nullptr)
		BPrivate::display_backend()->Sync();
}

void BWindow::Unlock()
{
	if (!fOffscreen && fDirty.IsValid() && CountLocks() == 1 && IsLocked())
		_FlushDirty();
	BLooper::Unlock();
}

// #pragma mark - input

void BWindow::_SendMouseMoved(BView* view, BMessage* message, BPoint windowWhere, uint32 transit)
{
	BPoint where = windowWhere - view->_Origin();
	message->ReplacePoint("where", where);
	message->RemoveName("be:transit");
	message->AddInt32("be:transit", int32(transit));
	view->MouseMoved(where, transit, nullptr);
}

void BWindow::_HandleMouse(BMessage* message)
{
	BPoint where = message->FindPoint("be:window_where");
	uint32 buttons = uint32(message->FindInt32("buttons"));
	bool exited = message->what == BPrivate::kMsgPointerExited;
	if (exited)
		message->what = B_MOUSE_MOVED;
	else {
		fLastMouse = where;
	}
	fLastButtons = buttons;

	switch (message->what) {
		case B_MOUSE_DOWN: {
			BView* target = fMouseOwner != nullptr ? fMouseOwner : FindView(where);
			if (target == nullptr)
				break;
			if (fMouseOwner == nullptr) {
				// The pressed view keeps the pointer until the buttons are up.
				fMouseOwner = target;
				fMouseOwnerInside = true;
			}
			if (fMouseView != target && target->_VisibleRect().Contains(where))
				fMouseView = target;
			BPoint local = where - target->_Origin();
			message->ReplacePoint("where", local);
			target->MouseDown(local);
			break;
		}
		case B_MOUSE_UP: {
			BView* target = fMouseOwner != nullptr ? fMouseOwner : FindView(where);
			if (buttons == 0 && fMouseOwner != nullptr
				&& (fMouseOwner->fEventMask & B_POINTER_EVENTS) == 0) {
				fMouseView = fMouseOwner->_VisibleRect().Contains(where) ? fMouseOwner : nullptr;
				fMouseOwner = nullptr;
			}
			if (target == nullptr)
				break;
			BPoint local = where - target->_Origin();
			message->ReplacePoint("where", local);
			target->MouseUp(local);
			break;
		}
		case B_MOUSE_MOVED: {
			BView* view = exited ? nullptr : FindView(where);
			if (fMouseOwner != nullptr && buttons == 0
				&& (fMouseOwner->fEventMask & B_POINTER_EVENTS) == 0) {
				// The release went elsewhere (to a pop-up holding the pointer).
				fMouseView = fMouseOwnerInside ? fMouseOwner : nullptr;
				fMouseOwner = nullptr;
			}
			if (fMouseOwner != nullptr) {
				BView* owner = fMouseOwner;
				bool inside = !exited && owner->_VisibleRect().Contains(where);
				uint32 transit;
				if (inside)
					transit = fMouseOwnerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW;
				else
					transit = fMouseOwnerInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
				fMouseOwnerInside = inside;
				if (exited && transit == B_OUTSIDE_VIEW)
					break;
				_SendMouseMoved(owner, message, exited ? fLastMouse : where, transit);
				break;
			}
			if (view != fMouseView) {
				BView* old = fMouseView;
				fMouseView = view;
				if (old != nullptr)
					_SendMouseMoved(old, message, exited ? fLastMouse : where, B_EXITED_VIEW);
				if (view != nullptr && fMouseView == view)
					_SendMouseMoved(view, message, where, B_ENTERED_VIEW);
			} else if (view != nullptr)
				_SendMouseMoved(view, message, where, B_INSIDE_VIEW);
			break;
		}
	}
}

void BWindow::_HandleKey(BMessage* message)
{
	const char* bytes = message->FindString("bytes");
	if (bytes == nullptr)
		bytes = "";
	int32 length = int32(strlen(bytes));
	uint32 modifiers = uint32(message->FindInt32("modifiers"));
	int32 rawChar = message->FindInt32("raw_char");

	if (message->what == B_KEY_UP) {
		if (fFocus != nullptr)
			fFocus->KeyUp(bytes, length);
		return;
	}
	if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0
		&& (rawChar == 'q' || rawChar == 'Q' || strcmp(bytes, "q") == 0
			|| strcmp(bytes, "Q") == 0)) {
		// The platform's quit shortcut, in every window.
		if (be_app != nullptr)
			be_app->PostMessage(B_QUIT_REQUESTED);
		return;
	}
	if (length == 1 && bytes[0] == B_TAB
		&& (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
		_Navigate((modifiers & B_SHIFT_KEY) != 0);
		return;
	}
	if (length == 1 && bytes[0] == B_ENTER && fDefaultButton != nullptr && !is_button(fFocus)) {
		fDefaultButton->KeyDown(bytes, length);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, length);
}

bool BWindow::_Navigate(bool backward)
{
	std::vector<BView*> order;
	// Depth first, children in order.
	std::function<void(BView*)> collect = [&](BView* view) {
		if (view->fHideLevel > 0)
			return;
		if (view != fTopView && (view->Flags() & B_NAVIGABLE) != 0)
			order.push_back(view);
		for (BView* child : view->fChildren)
			collect(child);
	};
	collect(fTopView);
	if (order.empty())
		return false;
	auto current = std::find(order.begin(), order.end(), fFocus);
	size_t next;
	if (current == order.end())
		next = backward ? order.size() - 1 : 0;
	else {
		size_t index = size_t(current - order.begin());
		next = backward ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
	}
	order[next]->MakeFocus(true);
	return true;
}
