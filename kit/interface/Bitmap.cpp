#include "Bitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Canvas.h"
#include "DeviceGeometry.h"
#include "DisplayScale.h"
#include "View.h"
#include "Window.h"

namespace {

int32 bytes_per_pixel(color_space space)
{
	switch (space) {
		case B_RGB16:
			return 2;
		case B_RGB32:
		case B_RGBA32:
			return 4;
		default:
			return 0;
	}
}

}  // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool /*needsContiguous*/)
	: fBounds(std::round(bounds.left), std::round(bounds.top), std::round(bounds.right),
		std::round(bounds.bottom)),
	  fScale(acceptsViews ? BPrivate::display_scale() : 1.0f), fDeviceHeight(0), fSpace(space),
	  fBytesPerRow(0), fStatus(B_OK), fBits(nullptr), fCanvas(std::make_unique<BPrivate::Canvas>()),
	  fWindow(nullptr)
{
	int32 pixelBytes = bytes_per_pixel(space);
	int64 logicalWidth = int64(fBounds.Width()) + 1;
	int64 logicalHeight = int64(fBounds.Height()) + 1;
	if (pixelBytes == 0 || !fBounds.IsValid() || logicalWidth > 32767 || logicalHeight > 32767) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int64 width = BPrivate::device_length(int32(logicalWidth), fScale);
	int64 height = BPrivate::device_length(int32(logicalHeight), fScale);
	if (width > 32767 || height > 32767) {
		fStatus = B_BAD_VALUE;
		return;
	}
	fDeviceHeight = int32(height);
	// Rows are padded to 4 bytes, as Cairo and the original platform want them.
	fBytesPerRow = int32((width * pixelBytes + 3) & ~int64(3));
	fBits = static_cast<uint8*>(
		aligned_alloc(64, ((size_t(fBytesPerRow) * height) + 63) & ~size_t(63)));
	if (fBits == nullptr) {
		fStatus = B_NO_MEMORY;
		return;
	}
	memset(fBits, 0, size_t(fBytesPerRow) * height);
	fCanvas->SetBuffer(fBits, int32(width), int32(height), fBytesPerRow, space);
	if (acceptsViews)
		fWindow = new BWindow(this);
}

BBitmap::~BBitmap()
{
	if (fWindow != nullptr) {
		fWindow->Lock();
		// Detaches the views without deleting them.
		fWindow->Quit();
		fWindow = nullptr;
	}
	fCanvas.reset();
	free(fBits);
}

status_t BBitmap::InitCheck() const
{
	return fStatus;
}

bool BBitmap::IsValid() const
{
	return fStatus == B_OK;
}

void* BBitmap::Bits() const
{
	// The kit cannot see writes through the pointer: the whole bitmap counts
	// as changed for its next copy. A pointer kept and written through after
	// the bitmap has been drawn must be asked for again before the next draw.
	if (fCanvas && fCanvas->IsValid()) {
		fCanvas->CompleteWrites();
		fCanvas->ChangedAll();
	}
	return fBits;
}

int32 BBitmap::BitsLength() const
{
	if (fStatus != B_OK)
		return 0;
	return fBytesPerRow * fDeviceHeight;
}

int32 BBitmap::BytesPerRow() const
{
	return fBytesPerRow;
}

color_space BBitmap::ColorSpace() const
{
	return fSpace;
}

BRect BBitmap::Bounds() const
{
	return fBounds;
}

void BBitmap::AddChild(BView* view)
{
	if (fWindow != nullptr)
		fWindow->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	return fWindow != nullptr && fWindow->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
	return fWindow != nullptr ? fWindow->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
	return fWindow != nullptr ? fWindow->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const
{
	return fWindow != nullptr ? fWindow->FindView(name) : nullptr;
}

BView* BBitmap::FindView(BPoint point) const
{
	return fWindow != nullptr ? fWindow->FindView(point) : nullptr;
}

bool BBitmap::Lock()
{
	return fWindow != nullptr && fWindow->Lock();
}

void BBitmap::Unlock()
{
	// A write held back for the next one is done before another thread may
	// read the bitmap.
	if (fCanvas && fCanvas->IsValid() && IsLocked())
		fCanvas->CompleteWrites();
	if (fWindow != nullptr)
		fWindow->BLooper::Unlock();
}

bool BBitmap::IsLocked() const
{
	return fWindow != nullptr && fWindow->IsLocked();
}

BPrivate::Canvas* BBitmap::_Canvas() const
{
	return fStatus == B_OK ? fCanvas.get() : nullptr;
}
