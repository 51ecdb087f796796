#include "TextRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CairoGlyphs.h"
#include "GlyphCache.h"
#include "PixelKernels.h"
#include "ScaledFonts.h"
#include "TextShaper.h"
#include "UTF8.h"

namespace BPrivate {

// The glyphs of a placed string that can show in the canvas, first to last
// (excluded), and the origins, relative to the string's, of the nearest
// glyphs left out on either side.
struct GlyphRange {
	size_t first;
	size_t last;
	double coverLeft;
	double coverRight;
};

// Glyphs 0 to last (excluded) of a run for a scratch, each in its font:
// all of them count for the scratch's box, those from first on are drawn;
// with their pictures when every glyph of the string has one.
struct ScratchRun {
	const cairo_glyph_t* glyphs;
	cairo_scaled_font_t* const* fonts;
	const CachedGlyph* const* pictures;
	size_t first;
	size_t last;
};

namespace {

// A scratch of the calling thread: an A8 surface for coverage, an ARGB32
// one for colour glyphs, kept zeroed outside of a Draw call, grown as
// needed.
struct Scratch {
	explicit Scratch(cairo_format_t scratchFormat) : format(scratchFormat) {}

	cairo_format_t format;
	cairo_surface_t* surface = nullptr;
	cairo_t* cr = nullptr;
	int32 width = 0;
	int32 height = 0;

	~Scratch() { _Release(); }

	bool Ensure(int32 w, int32 h)
	{
		if (surface != nullptr && w <= width && h <= height)
			return true;
		_Release();
		width = std::max(w, std::max(width, 256));
		height = std::max(h, std::max(height, 64));
		surface = cairo_image_surface_create(format, width, height);
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
			_Release();
			return false;
		}
		cr = cairo_create(surface);
		return true;
	}

	void _Release()
	{
		if (cr != nullptr)
			cairo_destroy(cr);
		if (surface != nullptr)
			cairo_surface_destroy(surface);
		cr = nullptr;
		surface = nullptr;
		width = height = 0;
	}
};

thread_local Scratch tScratch(CAIRO_FORMAT_A8);
thread_local Scratch tColourScratch(CAIRO_FORMAT_ARGB32);

// A string's glyphs cut in two for the scratches: the others and the
// colour glyphs, each with the fonts and the pictures that go with them.
struct GlyphSplit {
	std::vector<cairo_glyph_t> glyphs;
	std::vector<cairo_scaled_font_t*> fonts;
	std::vector<const CachedGlyph*> pictures;
	size_t first = 0;

	void Clear()
	{
		glyphs.clear();
		fonts.clear();
		pictures.clear();
		first = 0;
	}
};
thread_local GlyphSplit tInk;
thread_local GlyphSplit tColour;

thread_local std::vector<cairo_glyph_t> tPlaced;
thread_local std::vector<int32> tOffsets;
thread_local std::string tSanitized;

thread_local std::vector<cairo_scaled_font_t*> tPlacedFonts;

// Places the shaped glyphs with the first at where, and finds those of them
// that can show: whose origins lie within left to right of where (pixels).
GlyphRange place_shaped(const ShapedText& shaped, BPoint where, double left, double right,
	std::vector<cairo_glyph_t>* placed)
{
	size_t count = shaped.indices.size();
	GlyphRange range = {count, count, -HUGE_VAL, shaped.complete ? HUGE_VAL : shaped.pen};
	double x = where.x, pen = 0;
	placed->resize(count);
	for (size_t i = 0; i < count; i++) {
		(*placed)[i].index = shaped.indices[i];
		(*placed)[i].x = x + shaped.xOffsets[i];
		(*placed)[i].y = where.y + shaped.yOffsets[i];
		if (range.first == count && pen >= left)
			range.first = i;
		else if (range.first == count)
			range.coverLeft = pen;
		if (range.last == count && pen > right) {
			range.last = i;
			range.coverRight = pen;
		}
		x += shaped.xAdvances[i];
		pen += shaped.xAdvances[i];
	}
	range.first = std::min(range.first, range.last);
	return range;
}

// Where Cairo puts a glyph: its position rounded half up.
inline int32 glyph_pixel(double position)
{
	return int32(std::floor(position + 0.5));
}

// Adds a glyph's picture into the coverage (w x h) with the picture's
// left-top at left, top, cut to the coverage.
void add_glyph(uint8* coverage, int32 stride, int32 w, int32 h, int32 left, int32 top,
	const CachedGlyph& glyph)
{
	if (glyph.width <= 0)
		return;
	left += glyph.left;
	top += glyph.top;
	int32 gx0 = std::max(0, -left), gy0 = std::max(0, -top);
	int32 gx1 = std::min(glyph.width, w - left), gy1 = std::min(glyph.height, h - top);
	if (gx0 >= gx1 || gy0 >= gy1)
		return;
	// Whole blocks when the padding stays inside the coverage's row; the
	// padding adds nothing.
	bool blocks = gx0 == 0 && gx1 == glyph.width && left + glyph.stride <= stride;
	add_coverage(coverage + size_t(top + gy0) * stride + left + gx0, stride,
		glyph.coverage.data() + size_t(gy0) * glyph.stride + gx0, glyph.stride,
		blocks ? glyph.stride : gx1 - gx0, gy1 - gy0);
}

// Paints a colour glyph's picture over the colours (w x h, rows stride
// pixels apart) with the picture's left-top at left, top, cut to them.
void paint_glyph(uint32* colours, int32 stride, int32 w, int32 h, int32 left, int32 top,
	const CachedGlyph& glyph)
{
	left += glyph.left;
	top += glyph.top;
	int32 gx0 = std::max(0, -left), gy0 = std::max(0, -top);
	int32 gx1 = std::min(glyph.width, w - left), gy1 = std::min(glyph.height, h - top);
	if (gx0 >= gx1 || gy0 >= gy1)
		return;
	paint_colours(colours + size_t(top + gy0) * stride + left + gx0, stride,
		glyph.colours.data() + size_t(gy0) * glyph.stride + gx0, glyph.stride, gx1 - gx0,
		gy1 - gy0);
}

// The pictures of the string's glyphs, all looked up before any is used;
// nullptr when one has no picture and Cairo must draw the string.
const CachedGlyph* const* glyph_pictures(ShapedText* shaped)
{
	size_t count = shaped->indices.size();
	glyph_store_make_room(count);
	if (!shaped->picturesKept || shaped->picturesGeneration != glyph_store_generation()
		|| shaped->pictures.size() != count) {
		shaped->picturesKept = false;
		shaped->pictures.resize(count);
		shaped->allPictured = true;
		for (size_t i = 0; i < count; i++) {
			const CachedGlyph* glyph = find_glyph(shaped->fonts[i], shaped->indices[i]);
			if (glyph == nullptr)
				return nullptr;
			shaped->pictures[i] = glyph;
			shaped->allPictured = shaped->allPictured && glyph->pictured;
		}
		shaped->picturesGeneration = glyph_store_generation();
		shaped->picturesKept = true;
	}
	return shaped->allPictured ? shaped->pictures.data() : nullptr;
}

// Origins this far out are drawn glyph by glyph: the arithmetic there could
// move a glyph across a rounding tie.
const double kMaskedReach = 1 << 20;

// Glyph positions whose fraction is this close to a half pixel may round
// either way depending on where the arithmetic is done; they are drawn the
// way Cairo does it, without a mask.
const double kTieMargin = 1e-6;

inline bool clear_of_tie(double position)
{
	double fraction = position - std::floor(position);
	return std::fabs(fraction - 0.5) > kTieMargin;
}

// The whole pixel of each glyph of the range relative to the pixel of the
// string's origin, into offsets; false when one of them lies on a rounding
// tie.
bool pixel_offsets(const std::vector<cairo_glyph_t>& placed, BPoint where, const GlyphRange& range,
	std::vector<int32>* offsets)
{
	offsets->resize((range.last - range.first) * 2);
	int32 x0 = glyph_pixel(where.x), y0 = glyph_pixel(where.y);
	for (size_t i = range.first; i < range.last; i++) {
		if (!clear_of_tie(placed[i].x) || !clear_of_tie(placed[i].y))
			return false;
		(*offsets)[2 * (i - range.first)] = glyph_pixel(placed[i].x) - x0;
		(*offsets)[2 * (i - range.first) + 1] = glyph_pixel(placed[i].y) - y0;
	}
	return true;
}

// A box of pixels grown to hold others.
struct PixelBox {
	bool any = false;
	int32 left = 0;
	int32 top = 0;
	int32 right = 0;
	int32 bottom = 0;

	void Add(int32 x, int32 y, int32 width, int32 height)
	{
		if (!any) {
			*this = PixelBox{true, x, y, x + width, y + height};
			return;
		}
		left = std::min(left, x);
		top = std::min(top, y);
		right = std::max(right, x + width);
		bottom = std::max(bottom, y + height);
	}
};

// Adds the pictures of the range's glyphs up into the string's mask, at the
// offsets given: the coverage of the others, the colours of the colour
// glyphs painted one over the other; false when a glyph has no picture or
// the mask would be too large to keep.
bool build_mask(ShapedText* shaped, const std::vector<int32>& offsets, const GlyphRange& range)
{
	const CachedGlyph* const* all = glyph_pictures(shaped);
	if (all == nullptr)
		return false;
	const CachedGlyph* const* pictures = all + range.first;
	size_t count = range.last - range.first;
	PixelBox ink, colour;
	for (size_t i = 0; i < count; i++) {
		const CachedGlyph& glyph = *pictures[i];
		if (glyph.width <= 0)
			continue;
		(glyph.colour ? colour : ink)
			.Add(offsets[2 * i] + glyph.left, offsets[2 * i + 1] + glyph.top, glyph.width,
				glyph.height);
	}
	int32 stride = ((ink.right - ink.left) + 15) & ~15;
	size_t colourPixels = size_t(colour.right - colour.left) * size_t(colour.bottom - colour.top);
	TextMask* kept =
		new_mask(shaped, size_t(stride) * size_t(ink.bottom - ink.top), count, colourPixels);
	if (kept == nullptr)
		return false;
	TextMask& mask = *kept;
	std::copy(offsets.begin(), offsets.end(), mask.offsets.begin());
	mask.first = range.first;
	mask.last = range.last;
	mask.left = ink.left;
	mask.top = ink.top;
	mask.width = ink.right - ink.left;
	mask.height = ink.bottom - ink.top;
	mask.stride = stride;
	mask.colourLeft = colour.left;
	mask.colourTop = colour.top;
	mask.colourWidth = colour.right - colour.left;
	mask.colourHeight = colour.bottom - colour.top;
	for (size_t i = 0; i < count; i++) {
		const CachedGlyph& glyph = *pictures[i];
		if (glyph.colour) {
			paint_glyph(mask.colours.data(), mask.colourWidth, mask.colourWidth, mask.colourHeight,
				offsets[2 * i] - colour.left, offsets[2 * i + 1] - colour.top, glyph);
		} else {
			add_glyph(mask.coverage.data(), mask.stride, mask.width, mask.height,
				offsets[2 * i] - ink.left, offsets[2 * i + 1] - ink.top, glyph);
		}
	}
	mask.valid = true;
	return true;
}

// Whether the mask holds every glyph that can show when the string's origin
// has the canvas within left to right of it (pixels, the ink reach added).
bool mask_serves(const TextMask& mask, double left, double right)
{
	return (mask.first == 0 || mask.coverLeft < left)
		   && (mask.coverRight == HUGE_VAL || right < mask.coverRight);
}

// Where the scratch lies in the canvas for a run of placed glyphs: their ink
// box in whole canvas pixels (the glyphs before the first that can show
// count, where Cairo rounds positions) with a margin for the rounding of
// glyph positions, cut to the clip; and how far from its left-top their ink
// may reach uncut. Cairo's extents leave out what it adds to a face it
// emboldens itself, up to an em over 24 on every side, and it drops a clip
// that holds the glyphs' boxes: past a side the clip has cut, a glyph may
// ink the scratch beyond w x h, which must be cleared as well.
struct ScratchBox {
	int32 x0;
	int32 y0;
	int32 w;
	int32 h;
	int32 inkWidth;
	int32 inkHeight;
};

bool scratch_box(const cairo_glyph_t* glyphs, cairo_scaled_font_t* const* fonts, size_t last,
	double size, BRect clip, ScratchBox* box)
{
	double left, top, right, bottom;
	if (!ink_box(glyphs, fonts, 0, last, &left, &top, &right, &bottom))
		return false;
	int32 margin = 2 + int32(std::ceil(size / 24));
	box->x0 = std::max(int32(std::floor(left)) - margin, int32(clip.left));
	box->y0 = std::max(int32(std::floor(top)) - margin, int32(clip.top));
	int32 x1 = std::min(int32(std::ceil(right)) + margin, int32(clip.right));
	int32 y1 = std::min(int32(std::ceil(bottom)) + margin, int32(clip.bottom));
	if (box->x0 > x1 || box->y0 > y1)
		return false;
	box->w = x1 - box->x0 + 1;
	box->h = y1 - box->y0 + 1;
	box->inkWidth = int32(std::ceil(right)) + 2 * margin - box->x0 + 1;
	box->inkHeight = int32(std::ceil(bottom)) + 2 * margin - box->y0 + 1;
	return true;
}

// Cairo draws the run's glyphs into the scratch with op (ADD for coverage,
// OVER for colour glyphs, which Cairo paints in their own colours whatever
// the source), cut to the box.
void cairo_scratch_glyphs(Scratch& scratch, const ScratchBox& box, const ScratchRun& run,
	cairo_operator_t op)
{
	cairo_surface_mark_dirty_rectangle(scratch.surface, 0, 0, box.w, box.h);
	cairo_t* cr = scratch.cr;
	cairo_save(cr);
	cairo_rectangle(cr, 0, 0, box.w, box.h);
	cairo_clip(cr);
	cairo_translate(cr, -box.x0, -box.y0);
	cairo_set_operator(cr, op);
	cairo_set_source_rgba(cr, 0, 0, 0, 1);
	show_glyphs(cr, run.glyphs, run.fonts, run.first, run.last);
	cairo_restore(cr);
	cairo_surface_flush(scratch.surface);
}

// The scratch zeroed again where the run may have inked it, pixelBytes a
// pixel: its box, or as far as its ink reaches past a side the clip cut.
void clear_scratch(Scratch& scratch, const ScratchBox& box, size_t pixelBytes)
{
	uint8* bits = cairo_image_surface_get_data(scratch.surface);
	int32 stride = cairo_image_surface_get_stride(scratch.surface);
	int32 clearWidth = std::min(scratch.width, std::max(box.w, box.inkWidth));
	int32 clearHeight = std::min(scratch.height, std::max(box.h, box.inkHeight));
	for (int32 y = 0; y < clearHeight; y++)
		memset(bits + size_t(y) * stride, 0, size_t(clearWidth) * pixelBytes);
}

inline uint32 pack_color(rgb_color color)
{
	return (uint32(color.alpha) << 24) | (uint32(color.red) << 16) | (uint32(color.green) << 8)
		   | color.blue;
}

}  // namespace

TextRenderer::TextRenderer() : fUses(0), fNextFont(0), fNextRecent(0), fCachedGlyphs(true) {}

cairo_scaled_font_t* TextRenderer::_ScaledFont(const BFont& font)
{
	for (const KeptFont& kept : fFonts) {
		if (kept.scaled != nullptr && kept.font == font)
			return kept.scaled;
	}
	KeptFont& kept = fFonts[fNextFont];
	fNextFont = (fNextFont + 1) % kFonts;
	kept.font = font;
	kept.scaled = scaled_font_for(font);
	return kept.scaled;
}

CoverageColors TextRenderer::_Colors(color_space space, rgb_color high, rgb_color low,
	drawing_mode mode)
{
	CoverageColors colors;
	colors.table = mode == B_OP_COPY ? _Table(space, high, low) : nullptr;
	colors.high = high;
	colors.low = low;
	colors.alphaScale = mode == B_OP_ALPHA ? high.alpha : 255;
	colors.colourWeight = mode == B_OP_COPY ? colour_weight(high, low) : colors.alphaScale;
	return colors;
}

const uint32* TextRenderer::_Table(color_space space, rgb_color high, rgb_color low)
{
	Table* oldest = &fTables[0];
	for (Table& table : fTables) {
		if (table.valid && table.space == space && table.high == high && table.low == low) {
			table.lastUse = ++fUses;
			return table.entries;
		}
		if (table.lastUse < oldest->lastUse)
			oldest = &table;
	}
	Table& table = *oldest;
	make_mix_table(table.entries, space, high, low);
	table.valid = true;
	table.space = space;
	table.high = high;
	table.low = low;
	table.lastUse = ++fUses;
	return table.entries;
}

float TextRenderer::Draw(Canvas& canvas, BRect clip, BPoint where, const char* text, int32 length,
	const BFont& font, rgb_color high, rgb_color low, drawing_mode mode)
{
	// Text that is not UTF-8 is drawn with U+FFFD for each invalid sequence.
	std::string_view utf8 = text != nullptr && length > 0
								? utf8_sanitized_view(text, size_t(length), &tSanitized)
								: std::string_view();
	if (utf8.empty())
		return 0.0f;
	if (fCachedGlyphs)
		return _DrawShaped(canvas, clip, where, utf8, font, high, low, mode);

	// Cairo's own way, which the kept glyphs are measured against.
	std::vector<cairo_glyph_t>& placed = tPlaced;
	float advance = float(place_line(font, utf8, where, &placed, &tPlacedFonts) - where.x);
	clip = clip & canvas.Rect();
	if (!clip.IsValid() || placed.empty())
		return advance;
	GlyphRange all = {0, placed.size(), -HUGE_VAL, HUGE_VAL};
	_DrawScratch(canvas, clip, font_pixel_size(font), nullptr, tPlacedFonts.data(), all,
		_Colors(canvas.Space(), high, low, mode));
	return advance;
}

float TextRenderer::_DrawShaped(Canvas& canvas, BRect clip, BPoint where, std::string_view utf8,
	const BFont& font, rgb_color high, rgb_color low, drawing_mode mode)
{
	// Only glyphs whose origins lie within the ink reach of the canvas can
	// show in it: a string far longer than the canvas is wide is placed and
	// rasterized no farther than that.
	ShapedText* shaped = _Shaped(font, utf8, canvas.Width() - where.x);
	if (shaped == nullptr || shaped->indices.empty())
		return 0.0f;
	double reach = shaped->inkReach;
	double left = -where.x - reach;
	double right = canvas.Width() - where.x + reach;

	// From the first glyph's pen position (the origin) to the last one's
	// plus its advance, each glyph advanced from the one before.
	double originX = where.x;
	if (!shaped->advanceKept || shaped->advanceOrigin != originX) {
		shaped->advance = float(shaped_text_end(*shaped, originX) - originX);
		shaped->advanceOrigin = originX;
		shaped->advanceKept = true;
	}
	float advance = shaped->advance;

	clip = clip & canvas.Rect();
	if (!clip.IsValid())
		return advance;
	CoverageColors colors = _Colors(canvas.Space(), high, low, mode);

	// A string drawn again at an origin with the same fractions (a headline
	// one pixel higher, its erase) is its mask, without placing a glyph.
	const TextMask* mask = kept_mask(shaped);
	double x = where.x, y = where.y;
	if (mask != nullptr && mask->valid && std::fabs(x) < kMaskedReach && std::fabs(y) < kMaskedReach
		&& x - std::floor(x) == mask->fractionX && y - std::floor(y) == mask->fractionY
		&& mask_serves(*mask, left, right)) {
		_WriteMask(canvas, clip, glyph_pixel(x), glyph_pixel(y), *mask, colors);
		return advance;
	}

	GlyphRange range = place_shaped(*shaped, where, left, right, &tPlaced);
	if (_DrawMask(canvas, clip, shaped, range, where, colors))
		return advance;
	_DrawScratch(canvas, clip, shaped->size, shaped, shaped->fonts.data(), range, colors);
	return advance;
}

ShapedText* TextRenderer::_Shaped(const BFont& font, std::string_view utf8, double right)
{
	cairo_scaled_font_t* first = _ScaledFont(font);
	for (const RecentText& recent : fRecent) {
		if (recent.font != first || recent.length != utf8.size())
			continue;
		ShapedText* shaped = kept_shaped_text(recent.slot, recent.serial);
		if (shaped != nullptr && shaped_text_is(*shaped, first, utf8.data(), utf8.size()))
			return shape_to_reach(shaped, right) ? shaped : nullptr;
	}
	ShapedText* shaped = find_shaped_text(font, first, utf8.data(), utf8.size(), right);
	if (shaped != nullptr) {
		fRecent[fNextRecent] = RecentText{first, utf8.size(), shaped->slot, shaped->serial};
		fNextRecent = (fNextRecent + 1) % kRecent;
	}
	return shaped;
}

bool TextRenderer::_DrawMask(Canvas& canvas, BRect clip, ShapedText* shaped,
	const GlyphRange& range, BPoint where, const CoverageColors& colors)
{
	const std::vector<cairo_glyph_t>& placed = tPlaced;
	double x = where.x, y = where.y;
	if (std::fabs(x) >= kMaskedReach || std::fabs(y) >= kMaskedReach
		|| !pixel_offsets(placed, where, range, &tOffsets)) {
		return false;
	}
	TextMask* kept = kept_mask(shaped);
	if ((kept == nullptr || !kept->valid || kept->first != range.first || kept->offsets != tOffsets)
		&& !build_mask(shaped, tOffsets, range)) {
		return false;
	}
	TextMask& mask = *kept_mask(shaped);
	mask.fractionX = x - std::floor(x);
	mask.fractionY = y - std::floor(y);
	mask.coverLeft = range.coverLeft;
	mask.coverRight = range.coverRight;
	_WriteMask(canvas, clip, glyph_pixel(x), glyph_pixel(y), mask, colors);
	return true;
}

namespace {

// The part of a layer's box (left-top relative to the origin) inside the
// clip; false when none is.
bool clipped_layer(BRect clip, int32 left, int32 top, int32 width, int32 height, int32* x0,
	int32* y0, int32* x1, int32* y1)
{
	if (width <= 0)
		return false;
	*x0 = std::max(left, int32(clip.left));
	*y0 = std::max(top, int32(clip.top));
	*x1 = std::min(left + width - 1, int32(clip.right));
	*y1 = std::min(top + height - 1, int32(clip.bottom));
	return *x0 <= *x1 && *y0 <= *y1;
}

}  // namespace

void TextRenderer::_WriteMask(Canvas& canvas, BRect clip, int32 originX, int32 originY,
	const TextMask& mask, const CoverageColors& colors)
{
	int32 x0, y0, x1, y1, cx0, cy0, cx1, cy1;
	int32 left = originX + mask.left, top = originY + mask.top;
	int32 colourLeft = originX + mask.colourLeft, colourTop = originY + mask.colourTop;
	bool inked = clipped_layer(clip, left, top, mask.width, mask.height, &x0, &y0, &x1, &y1);
	bool coloured = clipped_layer(clip, colourLeft, colourTop, mask.colourWidth, mask.colourHeight,
		&cx0, &cy0, &cx1, &cy1);
	if (!inked && !coloured)
		return;
	// In copy mode the same mask written the same way where nothing has
	// touched it since changes no pixel: the info texts a ticker draws again
	// in every frame.
	ChangeTracker::SettledText settled;
	bool copyMode = colors.table != nullptr;
	if (copyMode) {
		settled.mask = &mask;
		settled.serial = mask.serial;
		settled.x = originX;
		settled.y = originY;
		settled.high = pack_color(colors.high);
		settled.low = pack_color(colors.low);
		settled.clip = clip;
		if (canvas.Changes().IsSettled(settled))
			return;
	}
	if (inked) {
		const uint8* coverage = mask.coverage.data() + size_t(y0 - top) * mask.stride + (x0 - left);
		canvas_write_coverage(canvas, x0, y0, x1 - x0 + 1, y1 - y0 + 1, coverage, mask.stride,
			colors);
	}
	// Colour glyphs over the others, in their own colours.
	if (coloured) {
		const uint32* colours =
			mask.colours.data() + size_t(cy0 - colourTop) * mask.colourWidth + (cx0 - colourLeft);
		canvas_write_colours(canvas, cx0, cy0, cx1 - cx0 + 1, cy1 - cy0 + 1, colours,
			mask.colourWidth, colors);
		if (!inked) {
			x0 = cx0;
			y0 = cy0;
			x1 = cx1;
			y1 = cy1;
		}
		x0 = std::min(x0, cx0);
		y0 = std::min(y0, cy0);
		x1 = std::max(x1, cx1);
		y1 = std::max(y1, cy1);
	}
	if (copyMode) {
		settled.x0 = x0;
		settled.y0 = y0;
		settled.x1 = x1;
		settled.y1 = y1;
		canvas.Changes().Settle(settled);
	}
}

namespace {

bool is_colour_glyph(cairo_scaled_font_t* font, unsigned long index)
{
	if (!font_has_colour(font))
		return false;
	const CachedGlyph* glyph = find_glyph(font, index);
	return glyph != nullptr && glyph->colour;
}

bool any_colour_font(cairo_scaled_font_t* const* fonts, size_t last)
{
	for (size_t i = 0; i < last; i++) {
		if ((i == 0 || fonts[i] != fonts[i - 1]) && font_has_colour(fonts[i]))
			return true;
	}
	return false;
}

}  // namespace

void TextRenderer::_DrawScratch(Canvas& canvas, BRect clip, double size, ShapedText* shaped,
	cairo_scaled_font_t* const* fonts, const GlyphRange& range, const CoverageColors& colors)
{
	if (range.first >= range.last)
		return;
	const CachedGlyph* const* pictures = shaped != nullptr ? glyph_pictures(shaped) : nullptr;
	bool colour = shaped != nullptr ? shaped->anyColour : any_colour_font(fonts, range.last);
	ScratchRun all = {tPlaced.data(), fonts, pictures, range.first, range.last};
	if (!colour) {
		_ScratchCoverage(canvas, clip, size, all, colors);
		return;
	}
	// The colour glyphs go into a scratch of their own, after the others,
	// as the mask has them.
	tInk.Clear();
	tColour.Clear();
	for (size_t i = 0; i < range.last; i++) {
		bool isColour =
			pictures != nullptr ? pictures[i]->colour : is_colour_glyph(fonts[i], tPlaced[i].index);
		GlyphSplit& split = isColour ? tColour : tInk;
		split.glyphs.push_back(tPlaced[i]);
		split.fonts.push_back(fonts[i]);
		if (pictures != nullptr)
			split.pictures.push_back(pictures[i]);
		if (i < range.first)
			split.first++;
	}
	for (GlyphSplit* split : {&tInk, &tColour}) {
		ScratchRun run = {split->glyphs.data(), split->fonts.data(),
			pictures != nullptr ? split->pictures.data() : nullptr, split->first,
			split->glyphs.size()};
		if (run.first >= run.last)
			continue;
		if (split == &tInk)
			_ScratchCoverage(canvas, clip, size, run, colors);
		else
			_ScratchColours(canvas, clip, size, run, colors);
	}
}

void TextRenderer::_ScratchCoverage(Canvas& canvas, BRect clip, double size, const ScratchRun& run,
	const CoverageColors& colors)
{
	const cairo_glyph_t* glyphs = run.glyphs;
	ScratchBox box;
	if (!scratch_box(glyphs, run.fonts, run.last, size, clip, &box))
		return;
	Scratch& scratch = tScratch;
	if (!scratch.Ensure(box.w, box.h))
		return;

	// Coverage only, added into the zeroed scratch: whole-pixel offsets keep
	// the glyph rasterisation identical wherever the same text is drawn.
	uint8* coverage = cairo_image_surface_get_data(scratch.surface);
	int32 coverageStride = cairo_image_surface_get_stride(scratch.surface);
	if (run.pictures != nullptr) {
		for (size_t i = run.first; i < run.last; i++) {
			// Rounded in scratch coordinates, as Cairo does: the subtraction
			// can itself round a position a hair below a half pixel onto it.
			add_glyph(coverage, coverageStride, box.w, box.h, glyph_pixel(glyphs[i].x - box.x0),
				glyph_pixel(glyphs[i].y - box.y0), *run.pictures[i]);
		}
	} else
		cairo_scratch_glyphs(scratch, box, run, CAIRO_OPERATOR_ADD);
	canvas_write_coverage(canvas, box.x0, box.y0, box.w, box.h, coverage, coverageStride, colors);
	clear_scratch(scratch, box, 1);
}

void TextRenderer::_ScratchColours(Canvas& canvas, BRect clip, double size, const ScratchRun& run,
	const CoverageColors& colors)
{
	const cairo_glyph_t* glyphs = run.glyphs;
	ScratchBox box;
	if (!scratch_box(glyphs, run.fonts, run.last, size, clip, &box))
		return;
	Scratch& scratch = tColourScratch;
	if (!scratch.Ensure(box.w, box.h))
		return;
	uint32* colours = reinterpret_cast<uint32*>(cairo_image_surface_get_data(scratch.surface));
	int32 stride = cairo_image_surface_get_stride(scratch.surface) / 4;
	if (run.pictures != nullptr) {
		for (size_t i = run.first; i < run.last; i++) {
			paint_glyph(colours, stride, box.w, box.h, glyph_pixel(glyphs[i].x - box.x0),
				glyph_pixel(glyphs[i].y - box.y0), *run.pictures[i]);
		}
	} else
		cairo_scratch_glyphs(scratch, box, run, CAIRO_OPERATOR_OVER);
	canvas_write_colours(canvas, box.x0, box.y0, box.w, box.h, colours, stride, colors);
	clear_scratch(scratch, box, 4);
}

}  // namespace BPrivate

// ThreadSanitizer builds: Cairo takes its scaled-font lock and its glyph-cache
// lock in both orders within one thread while it turns text into glyphs (the
// global cache lock is always taken last when two threads meet), which the
// sanitizer reports as a potential deadlock on the first string drawn. The
// report is about the library, not the kit's locking. It lives in this file
// because every program that draws text links it.
#if defined(__SANITIZE_THREAD__)
#define KIT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_THREAD_SANITIZER 1
#endif
#endif

#ifdef KIT_THREAD_SANITIZER
extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libcairo.so\n";
}
#endif
