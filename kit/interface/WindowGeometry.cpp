// The window's frame: where its content area is on the screen, how big it is,
// and what happens when the program or the window manager changes either.
//
// The frame is kept in whole pixels under fFrameLock, since other threads ask
// for it without the window lock. The program's MoveTo and ResizeTo tell the
// display and apply the change at once; the window manager's changes arrive
// as kMsgConfigured. Either way a new size gets a new pixel buffer, lays the
// views out again and redraws them all; FrameMoved and FrameResized report
// each change once.

#include "Window.h"

#include <algorithm>
#include <cmath>

#include "DisplayBackend.h"
#include "Message.h"
#include "View.h"
#include "WindowPrivate.h"

namespace BPrivate {

int32 pixel_count(float length)
{
	return std::max<int32>(1, int32(std::lround(length)) + 1);
}

}  // namespace BPrivate

using BPrivate::pixel_count;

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
		BPrivate::display_backend()->ResizeTo(fDisplayWindow, pixel_count(width),
			pixel_count(height));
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
		hints.minWidth = pixel_count(fMinWidth);
		hints.maxWidth = pixel_count(std::min(fMaxWidth, 32767.0f));
		hints.minHeight = pixel_count(fMinHeight);
		hints.maxHeight = pixel_count(std::min(fMaxHeight, 32767.0f));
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

// #pragma mark - coordinates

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
