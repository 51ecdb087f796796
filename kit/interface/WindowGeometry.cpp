// The window's frame: where its content area is on the screen, how big it is,
// and what happens when the program or the window manager changes either.
//
// The frame is kept in whole logical units under fFrameLock, since other
// threads ask for it without the window lock; the display hears of it in
// device pixels, and the window manager's sizes become whole logical units
// again while the pixels keep the size it gave. The program's MoveTo and
// ResizeTo tell the display and apply the change at once; the window
// manager's changes arrive as kMsgConfigured. Either way a new size gets a
// new pixel buffer, lays the views out again and redraws them all;
// FrameMoved and FrameResized report each change once.

#include "Window.h"

#include <algorithm>
#include <cmath>

#include "DeviceGeometry.h"
#include "DisplayBackend.h"
#include "DisplayScale.h"
#include "Message.h"
#include "Screen.h"
#include "View.h"
#include "WindowPrivate.h"

namespace BPrivate {

int32 pixel_count(float length)
{
	return std::max<int32>(1, int32(std::lround(length)) + 1);
}

}  // namespace BPrivate

using BPrivate::device_coordinate;
using BPrivate::device_length;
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
	if (fDisplayWindow != nullptr) {
		BPrivate::display_backend()->MoveTo(fDisplayWindow, device_coordinate(x, fScale),
			device_coordinate(y, fScale));
	}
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
	int32 deviceWidth = device_length(pixel_count(width), fScale);
	int32 deviceHeight = device_length(pixel_count(height), fScale);
	if (fDisplayWindow != nullptr)
		BPrivate::display_backend()->ResizeTo(fDisplayWindow, deviceWidth, deviceHeight);
	_ApplySize(width, height, deviceWidth, deviceHeight);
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
		// An X window is at most 32767 pixels wide, at any scale.
		auto limit = [this](float length) {
			return std::min<int32>(32767,
				device_length(pixel_count(std::min(length, 32767.0f)), fScale));
		};
		BPrivate::DisplayWindowHints hints;
		hints.minWidth = limit(fMinWidth);
		hints.maxWidth = limit(fMaxWidth);
		hints.minHeight = limit(fMinHeight);
		hints.maxHeight = limit(fMaxHeight);
		BPrivate::display_backend()->SetSizeLimits(fDisplayWindow, hints);
	}
}

void BWindow::_ApplySize(float width, float height, int32 deviceWidth, int32 deviceHeight)
{
	BRect frame = Frame();
	if (frame.Width() != width || frame.Height() != height || deviceWidth != fDeviceWidth
		|| deviceHeight != fDeviceHeight) {
		{
			std::lock_guard<std::mutex> guard(fFrameLock);
			fFrame.right = fFrame.left + width;
			fFrame.bottom = fFrame.top + height;
		}
		fDeviceWidth = deviceWidth;
		fDeviceHeight = deviceHeight;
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
	if (message->HasData("scale", B_FLOAT_TYPE)) {
		_Rescale(message->FindFloat("scale"));
		if (!message->HasInt32("x"))
			return;
	}
	// Device pixels, as the display tells them.
	float x = BPrivate::logical_coordinate(message->FindInt32("x"), fScale);
	float y = BPrivate::logical_coordinate(message->FindInt32("y"), fScale);
	int32 deviceWidth = message->FindInt32("width");
	int32 deviceHeight = message->FindInt32("height");
	BRect frame = Frame();
	if (frame.left != x || frame.top != y) {
		{
			std::lock_guard<std::mutex> guard(fFrameLock);
			fFrame.OffsetTo(x, y);
		}
		FrameMoved(BPoint(x, y));
	}
	if (deviceWidth >= 1 && deviceHeight >= 1) {
		_ApplySize(float(BPrivate::logical_length(deviceWidth, fScale) - 1),
			float(BPrivate::logical_length(deviceHeight, fScale) - 1), deviceWidth, deviceHeight);
	}
}

// The display asks for another scale (the window is now on an output of
// another one): the logical frame stays, the display is told the frame
// and its limits in device pixels of the new scale, and the window is
// drawn anew into a buffer of that size. Bitmaps made from now on take the
// scale, so a window that makes its bitmap again in ScreenChanged copies
// it pixel for pixel.
void BWindow::_Rescale(float scale)
{
	if (fOffscreen || fDisplayWindow == nullptr || !(scale > 0) || scale == fScale)
		return;
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	backend->SetWindowScale(fDisplayWindow, scale);
	fScale = scale;
	BPrivate::set_display_scale(scale);
	BRect frame = Frame();
	backend->MoveTo(fDisplayWindow, device_coordinate(frame.left, scale),
		device_coordinate(frame.top, scale));
	fDeviceWidth = device_length(pixel_count(frame.Width()), scale);
	fDeviceHeight = device_length(pixel_count(frame.Height()), scale);
	backend->ResizeTo(fDisplayWindow, fDeviceWidth, fDeviceHeight);
	// After the size: a window that is not resizable is held to it.
	SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
	_AllocateBuffer();
	fInvalid = BRect();
	fDirty = BRect();
	_ViewInvalidated(Bounds());
	ScreenChanged(BScreen(this).Frame(), BScreen(this).ColorSpace());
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
