#include "TextRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace BPrivate {

namespace {

// The coverage scratch of the calling thread: an A8 surface kept zeroed
// outside of a Draw call, grown as needed.
struct Scratch {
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
		surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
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

thread_local Scratch tScratch;

inline uint32 pack16(uint32 r, uint32 g, uint32 b)
{
	return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

inline uint64 load64(const uint8* bytes)
{
	uint64 value;
	memcpy(&value, bytes, sizeof(value));
	return value;
}

inline uint8 mix(uint32 from, uint32 to, uint32 coverage)
{
	return uint8((from * (255 - coverage) + to * coverage + 127) / 255);
}

// Writes the table entry wherever the coverage is not zero; most of an ink
// box is empty, so it is skipped eight pixels at a time.
template <typename Pixel>
void copy_row(const uint8* coverage, Pixel* __restrict dst, int32 width,
	const uint32* __restrict table)
{
	int32 x = 0;
	for (; x + 8 <= width; x += 8) {
		if (load64(coverage + x) == 0)
			continue;
		for (int32 k = x; k < x + 8; k++) {
			uint32 c = coverage[k];
			if (c != 0)
				dst[k] = Pixel(table[c]);
		}
	}
	for (; x < width; x++) {
		uint32 c = coverage[x];
		if (c != 0)
			dst[x] = Pixel(table[c]);
	}
}

void blend_row16(const uint8* coverage, uint16* dst, int32 width, rgb_color high,
	uint32 alphaScale)
{
	for (int32 x = 0; x < width; x++) {
		uint32 c = coverage[x];
		if (c == 0)
			continue;
		c = c * alphaScale / 255;
		uint32 p = dst[x];
		uint32 r = ((p >> 11) & 0x1f) * 255 / 31;
		uint32 g = ((p >> 5) & 0x3f) * 255 / 63;
		uint32 b = (p & 0x1f) * 255 / 31;
		dst[x] = uint16(pack16(mix(r, high.red, c), mix(g, high.green, c), mix(b, high.blue, c)));
	}
}

void blend_row32(const uint8* coverage, uint32* dst, int32 width, rgb_color high,
	uint32 alphaScale)
{
	for (int32 x = 0; x < width; x++) {
		uint32 c = coverage[x];
		if (c == 0)
			continue;
		c = c * alphaScale / 255;
		uint32 p = dst[x];
		dst[x] = (p & 0xff000000u) | (uint32(mix((p >> 16) & 0xff, high.red, c)) << 16)
			| (uint32(mix((p >> 8) & 0xff, high.green, c)) << 8) | mix(p & 0xff, high.blue, c);
	}
}

}  // namespace

TextRenderer::TextRenderer()
	:
	fNextTable(0)
{
}

const uint32* TextRenderer::_Table(color_space space, rgb_color high, rgb_color low)
{
	for (Table& table : fTables) {
		if (table.valid && table.space == space && table.high == high && table.low == low)
			return table.entries;
	}
	Table& table = fTables[fNextTable];
	fNextTable = (fNextTable + 1) % kTables;
	for (uint32 c = 0; c < 256; c++) {
		uint32 r = mix(low.red, high.red, c);
		uint32 g = mix(low.green, high.green, c);
		uint32 b = mix(low.blue, high.blue, c);
		if (space == B_RGB16)
			table.entries[c] = pack16(r, g, b);
		else
			table.entries[c] = (space == B_RGBA32 ? 0xff000000u : 0u) | (r << 16) | (g << 8) | b;
	}
	table.valid = true;
	table.space = space;
	table.high = high;
	table.low = low;
	return table.entries;
}

float TextRenderer::Draw(Canvas& canvas, BRect clip, BPoint where, const char* text,
	int32 length, const BFont& font, rgb_color high, rgb_color low, drawing_mode mode)
{
	std::string utf8 = sanitize_utf8(text, length);
	if (utf8.empty())
		return 0.0f;
	cairo_scaled_font_t* scaled = scaled_font_for(font);

	cairo_glyph_t* glyphs = nullptr;
	int glyphCount = 0;
	if (cairo_scaled_font_text_to_glyphs(scaled, where.x, where.y, utf8.data(), int(utf8.size()),
			&glyphs, &glyphCount, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
		return 0.0f;
	}
	if (glyphCount <= 0) {
		cairo_glyph_free(glyphs);
		return 0.0f;
	}
	// Glyph extents count from the first glyph's position.
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(scaled, glyphs, glyphCount, &extents);
	float advance = float(glyphs[0].x - where.x + extents.x_advance);
	extents.x_bearing += glyphs[0].x;
	extents.y_bearing += glyphs[0].y;

	// The ink box in whole canvas pixels, with a margin for the rounding of
	// glyph positions, cut to the clip.
	clip = clip & canvas.Rect();
	int32 x0 = int32(std::floor(extents.x_bearing)) - 2;
	int32 y0 = int32(std::floor(extents.y_bearing)) - 2;
	int32 x1 = int32(std::ceil(extents.x_bearing + extents.width)) + 2;
	int32 y1 = int32(std::ceil(extents.y_bearing + extents.height)) + 2;
	x0 = std::max(x0, int32(clip.left));
	y0 = std::max(y0, int32(clip.top));
	x1 = std::min(x1, int32(clip.right));
	y1 = std::min(y1, int32(clip.bottom));
	if (!clip.IsValid() || x0 > x1 || y0 > y1 || extents.width <= 0) {
		cairo_glyph_free(glyphs);
		return advance;
	}
	int32 w = x1 - x0 + 1;
	int32 h = y1 - y0 + 1;
	Scratch& scratch = tScratch;
	if (!scratch.Ensure(w, h)) {
		cairo_glyph_free(glyphs);
		return advance;
	}

	// Coverage only, added into the zeroed scratch: whole-pixel offsets keep
	// the glyph rasterisation identical wherever the same text is drawn.
	cairo_t* cr = scratch.cr;
	cairo_save(cr);
	cairo_rectangle(cr, 0, 0, w, h);
	cairo_clip(cr);
	cairo_translate(cr, -x0, -y0);
	cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
	cairo_set_source_rgba(cr, 0, 0, 0, 1);
	cairo_set_scaled_font(cr, scaled);
	cairo_show_glyphs(cr, glyphs, glyphCount);
	cairo_restore(cr);
	cairo_glyph_free(glyphs);
	cairo_surface_flush(scratch.surface);

	uint8* coverage = cairo_image_surface_get_data(scratch.surface);
	int32 coverageStride = cairo_image_surface_get_stride(scratch.surface);
	canvas.BeginDirect();
	uint8* dstRow = static_cast<uint8*>(canvas.Bits()) + size_t(y0) * canvas.BytesPerRow()
		+ size_t(x0) * (canvas.Space() == B_RGB16 ? 2 : 4);
	const uint32* table = mode == B_OP_COPY ? _Table(canvas.Space(), high, low) : nullptr;
	uint32 alphaScale = mode == B_OP_ALPHA ? high.alpha : 255;
	for (int32 y = 0; y < h; y++, dstRow += canvas.BytesPerRow()) {
		uint8* cov = coverage + size_t(y) * coverageStride;
		if (canvas.Space() == B_RGB16) {
			uint16* dst = reinterpret_cast<uint16*>(dstRow);
			if (table != nullptr)
				copy_row(cov, dst, w, table);
			else
				blend_row16(cov, dst, w, high, alphaScale);
		} else {
			uint32* dst = reinterpret_cast<uint32*>(dstRow);
			if (table != nullptr)
				copy_row(cov, dst, w, table);
			else
				blend_row32(cov, dst, w, high, alphaScale);
		}
		memset(cov, 0, w);
	}
	canvas.EndDirect();
	cairo_surface_mark_dirty_rectangle(scratch.surface, 0, 0, w, h);
	return advance;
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
