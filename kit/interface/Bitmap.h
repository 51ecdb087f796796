#pragma once

#include <memory>

#include "GraphicsDefs.h"
#include "Rect.h"

class BView;
class BWindow;

namespace BPrivate {
class Canvas;
}

// Pixels in memory, in B_RGB16 (5-6-5), B_RGB32 or B_RGBA32. A bitmap made to
// accept views has an offscreen window of its own: views added to it draw
// straight into the bits while the bitmap is locked (Lock locks that window).
// Deleting the bitmap detaches its views without deleting them; whoever made a
// view deletes it.
//
// Bounds are logical units. A bitmap that accepts views holds its pixels at
// the display's scale, so that what its views draw is as sharp as what they
// draw in a window: Bits, BytesPerRow and BitsLength then describe the
// bounds times the scale in device pixels. A bitmap without views holds one
// pixel per logical unit, the program's own pixels, and is enlarged when it
// is drawn into a window of a larger scale.
class BBitmap {
public:
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	~BBitmap();

	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

	// B_OK, or B_BAD_VALUE for an unsupported colour space or empty bounds.
	status_t InitCheck() const;
	bool IsValid() const;

	void* Bits() const;
	int32 BitsLength() const;
	int32 BytesPerRow() const;
	color_space ColorSpace() const;
	BRect Bounds() const;

	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const;

	// Only for bitmaps that accept views; the others report false.
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// For the kit.
	BPrivate::Canvas* _Canvas() const;
	// Device pixels per logical unit of the bits.
	float _Scale() const { return fScale; }

private:
	BRect fBounds;
	float fScale;
	int32 fDeviceHeight;
	color_space fSpace;
	int32 fBytesPerRow;
	status_t fStatus;
	uint8* fBits;
	std::unique_ptr<BPrivate::Canvas> fCanvas;
	BWindow* fWindow;
};
