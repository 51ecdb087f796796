#pragma once

// Pixels that views draw into (a window's buffer or a bitmap's bits) and the
// drawing operations on them, done with Cairo and, where Cairo has no fitting
// operator, by hand. Kit-internal: no Cairo type appears here.
//
// Every operation takes a clip rectangle and positions in canvas pixels; a
// rectangle's right and bottom edges are inside it, as everywhere in the kit.

#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Rect.h"

struct _cairo_surface;

namespace BPrivate {

class Canvas {
public:
	Canvas();
	~Canvas();
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	// B_RGB16, B_RGB32 or B_RGBA32; bits stay owned by the caller.
	void SetBuffer(void* bits, int32 width, int32 height, int32 bytesPerRow, color_space space);
	void* Bits() const { return fBits; }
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

	// Every write into the bits reports the box of pixels it may have
	// changed (edges inside, within the canvas), so that a copy out of the
	// canvas can take only what changed since the last one and a text drawn
	// again where nothing has touched it can be skipped. Changed marks the
	// whole box; a writer that knows finer marks ChangedRow's bits itself
	// (one per sixteen pixels) after Wrote. ChangedAll is for writes the
	// kit cannot see: through a pointer handed out to the bits.
	void Changed(int32 x0, int32 y0, int32 x1, int32 y1);
	void Wrote(int32 x0, int32 y0, int32 x1, int32 y1);
	void ChangedAll();
	uint64* ChangedRow(int32 y) { return fChanged.data() + size_t(y) * fWordsPerRow; }
	// Unique among all canvases, new with every write.
	uint64 Stamp() const { return fStamp; }

	// A text drawn in copy mode whose pixels nothing has written since:
	// drawing it again the same way would change no pixel.
	struct SettledText {
		const void* mask = nullptr;
		uint64 serial = 0;
		int32 x = 0;
		int32 y = 0;
		uint32 high = 0;
		uint32 low = 0;
		BRect clip;
		// The box written, edges inside.
		int32 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
	};
	bool IsSettled(const SettledText& text) const;
	// Called right after the text was written.
	void Settle(const SettledText& text);

	// The last copy out of this canvas, for the partial copy that follows it.
	struct Take {
		const Canvas* into = nullptr;
		// The destination's stamp right after the copy.
		uint64 stamp = 0;
		int32 dx0 = 0, dy0 = 0, dx1 = -1, dy1 = -1;
		int32 offsetX = 0, offsetY = 0;
	};
	Take& LastTake() { return fTake; }

private:
	void _Release();
	void _Forget(int32 x0, int32 y0, int32 x1, int32 y1);

	void* fBits;
	int32 fWidth;
	int32 fHeight;
	int32 fBytesPerRow;
	color_space fSpace;
	_cairo_surface* fSurface;

	std::vector<uint64> fChanged;
	int32 fWordsPerRow;
	uint64 fStamp;
	static const int kSettledTexts = 8;
	SettledText fSettled[kSettledTexts];
	int fNextSettled;
	Take fTake;
};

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

// Tests turn the AVX2 forms of the pixel loops off to check the SSE2 ones on
// a processor that has both; not for use while other threads draw.
void set_wide_vectors_allowed(bool allowed);

}  // namespace BPrivate
