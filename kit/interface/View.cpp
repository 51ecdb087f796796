/*
 * Keeps a view's place in the tree and runs the hooks that follow from it. AddChild and
 * RemoveChild change the tree; under an attached parent they also walk the child's subtree,
 * setting or clearing fWindow and calling the hooks. Attaching sets the window before the hooks
 * run and detaching clears it after them, so hooks can still reach the window. Focus, pointer and
 * update requests are passed on to the window and have no effect there while fWindow is null.
 */
#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppDefs.h"
#include "Message.h"
#include "TextRenderer.h"
#include "Window.h"

// A view's life: its place in the tree of its window, its hooks, flags,
// visibility, focus and pointer events, and asking for its updates. Where it
// is and how coordinates convert is in ViewGeometry.cpp; its drawing state
// and the drawing itself, straight into the pixels of its window through
// Canvas and TextRenderer, in ViewDrawing.cpp (Window.cpp decides when those
// pixels are shown).

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};

}  // namespace

// Starts detached and visible. The font is copied out of be_plain_font, so that pointer must be
// set before the first view is built.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fWindow(nullptr), fParent(nullptr), fFrame(frame), fScroll(0, 0),
	  fResizingMode(resizingMode), fFlags(flags), fHideLevel(0), fEventMask(0),
	  fViewColor(kWhite), fState{kBlack, kWhite, B_OP_COPY, 1.0f, BPoint(0, 0), *be_plain_font},
	  fInLineArray(false), fText(std::make_unique<BPrivate::TextRenderer>())
{
	// Frames sit on whole pixels, as on the original platform.
	fFrame.left = std::round(fFrame.left);
	// Edges round one by one, halves away from zero, so the size can change: top 0.5 and bottom
	// 10.4 become 1 and 10, a height of 9 instead of 9.9.
	fFrame.top = std::round(fFrame.top);
	fFrame.right = std::round(fFrame.right);
	fFrame.bottom = std::round(fFrame.bottom);
}

BView::~BView()
{
	// Leaves the tree while the children still exist, so their detach hooks run. The derived part
	// of this object is already gone, so its own hooks resolve to the ones in BView.
	RemoveSelf();
	// A view owns its children. RemoveChild clears fParent, so the RemoveSelf in the child's
	// destructor finds nothing left to do.
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
}
// #pragma mark - hooks

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::Pulse() {}
void BView::WindowActivated(bool) {}

void BView::MakeFocus(bool focus)
{
	if (fWindow != nullptr)
		fWindow->_SetFocus(this, focus);
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// #pragma mark - the tree

void BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent or a window is refused silently; remove it from there
	// first.
	if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// When before is null or not a child of this view, find returns the end and the child is
	// appended.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	// Must come before _Attach, which chooses the next handler from fParent.
	child->fParent = this;
	if (fWindow != nullptr) {
		child->_Attach(fWindow);
		child->_CallAttached();
		child->_CallAllAttached();
		child->Invalidate();
	}
}

// The child is unlinked but not deleted, so it then belongs to the caller.
bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr) {
		// Measured while the child is still linked and attached; the position depends on both.
		BRect area = child->_VisibleRect();
		child->_CallDetached();
		child->_CallAllDetached();
		child->_Detach();
		if (area.IsValid())
			fWindow->_ViewInvalidated(area);
	}
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	child->fParent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	if (fParent == nullptr)
		return false;
	return fParent->RemoveChild(this);
}

int32 BView::CountChildren() const
{
	return int32(fChildren.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fChildren.size())
		return nullptr;
	return fChildren[index];
}

BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || ++it == siblings.end())
		return nullptr;
	return *it;
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || it == siblings.begin())
		return nullptr;
	return *(it - 1);
}

// Depth first: a match deep under the first child wins over a later direct child of the same name.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BView::Parent() const
{
	// The window's top view is internal, so callers see its children as having no parent.
	if (fParent != nullptr && fWindow != nullptr && fParent == fWindow->_TopView())
		return nullptr;
	return fParent;
}

BWindow* BView::Window() const
{
	return fWindow;
}

void BView::_Attach(BWindow* window)
{
	fWindow = window;
	window->AddHandler(this);
	// Unhandled messages climb to the parent, and from a top-level view to
	// the window.
	if (fParent != nullptr && fParent != window->_TopView())
		SetNextHandler(fParent);
	else
		SetNextHandler(window);
	for (BView* child : fChildren)
		child->_Attach(window);
}

void BView::_Detach()
{
	for (BView* child : fChildren)
		child->_Detach();
	// The window is told while fWindow is still set; a view that was never attached skips this.
	if (fWindow != nullptr) {
		fWindow->_ViewRemoved(this);
		fWindow->RemoveHandler(this);
	}
	SetNextHandler(nullptr);
	fWindow = nullptr;
}

void BView::_CallAttached()
{
	AttachedToWindow();
	// A hook may remove children; walk a copy.
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAttached();
	}
}

// Children come before the view itself, the reverse of _CallAttached, so AllAttached finds the
// subtree's hooks done.
void BView::_CallAllAttached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAllAttached();
	}
	AllAttached();
}

void BView::_CallDetached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallDetached();
	}
	DetachedFromWindow();
}

void BView::_CallAllDetached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAllDetached();
	}
	AllDetached();
}
// #pragma mark - flags, visibility, focus and events

void BView::SetFlags(uint32 flags)
{
	fFlags = flags;
}

uint32 BView::Flags() const
{
	return fFlags;
}

uint32 BView::ResizingMode() const
{
	return fResizingMode;
}

void BView::Show()
{
	// Surplus calls are ignored, so the level stays at 0 or above. After two Hides the first Show
	// goes from 2 to 1 and draws nothing; the second reaches 0 and invalidates.
	if (fHideLevel == 0)
		return;
	if (--fHideLevel == 0)
		Invalidate();
}

void BView::Hide()
{
	// Only the step from 0 to 1 acts. The window is told directly because Invalidate returns early
	// for a view that is already hidden.
	if (fHideLevel++ == 0 && fWindow != nullptr) {
		BRect area = _VisibleRect();
		if (area.IsValid())
			fWindow->_ViewInvalidated(area);
		if (fWindow->CurrentFocus() == this)
			MakeFocus(false);
	}
}

bool BView::IsHidden() const
{
	return IsHidden(nullptr);
}

bool BView::IsHidden(const BView* lookingFrom) const
{
	// A hidden ancestor hides the view too. lookingFrom itself is not checked, and if it is not an
	// ancestor the walk goes on to the root.
	for (const BView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fHideLevel > 0)
			return true;
	}
	return false;
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

status_t BView::SetEventMask(uint32 mask, uint32 /*options*/)
{
	fEventMask = mask;
	if ((mask & B_POINTER_EVENTS) != 0 && fWindow != nullptr)
		fWindow->_SetMouseOwner(this);
	return B_OK;
}

uint32 BView::EventMask() const
{
	return fEventMask;
}

// Unlike SetEventMask, leaves fEventMask unchanged and fails when there is no window.
status_t BView::SetMouseEventMask(uint32 mask, uint32 /*options*/)
{
	if (fWindow == nullptr)
		return B_ERROR;
	if ((mask & B_POINTER_EVENTS) != 0)
		fWindow->_SetMouseOwner(this);
	return B_OK;
}

// Without a window, reports (0, 0) and no buttons. Either pointer may be null.
void BView::GetMouse(BPoint* location, uint32* buttons, bool /*checkMessageQueue*/)
{
	BPoint where(0, 0);
	uint32 held = 0;
	if (fWindow != nullptr) {
		where = fWindow->_LastMousePosition() - _Origin();
		held = fWindow->_LastButtons();
	}
	if (location != nullptr)
		*location = where;
	if (buttons != nullptr)
		*buttons = held;
}

// #pragma mark - updates

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || fWindow->_IsOffscreen() || IsHidden())
		return;
	// From view to window coordinates, then cut to the visible part: with the origin at (20, 10),
	// a left-top of (5, 5) becomes (25, 15). A rectangle wholly outside is dropped.
	rect.OffsetBy(_Origin());
	rect = rect & _VisibleRect();
	if (rect.IsValid())
		fWindow->_ViewInvalidated(rect);
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}

void BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}
