// The window's pixels: what needs drawing, the update pass that draws it, and
// when the drawn pixels are presented.
//
// Invalidate (through _ViewInvalidated) adds to fInvalid and posts one
// B_UPDATE; its handling, the update pass, fills each view in it with its
// view colour and runs its Draw, clipped to what is visible of it. Drawing
// outside the pass (the ticker's animation thread under the window lock)
// adds to fDirty instead. Whatever the pass drew, and fDirty, is presented at
// the end of the message the window handles, by the outermost Unlock, or by
// Flush and Sync. Before anything writes into the pixels after a present the
// window asks the display for the buffer to draw into (_WillDraw): under X11
// the other of two, which holds what the window shows, so a frame never
// waits for the present it has just sent.
//
// What needs drawing is kept in logical units, as views ask for it; what was
// drawn and needs showing in device pixels, as the drawing reports it.

#include "Window.h"

#include <cmath>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Canvas.h"
#include "ChangeList.h"
#include "DeviceGeometry.h"
#include "DisplayBackend.h"
#include "View.h"
#include "WindowPrivate.h"

using BPrivate::Canvas;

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

void BWindow::_AllocateBuffer()
{
	if (fOffscreen || fDisplayWindow == nullptr)
		return;
	if (fPresentPending) {
		BPrivate::display_backend()->WaitPresented(fDisplayWindow);
		fPresentPending = false;
	}
	int32 width = fDeviceWidth;
	int32 height = fDeviceHeight;
	int32 bytesPerRow = 0;
	fCanvas->SetBuffer(nullptr, 0, 0, 0, B_RGB32);
	uint32* bits =
		BPrivate::display_backend()->AllocateBuffer(fDisplayWindow, width, height, &bytesPerRow);
	if (bits != nullptr)
		fCanvas->SetBuffer(bits, width, height, bytesPerRow, B_RGB32);
}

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
		uint32* bits = BPrivate::display_backend()->NextBuffer(fDisplayWindow);
		if (fCanvas && fCanvas->IsValid() && bits != nullptr)
			fCanvas->MoveBits(bits);
		fPresentPending = false;
	}
}

void BWindow::_DrawingDone(BRect pixels)
{
	if (fOffscreen || fInUpdate)
		return;
	fDirty = BPrivate::unite(fDirty, pixels);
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

// #pragma mark - the update pass

void BWindow::UpdateIfNeeded()
{
	if (Thread() != find_thread(nullptr) && !IsLocked())
		return;
	_UpdatePass();
	_FlushDirty();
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
	fDirty = BPrivate::unite(fDirty, BPrivate::device_rect(rect, fScale));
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
		BRect pixels = BPrivate::device_rect(visible, fScale);
		BPrivate::canvas_fill_rect(*fCanvas, pixels, pixels, color);
	}
	BPoint origin = view->_Origin();
	BRect local = visible.OffsetByCopy(-origin.x, -origin.y);
	if ((view->Flags() & B_WILL_DRAW) != 0)
		view->Draw(local);
	// A Draw may add or remove children: the children as they were are drawn,
	// as long as they still belong to this view.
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

// #pragma mark - presenting

namespace {

// What the display is asked to show: the changed places of the canvas inside
// the rectangle, or all of the rectangle when it is to be shown whole (an
// exposed area). Each thread that presents keeps its list and rectangles
// from one present to the next, so a frame allocates nothing: a list built
// anew grew its vectors a few dozen times a frame, and after the ticker's
// sleep the allocator's bookkeeping is as cold as the pixels.
const std::vector<BPrivate::PresentRect>& present_rects(Canvas& canvas, BRect windowRect,
	bool whole)
{
	thread_local BPrivate::ChangeList list;
	thread_local std::vector<BPrivate::PresentRect> rects;
	list.MakeEmpty();
	canvas.TakeChanges(windowRect, &list);
	if (whole) {
		list.AddBox(BPrivate::ChangeList::Box{int32(std::floor(windowRect.left)),
			int32(std::floor(windowRect.top)), int32(std::floor(windowRect.right)),
			int32(std::floor(windowRect.bottom))});
	}
	rects.clear();
	for (const BPrivate::ChangeList::Box& box : list.Finish())
		rects.push_back({box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1});
	return rects;
}

}  // namespace

void BWindow::_Present(BRect pixels, bool whole)
{
	if (fOffscreen || fDisplayWindow == nullptr || !fCanvas || !fCanvas->IsValid())
		return;
	pixels = pixels & fCanvas->Rect();
	if (!pixels.IsValid())
		return;
	const std::vector<BPrivate::PresentRect>& rects = present_rects(*fCanvas, pixels, whole);
	if (rects.empty())
		return;
	BPrivate::display_backend()->Present(fDisplayWindow, rects.data(), int32(rects.size()));
	fPresentPending = true;
}

void BWindow::_FlushDirty()
{
	if (!fDirty.IsValid())
		return;
	BRect dirty = fDirty;
	fDirty = BRect();
	_Present(dirty, false);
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
