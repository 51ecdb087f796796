/*
 * Moves and resizes views and translates points and rectangles between coordinate systems.
 * Position and size changes that survive rounding end in _MoveResize, which stores the frame, lets
 * the children follow through _ParentResized, marks the old and new areas for redrawing and then
 * calls the hooks. _ParentResized calls _MoveResize in turn, so a resize runs down the tree until
 * it meets views whose frames stay put. Scrolling changes only fScroll, which the conversions
 * subtract, so child frames are left alone.
 */
#include "View.h"

#include <cmath>

#include "Window.h"

// Where a view is: its frame in its parent, its bounds, scrolling, how its
// parent's resizing moves it, and conversions between its coordinates and
// its parent's, its window's and the screen's. A view's position in the
// window's pixels is the sum of its ancestors' frame offsets; it is computed
// per call, which costs a few additions for the shallow trees of this
// program.

BRect BView::Bounds() const
{
	// The scroll offset is the left top of the bounds: a frame of (10, 10, 109, 59) scrolled to
	// (0, 20) gives (0, 20, 99, 69).
	return BRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

BRect BView::Frame() const
{
	return fFrame;
}

BPoint BView::LeftTop() const
{
	return fScroll;
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	// Rounded before the comparison, so a move to 10.4 of a view at 10 causes no redraw and no
	// FrameMoved.
	x = std::round(x);
	y = std::round(y);
	if (x == fFrame.left && y == fFrame.top)
		return;
	_MoveResize(BRect(x, y, x + fFrame.Width(), y + fFrame.Height()));
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::ResizeTo(float width, float height)
{
	width = std::round(width);
	height = std::round(height);
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	_MoveResize(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

void BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BView::_MoveResize(BRect newFrame)
{
	// Must be taken before fFrame changes, since _VisibleRect works from the current frame.
	// Without a window the rectangle stays invalid and nothing is redrawn.
	BRect oldArea = fWindow != nullptr ? _VisibleRect() : BRect();
	BRect oldFrame = fFrame;
	fFrame = newFrame;
	float dx = newFrame.Width() - oldFrame.Width();
	float dy = newFrame.Height() - oldFrame.Height();
	if (dx != 0 || dy != 0) {
		// Children get the change in size, not the new size, and call their own hooks before this
		// view's FrameResized. A pure move skips them, as their frames are relative to this view.
		for (BView* child : fChildren)
			child->_ParentResized(dx, dy);
	}
	if (fWindow != nullptr) {
		if (oldArea.IsValid())
			fWindow->_ViewInvalidated(oldArea);
		Invalidate();
	}
	if ((fFlags & B_FRAME_EVENTS) != 0) {
		if (oldFrame.LeftTop() != newFrame.LeftTop())
			FrameMoved(newFrame.LeftTop());
		if (dx != 0 || dy != 0)
			FrameResized(newFrame.Width(), newFrame.Height());
	}
}

void BView::_ParentResized(float dx, float dy)
{
	BRect frame = fFrame;
	// The low four bits choose the horizontal rule, the next four the vertical one. Parent 20
	// wider: right-following shifts by 20, left-right widens by 20, centred shifts by 10.
	switch (fResizingMode & 0x000f) {
		case B_FOLLOW_RIGHT & 0x000f:
			frame.OffsetBy(dx, 0);
			break;
		case B_FOLLOW_LEFT_RIGHT & 0x000f:
			frame.right += dx;
			break;
		case B_FOLLOW_H_CENTER & 0x000f:
			// Half the change is rounded to keep whole units: 5 moves the view by 3.
			frame.OffsetBy(std::round(dx / 2), 0);
			break;
		default:
			break;
	}
	switch (fResizingMode & 0x00f0) {
		case B_FOLLOW_BOTTOM & 0x00f0:
			frame.OffsetBy(0, dy);
			break;
		case B_FOLLOW_TOP_BOTTOM & 0x00f0:
			frame.bottom += dy;
			break;
		case B_FOLLOW_V_CENTER & 0x00f0:
			frame.OffsetBy(0, std::round(dy / 2));
			break;
		default:
			break;
	}
	if (frame != fFrame)
		_MoveResize(frame);
}

void BView::ScrollTo(BPoint where)
{
	if (where == fScroll)
		return;
	fScroll = where;
	Invalidate();
}

void BView::ConvertToParent(BPoint* point) const
{
	// With the frame at 10 and a scroll of 30, x = 35 becomes 15 in the parent.
	point->x += fFrame.left - fScroll.x;
	point->y += fFrame.top - fScroll.y;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertToParent(BRect* rect) const
{
	rect->OffsetBy(fFrame.left - fScroll.x, fFrame.top - fScroll.y);
}

BRect BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

void BView::ConvertFromParent(BPoint* point) const
{
	point->x -= fFrame.left - fScroll.x;
	point->y -= fFrame.top - fScroll.y;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void BView::ConvertFromParent(BRect* rect) const
{
	rect->OffsetBy(fScroll.x - fFrame.left, fScroll.y - fFrame.top);
}

BRect BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

BPoint BView::_Origin() const
{
	BPoint origin(0, 0);
	for (const BView* view = this; view != nullptr; view = view->fParent)
		origin += BPoint(view->fFrame.left - view->fScroll.x, view->fFrame.top - view->fScroll.y);
	return origin;
}

BRect BView::_VisibleRect() const
{
	// Works in window coordinates, clipping against each ancestor in turn. A view wholly outside
	// one leaves an invalid rectangle, hence the IsValid check in _MoveResize.
	BRect visible = Bounds();
	visible.OffsetBy(_Origin());
	for (const BView* view = fParent; view != nullptr; view = view->fParent) {
		BRect bounds = view->Bounds();
		bounds.OffsetBy(view->_Origin());
		visible = visible & bounds;
	}
	return visible;
}

void BView::ConvertToScreen(BPoint* point) const
{
	*point += _Origin();
	// For a view in no window the result stays relative to its topmost ancestor's parent space.
	if (fWindow != nullptr)
		fWindow->ConvertToScreen(point);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
	// Conversion only shifts, so moving the left top corner is enough and the size is kept.
	BPoint leftTop = ConvertToScreen(rect->LeftTop());
	rect->OffsetTo(leftTop);
}

BRect BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void BView::ConvertFromScreen(BPoint* point) const
{
	if (fWindow != nullptr)
		fWindow->ConvertFromScreen(point);
	*point -= _Origin();
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BView::ConvertFromScreen(BRect* rect) const
{
	BPoint leftTop = ConvertFromScreen(rect->LeftTop());
	rect->OffsetTo(leftTop);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}
