// The window's pixels: what needs drawing, the update pass that draws it, and
// when the drawn pixels are presented.
//
// Invalidate (through _ViewInvalidated) adds to fInvalid and posts one
// B_UPDATE; its handling, the update pass, fills each view in it with its
// view colour and runs its Draw, clipped to what is visible of it. Drawing
// outside the pass (the ticker's animation thread under the window lock)
// adds to fDirty instead. Whatever the pass drew, and fDirty, is presented at
// the end of the message the window handles, by the outermost Unlock, or by
// Flush and Sync. Before anything writes into the buffer again the window
// waits until the display has copied the last present (_WillDraw).
//
// What needs drawing is kept in logical units, as views ask for it; what was
// drawn and needs showing in device pixels, as the drawing reports it.

#include "Window.h"

#include <cmath>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Canvas.h"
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
		BPrivate::display_backend()->WaitPresented(fDisplayWindow);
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

void BWindow::_Present(BRect pixels)
{
	if (fOffscreen || fDisplayWindow == nullptr || !fCanvas || !fCanvas->IsValid())
		return;
	pixels = pixels & fCanvas->Rect();
	if (!pixels.IsValid())
		return;
	int32 x0 = int32(std::floor(pixels.left));
	int32 y0 = int32(std::floor(pixels.top));
	int32 x1 = int32(std::floor(pixels.right));
	int32 y1 = int32(std::floor(pixels.bottom));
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
