#pragma once

// Pixels that views draw into (a window's buffer or a bitmap's bits) and the
// drawing operations on them: what needs antialiasing, scaling or alpha
// (ellipses, slanted lines, scaled copies, translucent shapes) through Cairo;
// fills, straight lines, opaque copies and text coverage by hand, with the
// row loops in PixelKernels. The Cairo
// surface over the bits is only declared here, so that the header does not
// bring Cairo's in.
//
// Every operation takes a clip rectangle and positions in canvas pixels; a
// rectangle's right and bottom edges are inside it, as everywhere in the kit.

#include <vector>

#include "ChangeTracker.h"
#include "GraphicsDefs.h"
#include "PixelKernels.h"
#include "Rect.h"

struct _cairo_surface;

namespace BPrivate {

class ChangeList;

class Canvas {
public:
	Canvas();
	~Canvas();
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	// B_RGB16, B_RGB32 or B_RGBA32; bits stay owned by the caller.
	void SetBuffer(void* bits, int32 width, int32 height, int32 bytesPerRow, color_space space);
	// Moves onto other bits of the same size and layout that hold the same
	// pixels (a window's buffers taking turns): what is known of the changes
	// stays.
	void MoveBits(void* bits);
	// The bits with every write done (see CompleteWrites).
	void* Bits()
	{
		CompleteWrites();
		return fBits;
	}
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	color_space Space() const { return fSpace; }
	BRect Rect() const { return BRect(0, 0, fWidth - 1, fHeight - 1); }
	bool IsValid() const { return fBits != nullptr && fWidth > 0 && fHeight > 0; }

	// The Cairo surface over the bits; the caller must not keep it past
	// SetBuffer. Direct writes to the bits are bracketed by BeginDirect/EndDirect.
	_cairo_surface* Surface();
	void BeginDirect();
	void EndDirect();

	// A pixel of the colour in this canvas's format.
	uint32 Pack(rgb_color color) const;

	// What changed in the bits: every write into them reports to it.
	ChangeTracker& Changes() { return fChanges; }
	// Everything changed: for writes the kit cannot see, through a pointer
	// handed out to the bits.
	void ChangedAll() { fChanges.ChangedAll(); }
	// Adds what changed inside the rectangle since it was last taken to the
	// list, and takes it: what a present of the canvas sends.
	void TakeChanges(BRect within, ChangeList* list);

	// A text erased by drawing it in one colour is held back until the next
	// write: when that is a text drawn in copy mode over it (the same
	// headline a pixel higher), both go in one pass over their pixels.
	// Everything else that reads or writes the bits does the held write
	// first; the kit calls this where a thread's drawing ends (a bitmap's
	// unlock, a window's present).
	void CompleteWrites()
	{
		if (fHolding)
			_WriteHeld();
	}

private:
	friend void canvas_write_coverage(Canvas&, int32, int32, int32, int32, const uint8*, int32,
		const CoverageColors&);
	friend void canvas_write_colours(Canvas&, int32, int32, int32, int32, const uint32*, int32,
		const CoverageColors&);

	void _Release();
	bool _MeetsHeld(const CoverageBox& box) const;
	void _JoinHeld(const CoverageBox& box, const CoverageColors& colors);
	bool _Hold(const CoverageBox& box, const CoverageColors& colors);
	void _WriteHeld();
	CanvasBits _Pixels();
	// The canvas's pixels under the box, for the row kernels.
	CoverageRows _Rows(const CoverageBox& box);
	void _Wrote(const CoverageBox& box);

	void* fBits;
	int32 fWidth;
	int32 fHeight;
	int32 fBytesPerRow;
	color_space fSpace;
	_cairo_surface* fSurface;
	ChangeTracker fChanges;
	bool fHolding;
	CoverageBox fHeld;
	uint32 fHeldValue;
	std::vector<uint8> fHeldCoverage;
};

// Tests compare drawing with held writes against drawing without; not for
// use while other threads draw.
void set_held_writes_allowed(bool allowed);

enum class Shape {
	Rect,
	Ellipse,
};

struct ShapeDrawing {
	Shape shape = Shape::Rect;
	// In canvas pixels.
	BRect rect;
	bool stroke = false;
	float penSize = 1;
};

void canvas_fill_rect(Canvas& canvas, BRect clip, BRect rect, rgb_color color);
void canvas_draw_shape(Canvas& canvas, BRect clip, const ShapeDrawing& drawing, rgb_color color,
	drawing_mode mode);
void canvas_stroke_line(Canvas& canvas, BRect clip, BPoint start, BPoint end, float penSize,
	rgb_color color, drawing_mode mode);
// Copies source (in the source canvas) into destination (in this canvas),
// scaling with the nearest pixel when the sizes differ. Returns the pixels
// written, which after an unscaled copy of the same rectangle into the same
// place, with nothing else written there meanwhile, are only those that
// changed in the source since: nothing at all when none did.
BRect canvas_draw_canvas(Canvas& canvas, BRect clip, Canvas& source, BRect sourceRect,
	BRect destination, drawing_mode mode);
// Writes coverage (width x height, rows stride apart) into the canvas with
// its left-top at x0, y0, a box inside the canvas: text's last step.
void canvas_write_coverage(Canvas& canvas, int32 x0, int32 y0, int32 width, int32 height,
	const uint8* coverage, int32 stride, const CoverageColors& colors);
// Paints colour glyphs (premultiplied ARGB, rows stride pixels apart) into
// the canvas with their left-top at x0, y0, a box inside the canvas (see
// write_colours).
void canvas_write_colours(Canvas& canvas, int32 x0, int32 y0, int32 width, int32 height,
	const uint32* colours, int32 stride, const CoverageColors& colors);

}  // namespace BPrivate
