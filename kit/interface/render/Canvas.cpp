#include "Canvas.h"

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelKernels.h"

namespace BPrivate {

namespace {

bool sHeldWritesAllowed = true;

// Whether an unscaled copy of the source's pixels (destination box plus
// the offset) into the canvas can be done by hand: an opaque source of the
// canvas's format or 5-6-5 into 32 bits, wholly inside the source.
bool can_copy_by_hand(const Canvas& canvas, int32 dx0, int32 dy0, int32 dx1, int32 dy1,
	const Canvas& source, int32 offsetX, int32 offsetY)
{
	color_space from = source.Space();
	color_space to = canvas.Space();
	bool convert = from == B_RGB16 && to == B_RGB32;
	bool same = from == to && (from == B_RGB16 || from == B_RGB32);
	if ((!convert && !same) || &source == &canvas)
		return false;
	return dx0 + offsetX >= 0 && dy0 + offsetY >= 0 && dx1 + offsetX < source.Width()
		   && dy1 + offsetY < source.Height();
}

// The pixels of one row that a copy takes, and where they go.
struct RowCopy {
	const uint8* source;
	color_space from;
	uint8* destination;
	color_space to;
	// Destination x = source x - offsetX.
	int32 offsetX;
	ChangeMarker marker;
	// The destination's changed pixels so far, left to right, and whether
	// this row has any.
	int32 changedLeft;
	int32 changedRight;
	bool rowChanged;
	// Pieces compared so far and how many of them differed: when nearly all
	// do (the bitmap drawn anew), comparing only costs, and the rest of the
	// copy is written without.
	int32 compared;
	int32 differed;
};

// Copies the source pixels left to right (source x) into the destination
// row, writing and marking changed only the pieces of the destination whose
// pixels differ. A bitmap marks a piece when something
// wrote it, but a text erased and drawn again a pixel higher leaves most of
// its pixels as they were; what does not change is neither written nor
// sent to the display.
#if defined(__SSE2__)
// The whole pieces of 32-bit pixels of a chunk whose piece edges fall on
// the converted ones' (the usual copy, to the same place): compared and,
// where they differ, stored, a piece at a time.
void copy_whole_pieces(RowCopy& row, const uint32* converted, int32 dx, int32 count)
{
	static_assert(kPiecePixels % 4 == 0, "a piece is whole vectors of 32-bit pixels");
	uint32* destination = reinterpret_cast<uint32*>(row.destination) + dx;
	for (int32 piece = 0; piece < count;
		 piece++, converted += kPiecePixels, destination += kPiecePixels) {
		const __m128i* from = reinterpret_cast<const __m128i*>(converted);
		__m128i* to = reinterpret_cast<__m128i*>(destination);
		const int kVectors = kPiecePixels / 4;
		__m128i any = _mm_setzero_si128();
		for (int v = 0; v < kVectors; v++)
			any = _mm_or_si128(any,
				_mm_xor_si128(_mm_loadu_si128(from + v), _mm_loadu_si128(to + v)));
		row.compared++;
		if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xffff)
			continue;
		row.differed++;
		for (int v = 0; v < kVectors; v++)
			_mm_storeu_si128(to + v, _mm_loadu_si128(from + v));
		int32 x = dx + piece * kPiecePixels;
		row.marker.Run(x + row.offsetX, kPiecePixels);
		row.changedLeft = std::min(row.changedLeft, x);
		row.changedRight = std::max(row.changedRight, x + kPiecePixels - 1);
		row.rowChanged = true;
	}
}
#endif

// One piece, or the part of it inside the chunk, compared and copied.
void copy_piece(RowCopy& row, const uint8* converted, int32 dx, int32 pieceEnd, int32 toBytes)
{
	size_t bytes = size_t(pieceEnd - dx + 1) * toBytes;
	uint8* to = row.destination + size_t(dx) * toBytes;
	row.compared++;
	if (memcmp(converted, to, bytes) == 0)
		return;
	row.differed++;
	memcpy(to, converted, bytes);
	row.marker.Run(dx + row.offsetX, pieceEnd - dx + 1);
	row.changedLeft = std::min(row.changedLeft, dx);
	row.changedRight = std::max(row.changedRight, pieceEnd);
	row.rowChanged = true;
}

// A copy of all of it (the first, or one after other writes): most of it
// changes, and comparing would only read the destination for nothing.
void copy_all(RowCopy& row, int32 left, int32 right)
{
	int32 fromBytes = row.from == B_RGB16 ? 2 : 4;
	int32 toBytes = row.to == B_RGB16 ? 2 : 4;
	copy_row(row.source + size_t(left) * fromBytes, row.from,
		row.destination + size_t(left - row.offsetX) * toBytes, row.to, right - left + 1);
	row.marker.Run(left, right - left + 1);
	row.changedLeft = std::min(row.changedLeft, left - row.offsetX);
	row.changedRight = std::max(row.changedRight, right - row.offsetX);
	row.rowChanged = true;
}

void copy_changed(RowCopy& row, int32 left, int32 right)
{
	const int32 kChunk = 256;
	alignas(16) uint32 converted[kChunk];
	int32 fromBytes = row.from == B_RGB16 ? 2 : 4;
	int32 toBytes = row.to == B_RGB16 ? 2 : 4;
	uint8* convertedBytes = reinterpret_cast<uint8*>(converted);
	for (int32 start = left; start <= right; start += kChunk) {
		int32 end = std::min(right, start + kChunk - 1);
		copy_row(row.source + size_t(start) * fromBytes, row.from, convertedBytes, row.to,
			end - start + 1);
		// Destination pieces, cut to the chunk.
		int32 dStart = start - row.offsetX, dEnd = end - row.offsetX;
		int32 dx = dStart;
#if defined(__SSE2__)
		if (toBytes == 4) {
			// Up to the first piece edge, then whole pieces.
			if ((dx & (kPiecePixels - 1)) != 0) {
				int32 pieceEnd = std::min(dEnd, dx | (kPiecePixels - 1));
				copy_piece(row, convertedBytes, dx, pieceEnd, 4);
				dx = pieceEnd + 1;
			}
			int32 whole = (dEnd - dx + 1) / kPiecePixels;
			if (whole > 0) {
				copy_whole_pieces(row, converted + (dx - dStart), dx, whole);
				dx += whole * kPiecePixels;
			}
		}
#endif
		for (; dx <= dEnd; dx = (dx | (kPiecePixels - 1)) + 1) {
			int32 pieceEnd = std::min(dEnd, dx | (kPiecePixels - 1));
			copy_piece(row, convertedBytes + size_t(dx - dStart) * toBytes, dx, pieceEnd, toBytes);
		}
	}
}

// An unscaled copy of an opaque source into a canvas of 32-bit pixels or of
// its own format, done by hand; false when Cairo has to do it (scaling,
// alpha, a source rectangle reaching outside the source). When the last
// copy out of the source went to the same place in this canvas and nothing
// has written this canvas since, only the pieces of rows the source changed
// meanwhile are copied: a ticker's frame changes a part of its bitmap, and
// every byte written into a window's shared buffer is one the display
// server's side has to give up. The destination's change bits get the
// pieces that changed, not their box: a present of the window sends what
// they cover.
bool copy_opaque(Canvas& canvas, int32 dx0, int32 dy0, int32 dx1, int32 dy1, Canvas& source,
	int32 offsetX, int32 offsetY, BRect* writtenBox)
{
	if (!can_copy_by_hand(canvas, dx0, dy0, dx1, dy1, source, offsetX, offsetY))
		return false;
	ChangeTracker& changes = source.Changes();
	ChangeTracker::Take& take = changes.LastTake();
	bool partial = take.into == &canvas && take.stamp == canvas.Changes().Stamp() && take.dx0 == dx0
				   && take.dy0 == dy0 && take.dx1 == dx1 && take.dy1 == dy1
				   && take.offsetX == offsetX && take.offsetY == offsetY;
	source.BeginDirect();
	canvas.BeginDirect();
	int32 sx0 = dx0 + offsetX, sx1 = dx1 + offsetX;
	ChangeTracker& written = canvas.Changes();
	RowCopy row{static_cast<const uint8*>(source.Bits())
					+ size_t(dy0 + offsetY) * source.BytesPerRow(),
		source.Space(), static_cast<uint8*>(canvas.Bits()) + size_t(dy0) * canvas.BytesPerRow(),
		canvas.Space(), offsetX, ChangeMarker{nullptr, 0}, dx1 + 1, dx0 - 1, false, 0, 0};
	int32 wy0 = -1, wy1 = -1;
	for (int32 y = dy0; y <= dy1; y++) {
		row.marker = written.Marker(y, -offsetX);
		row.rowChanged = false;
		auto copy = [&](int32 left, int32 right) { copy_changed(row, left, right); };
		bool compare = row.compared < 256 || row.differed * 10 < row.compared * 9;
		if (partial && compare)
			changes.ForChangedRuns(y + offsetY, sx0, sx1, copy);
		else if (partial)
			changes.ForChangedRuns(y + offsetY, sx0, sx1,
				[&](int32 left, int32 right) { copy_all(row, left, right); });
		else
			copy_all(row, sx0, sx1);
		if (row.rowChanged) {
			if (wy0 < 0)
				wy0 = y;
			wy1 = y;
		}
		changes.Taken(y + offsetY, sx0, sx1);
		row.source += source.BytesPerRow();
		row.destination += canvas.BytesPerRow();
	}
	canvas.EndDirect();
	*writtenBox = BRect();
	if (wy0 >= 0) {
		written.Wrote(row.changedLeft, wy0, row.changedRight, wy1);
		*writtenBox = BRect(row.changedLeft, wy0, row.changedRight, wy1);
	}
	take = ChangeTracker::Take{&canvas, canvas.Changes().Stamp(), dx0, dy0, dx1, dy1, offsetX,
		offsetY};
	return true;
}

cairo_format_t format_for(color_space space)
{
	switch (space) {
		case B_RGB16:
			return CAIRO_FORMAT_RGB16_565;
		case B_RGBA32:
			return CAIRO_FORMAT_ARGB32;
		default:
			return CAIRO_FORMAT_RGB24;
	}
}

// Whole pixels of a rectangle (edges inside it), cut to the clip; false when
// nothing is left.
bool pixel_rect(BRect rect, BRect clip, int32* x0, int32* y0, int32* x1, int32* y1)
{
	*x0 = std::max(int32(std::floor(rect.left)), int32(clip.left));
	*y0 = std::max(int32(std::floor(rect.top)), int32(clip.top));
	*x1 = std::min(int32(std::floor(rect.right)), int32(clip.right));
	*y1 = std::min(int32(std::floor(rect.bottom)), int32(clip.bottom));
	return *x0 <= *x1 && *y0 <= *y1;
}

cairo_t* begin_cairo(Canvas& canvas, BRect clip)
{
	canvas.CompleteWrites();
	// Whatever Cairo draws stays inside the clip.
	canvas.Changes().Changed(int32(clip.left), int32(clip.top), int32(clip.right),
		int32(clip.bottom));
	cairo_t* cr = cairo_create(canvas.Surface());
	cairo_rectangle(cr, clip.left, clip.top, clip.Width() + 1, clip.Height() + 1);
	cairo_clip(cr);
	return cr;
}

void set_color(cairo_t* cr, rgb_color color, drawing_mode mode)
{
	double alpha = mode == B_OP_ALPHA ? color.alpha / 255.0 : 1.0;
	cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, alpha);
}

}  // namespace

Canvas::Canvas()
	: fBits(nullptr), fWidth(0), fHeight(0), fBytesPerRow(0), fSpace(B_RGB32), fSurface(nullptr),
	  fHolding(false), fHeldValue(0)
{
}

Canvas::~Canvas()
{
	_Release();
}

void Canvas::SetBuffer(void* bits, int32 width, int32 height, int32 bytesPerRow, color_space space)
{
	_Release();
	// The old bits may be gone already; the new ones are drawn afresh.
	fHolding = false;
	fBits = bits;
	fWidth = width;
	fHeight = height;
	fBytesPerRow = bytesPerRow;
	fSpace = space;
	fChanges.Reset(width, height);
}

void Canvas::MoveBits(void* bits)
{
	if (bits == fBits)
		return;
	_Release();
	fBits = bits;
}

void Canvas::_Release()
{
	if (fSurface != nullptr) {
		cairo_surface_finish(fSurface);
		cairo_surface_destroy(fSurface);
		fSurface = nullptr;
	}
}

cairo_surface_t* Canvas::Surface()
{
	CompleteWrites();
	if (fSurface == nullptr) {
		fSurface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(fBits),
			format_for(fSpace), fWidth, fHeight, fBytesPerRow);
	}
	return fSurface;
}

void Canvas::BeginDirect()
{
	if (fSurface != nullptr)
		cairo_surface_flush(fSurface);
}

void Canvas::EndDirect()
{
	if (fSurface != nullptr)
		cairo_surface_mark_dirty(fSurface);
}

void Canvas::TakeChanges(BRect within, ChangeList* list)
{
	CompleteWrites();
	int32 x0, y0, x1, y1;
	if (pixel_rect(within, Rect(), &x0, &y0, &x1, &y1))
		fChanges.TakeChanges(x0, y0, x1, y1, list);
}

uint32 Canvas::Pack(rgb_color color) const
{
	if (fSpace == B_RGB16)
		return ((color.red >> 3) << 11) | ((color.green >> 2) << 5) | (color.blue >> 3);
	uint32 alpha = fSpace == B_RGBA32 ? color.alpha : 0;
	if (fSpace == B_RGBA32 && alpha != 255) {
		// Cairo keeps ARGB32 premultiplied.
		return (alpha << 24) | (((color.red * alpha + 127) / 255) << 16)
			   | (((color.green * alpha + 127) / 255) << 8) | ((color.blue * alpha + 127) / 255);
	}
	return (alpha << 24) | (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
}

void canvas_fill_rect(Canvas& canvas, BRect clip, BRect rect, rgb_color color)
{
	canvas.CompleteWrites();
	int32 x0, y0, x1, y1;
	clip = clip & canvas.Rect();
	if (!clip.IsValid() || !pixel_rect(rect, clip, &x0, &y0, &x1, &y1))
		return;
	uint32 pixel = canvas.Pack(color);
	canvas.Changes().Changed(x0, y0, x1, y1);
	canvas.BeginDirect();
	uint8* row = static_cast<uint8*>(canvas.Bits()) + size_t(y0) * canvas.BytesPerRow();
	bool sixteen = canvas.Space() == B_RGB16;
	for (int32 y = y0; y <= y1; y++, row += canvas.BytesPerRow())
		fill_row(row, sixteen, x0, x1, pixel);
	canvas.EndDirect();
}

void canvas_draw_shape(Canvas& canvas, BRect clip, const ShapeDrawing& drawing, rgb_color color,
	drawing_mode mode)
{
	clip = clip & canvas.Rect();
	if (!clip.IsValid())
		return;
	const BRect& r = drawing.rect;
	float pen = std::max(1.0f, drawing.penSize);
	if (drawing.shape == Shape::Rect
		&& (mode == B_OP_COPY || color.alpha == 255 || mode != B_OP_ALPHA)) {
		if (!drawing.stroke) {
			canvas_fill_rect(canvas, clip, r, color);
			return;
		}
		// A pen of n pixels covers n rows and columns inside the rectangle.
		float inset = std::round(pen) - 1;
		canvas_fill_rect(canvas, clip, BRect(r.left, r.top, r.right, r.top + inset), color);
		canvas_fill_rect(canvas, clip, BRect(r.left, r.bottom - inset, r.right, r.bottom), color);
		canvas_fill_rect(canvas, clip, BRect(r.left, r.top, r.left + inset, r.bottom), color);
		canvas_fill_rect(canvas, clip, BRect(r.right - inset, r.top, r.right, r.bottom), color);
		return;
	}

	cairo_t* cr = begin_cairo(canvas, clip);
	set_color(cr, color, mode);
	double x = r.left, y = r.top, w = r.Width() + 1, h = r.Height() + 1;
	if (drawing.stroke) {
		// Strokes run through the middle of the outermost pixels.
		x += pen / 2.0;
		y += pen / 2.0;
		w -= pen;
		h -= pen;
		cairo_set_line_width(cr, pen);
	}
	if (drawing.shape == Shape::Rect)
		cairo_rectangle(cr, x, y, w, h);
	else if (w > 0 && h > 0) {
		cairo_save(cr);
		cairo_translate(cr, x + w / 2, y + h / 2);
		cairo_scale(cr, w / 2, h / 2);
		cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
		cairo_restore(cr);
	}
	if (drawing.stroke)
		cairo_stroke(cr);
	else
		cairo_fill(cr);
	cairo_destroy(cr);
}

void canvas_stroke_line(Canvas& canvas, BRect clip, BPoint start, BPoint end, float penSize,
	rgb_color color, drawing_mode mode)
{
	clip = clip & canvas.Rect();
	if (!clip.IsValid())
		return;
	float pen = std::max(1.0f, std::round(penSize));
	if ((start.x == end.x || start.y == end.y) && mode != B_OP_ALPHA) {
		// Straight lines cover whole pixels: the pen widens them down and right.
		BRect rect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
			std::max(start.y, end.y));
		if (start.y == end.y)
			rect.bottom += pen - 1;
		else
			rect.right += pen - 1;
		canvas_fill_rect(canvas, clip, rect, color);
		return;
	}
	cairo_t* cr = begin_cairo(canvas, clip);
	set_color(cr, color, mode);
	cairo_set_line_width(cr, pen);
	cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
	cairo_move_to(cr, start.x + 0.5, start.y + 0.5);
	cairo_line_to(cr, end.x + 0.5, end.y + 0.5);
	cairo_stroke(cr);
	cairo_destroy(cr);
}

BRect canvas_draw_canvas(Canvas& canvas, BRect clip, Canvas& source, BRect sourceRect,
	BRect destination, drawing_mode mode)
{
	canvas.CompleteWrites();
	source.CompleteWrites();
	clip = clip & canvas.Rect();
	int32 dx0, dy0, dx1, dy1;
	if (!clip.IsValid() || !pixel_rect(destination, clip, &dx0, &dy0, &dx1, &dy1))
		return BRect();
	if (!source.IsValid())
		return BRect();
	double sx = std::floor(sourceRect.left), sy = std::floor(sourceRect.top);
	double sw = std::floor(sourceRect.right) - sx + 1, sh = std::floor(sourceRect.bottom) - sy + 1;
	double dx = std::floor(destination.left), dy = std::floor(destination.top);
	double dw = std::floor(destination.right) - dx + 1,
		   dh = std::floor(destination.bottom) - dy + 1;
	if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
		return BRect();
	BRect written;
	if (sw == dw && sh == dh
		&& copy_opaque(canvas, dx0, dy0, dx1, dy1, source, int32(sx - dx), int32(sy - dy),
			&written)) {
		return written;
	}

	canvas.Changes().Changed(dx0, dy0, dx1, dy1);
	cairo_t* cr = cairo_create(canvas.Surface());
	cairo_rectangle(cr, dx0, dy0, dx1 - dx0 + 1, dy1 - dy0 + 1);
	cairo_clip(cr);
	cairo_set_operator(cr, mode == B_OP_COPY ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
	cairo_translate(cr, dx, dy);
	if (sw != dw || sh != dh)
		cairo_scale(cr, dw / sw, dh / sh);
	cairo_set_source_surface(cr, source.Surface(), -sx, -sy);
	cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
	cairo_paint(cr);
	cairo_destroy(cr);
	return BRect(dx0, dy0, dx1, dy1);
}

CanvasBits Canvas::_Pixels()
{
	return CanvasBits{static_cast<uint8*>(fBits), fBytesPerRow, fSpace == B_RGB16, &fChanges};
}

CoverageRows Canvas::_Rows(const CoverageBox& box)
{
	CoverageRows rows;
	rows.coverage = box.coverage;
	rows.stride = box.stride;
	rows.sixteen = fSpace == B_RGB16;
	rows.bytesPerRow = fBytesPerRow;
	rows.pixels = static_cast<uint8*>(fBits) + size_t(box.y0) * fBytesPerRow
				  + size_t(box.x0) * (rows.sixteen ? 2 : 4);
	rows.width = box.width;
	rows.height = box.height;
	rows.changes = &fChanges;
	rows.x0 = box.x0;
	rows.y0 = box.y0;
	return rows;
}

void Canvas::_Wrote(const CoverageBox& box)
{
	fChanges.Wrote(box.x0, box.y0, box.x0 + box.width - 1, box.y0 + box.height - 1);
}

bool Canvas::_MeetsHeld(const CoverageBox& box) const
{
	return fHolding && box.x0 < fHeld.x0 + fHeld.width && fHeld.x0 < box.x0 + box.width
		   && box.y0 < fHeld.y0 + fHeld.height && fHeld.y0 < box.y0 + box.height;
}

// A write in copy mode over the held erase: both in one pass.
void Canvas::_JoinHeld(const CoverageBox& box, const CoverageColors& colors)
{
	fHolding = false;
	_Wrote(box);
	BeginDirect();
	fill_then_write_coverage(_Pixels(), fHeld, fHeldValue, box, colors);
	EndDirect();
}

// Keeps a write of one colour in copy mode for the write that follows. Its
// box counts as written from now on, so that what is known of the pixels
// (a text settled there) is forgotten as the write itself would have it.
bool Canvas::_Hold(const CoverageBox& box, const CoverageColors& colors)
{
	if (!sHeldWritesAllowed || colors.table == nullptr || colors.table[1] != colors.table[255])
		return false;
	CompleteWrites();
	fHeldCoverage.resize(size_t(box.width) * box.height);
	for (int32 y = 0; y < box.height; y++) {
		memcpy(fHeldCoverage.data() + size_t(y) * box.width, box.coverage + size_t(y) * box.stride,
			size_t(box.width));
	}
	fHeld = box;
	fHeld.coverage = fHeldCoverage.data();
	fHeld.stride = box.width;
	fHeldValue = colors.table[255];
	fHolding = true;
	_Wrote(box);
	return true;
}

void Canvas::_WriteHeld()
{
	fHolding = false;
	BeginDirect();
	fill_coverage(_Rows(fHeld), fHeldValue);
	EndDirect();
}

void set_held_writes_allowed(bool allowed)
{
	sHeldWritesAllowed = allowed;
}

void canvas_write_coverage(Canvas& canvas, int32 x0, int32 y0, int32 width, int32 height,
	const uint8* coverage, int32 stride, const CoverageColors& colors)
{
	CoverageBox box{coverage, stride, x0, y0, width, height};
	if (canvas._MeetsHeld(box)) {
		if (colors.table != nullptr) {
			canvas._JoinHeld(box, colors);
			return;
		}
		// A blend reads the pixels the held write is to set.
		canvas.CompleteWrites();
	}
	// A write elsewhere does not meet the held one, so the two may go in
	// either order: the held erase waits on for its headline's new drawing
	// past the info texts drawn in between. Another erase takes its place.
	if (canvas._Hold(box, colors))
		return;
	canvas._Wrote(box);
	canvas.BeginDirect();
	write_coverage(canvas._Rows(box), colors);
	canvas.EndDirect();
}

void canvas_write_colours(Canvas& canvas, int32 x0, int32 y0, int32 width, int32 height,
	const uint32* colours, int32 stride, const CoverageColors& colors)
{
	// The held erase goes first where the colours meet it: they may cover
	// its pixels, and a blend reads them.
	CoverageBox box{nullptr, 0, x0, y0, width, height};
	if (canvas._MeetsHeld(box))
		canvas.CompleteWrites();
	canvas._Wrote(box);
	ColourRows rows;
	rows.colours = colours;
	rows.stride = stride;
	rows.sixteen = canvas.fSpace == B_RGB16;
	rows.alpha = canvas.fSpace == B_RGBA32;
	rows.bytesPerRow = canvas.fBytesPerRow;
	rows.pixels = static_cast<uint8*>(canvas.fBits) + size_t(y0) * canvas.fBytesPerRow
				  + size_t(x0) * (rows.sixteen ? 2 : 4);
	rows.width = width;
	rows.height = height;
	rows.changes = &canvas.fChanges;
	rows.x0 = x0;
	rows.y0 = y0;
	canvas.BeginDirect();
	write_colours(rows, colors);
	canvas.EndDirect();
}

}  // namespace BPrivate
