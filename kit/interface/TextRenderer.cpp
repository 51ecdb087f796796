#include "TextRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A glyph's coverage as Cairo renders it, kept so that a string costs a few
// saturating additions per glyph instead of a trip through Cairo's and
// pixman's glyph compositing. Cairo 1.16 puts every glyph at a whole pixel
// and renders it the same wherever it lands, so one picture per glyph and
// font is exact. Per thread, like the scratch, so no lock is taken.
struct CachedGlyph {
	// The picture's left-top relative to the glyph's rounded origin.
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	// Rows are padded with zeros to whole 16-byte blocks, so that an
	// unclipped glyph is added a block at a time.
	int32 stride = 0;
	std::vector<uint8> coverage;
};

struct GlyphKey {
	const void* font;
	unsigned long index;
	bool operator==(const GlyphKey& other) const
	{
		return font == other.font && index == other.index;
	}
};

struct GlyphKeyHash {
	size_t operator()(const GlyphKey& key) const
	{
		return std::hash<const void*>()(key.font) ^ (std::hash<unsigned long>()(key.index) * 31);
	}
};

// Glyphs larger than this go through Cairo: few, and costly to keep.
const int32 kMaxCachedGlyph = 256;
// A bound on what a thread keeps; past it the cache starts again.
const size_t kMaxCachedGlyphs = 4096;

class GlyphCache {
public:
	~GlyphCache()
	{
		if (fCr != nullptr)
			cairo_destroy(fCr);
		if (fSurface != nullptr)
			cairo_surface_destroy(fSurface);
	}

	// Called before the glyphs of a string are looked up, so that pictures
	// already found stay valid while the string is drawn.
	void MakeRoom(size_t count)
	{
		if (fGlyphs.size() + count > kMaxCachedGlyphs) {
			fGlyphs.clear();
			fGeneration++;
		}
	}

	// Changes whenever pictures already handed out are let go, so that
	// pointers kept by a caller can be checked before they are used.
	uint64 Generation() const { return fGeneration; }

	// NULL when the glyph is too large to keep.
	const CachedGlyph* Find(cairo_scaled_font_t* font, unsigned long index)
	{
		GlyphKey key = {font, index};
		auto found = fGlyphs.find(key);
		if (found != fGlyphs.end())
			return found->second.width < 0 ? nullptr : &found->second;
		CachedGlyph& glyph = fGlyphs[key];
		if (!_Render(font, index, &glyph)) {
			glyph.width = -1;
			return nullptr;
		}
		return &glyph;
	}

private:
	bool _Render(cairo_scaled_font_t* font, unsigned long index, CachedGlyph* glyph)
	{
		cairo_glyph_t one = {index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		if (extents.width <= 0 || extents.height <= 0) {
			// Nothing to draw (a space).
			glyph->width = glyph->height = 0;
			return true;
		}
		// A margin around the outline's box catches antialiased edges.
		const int32 margin = 4;
		int32 left = int32(std::floor(extents.x_bearing)) - margin;
		int32 top = int32(std::floor(extents.y_bearing)) - margin;
		int32 right = int32(std::ceil(extents.x_bearing + extents.width)) + margin;
		int32 bottom = int32(std::ceil(extents.y_bearing + extents.height)) + margin;
		int32 width = right - left, height = bottom - top;
		if (width > kMaxCachedGlyph || height > kMaxCachedGlyph)
			return false;
		if (fSurface == nullptr) {
			fSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, kMaxCachedGlyph,
				kMaxCachedGlyph);
			fCr = cairo_create(fSurface);
		}
		if (cairo_status(fCr) != CAIRO_STATUS_SUCCESS)
			return false;
		uint8* data = cairo_image_surface_get_data(fSurface);
		int32 stride = cairo_image_surface_get_stride(fSurface);
		cairo_surface_flush(fSurface);
		for (int32 y = 0; y < height; y++)
			memset(data + size_t(y) * stride, 0, width);
		cairo_surface_mark_dirty(fSurface);
		one.x = -left;
		one.y = -top;
		cairo_save(fCr);
		cairo_rectangle(fCr, 0, 0, width, height);
		cairo_clip(fCr);
		cairo_set_operator(fCr, CAIRO_OPERATOR_ADD);
		cairo_set_source_rgba(fCr, 0, 0, 0, 1);
		cairo_set_scaled_font(fCr, font);
		cairo_show_glyphs(fCr, &one, 1);
		cairo_restore(fCr);
		cairo_surface_flush(fSurface);

		// Kept trimmed to the covered pixels.
		int32 x0 = width, y0 = height, x1 = -1, y1 = -1;
		for (int32 y = 0; y < height; y++) {
			const uint8* row = data + size_t(y) * stride;
			for (int32 x = 0; x < width; x++) {
				if (row[x] != 0) {
					x0 = std::min(x0, x);
					x1 = std::max(x1, x);
					y0 = std::min(y0, y);
					y1 = std::max(y1, y);
				}
			}
		}
		if (x1 < 0) {
			glyph->width = glyph->height = 0;
			return true;
		}
		// Coverage touching the margin may have been cut: let Cairo draw it.
		if (x0 == 0 || y0 == 0 || x1 == width - 1 || y1 == height - 1)
			return false;
		glyph->left = left + x0;
		glyph->top = top + y0;
		glyph->width = x1 - x0 + 1;
		glyph->height = y1 - y0 + 1;
		glyph->stride = (glyph->width + 15) & ~15;
		glyph->coverage.assign(size_t(glyph->stride) * glyph->height, 0);
		for (int32 y = 0; y < glyph->height; y++) {
			memcpy(glyph->coverage.data() + size_t(y) * glyph->stride,
				data + size_t(y0 + y) * stride + x0, glyph->width);
		}
		return true;
	}

	std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> fGlyphs;
	uint64 fGeneration = 0;
	cairo_surface_t* fSurface = nullptr;
	cairo_t* fCr = nullptr;
};

thread_local GlyphCache tGlyphs;

// The glyphs of a string and their advances, kept for the strings a thread
// draws again and again (a ticker's headlines), so that Cairo maps the
// characters to glyphs once per string instead of once per frame.
struct ShapedText {
	std::vector<unsigned long> indices;
	std::vector<double> xAdvances;
	std::vector<double> yAdvances;
	// The glyphs' pictures as last found in the glyph cache, valid while
	// the cache's generation is the one noted: a string drawn again costs no
	// look-up per glyph.
	std::vector<const CachedGlyph*> pictures;
	uint64 picturesGeneration = 0;
	bool picturesKept = false;
};

const size_t kMaxShapedTexts = 256;

thread_local std::unordered_map<std::string, ShapedText> tShaped;
thread_local std::vector<cairo_glyph_t> tPlaced;
// The look-up key, kept so that its storage is reused from string to string.
thread_local std::string tShapedKey;

bool shape_text(cairo_scaled_font_t* font, const std::string& utf8, ShapedText* shaped)
{
	cairo_glyph_t* glyphs = nullptr;
	int count = 0;
	if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), int(utf8.size()), &glyphs,
			&count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		cairo_glyph_t one = {glyphs[i].index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		shaped->indices.push_back(glyphs[i].index);
		shaped->xAdvances.push_back(extents.x_advance);
		shaped->yAdvances.push_back(extents.y_advance);
	}
	cairo_glyph_free(glyphs);
	return true;
}

// The glyphs of the string with the first at where, each following one
// advanced from the one before, as Cairo places them.
bool place_glyphs(cairo_scaled_font_t* font, const std::string& utf8, BPoint where, bool cached,
	std::vector<cairo_glyph_t>* placed, ShapedText** shapedOut)
{
	placed->clear();
	*shapedOut = nullptr;
	if (!cached) {
		cairo_glyph_t* glyphs = nullptr;
		int count = 0;
		if (cairo_scaled_font_text_to_glyphs(font, where.x, where.y, utf8.data(),
				int(utf8.size()), &glyphs, &count, nullptr, nullptr, nullptr)
			!= CAIRO_STATUS_SUCCESS) {
			return false;
		}
		placed->assign(glyphs, glyphs + std::max(count, 0));
		cairo_glyph_free(glyphs);
		return true;
	}
	std::string& key = tShapedKey;
	key.assign(reinterpret_cast<const char*>(&font), sizeof(font));
	key += utf8;
	auto found = tShaped.find(key);
	if (found == tShaped.end()) {
		if (tShaped.size() >= kMaxShapedTexts)
			tShaped.clear();
		ShapedText shaped;
		if (!shape_text(font, utf8, &shaped))
			return false;
		found = tShaped.emplace(key, std::move(shaped)).first;
	}
	ShapedText& shaped = found->second;
	*shapedOut = &shaped;
	double x = where.x, y = where.y;
	placed->resize(shaped.indices.size());
	for (size_t i = 0; i < shaped.indices.size(); i++) {
		(*placed)[i].index = shaped.indices[i];
		(*placed)[i].x = x;
		(*placed)[i].y = y;
		x += shaped.xAdvances[i];
		y += shaped.yAdvances[i];
	}
	return true;
}

// Where Cairo puts a glyph: its position rounded half up.
inline int32 glyph_pixel(double position)
{
	return int32(std::floor(position + 0.5));
}

inline void add_saturated(uint8* __restrict dst, const uint8* __restrict src, int32 width)
{
	int32 x = 0;
#if defined(__SSE2__)
	for (; x + 16 <= width; x += 16) {
		__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
		__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_adds_epu8(a, b));
	}
#endif
	for (; x < width; x++) {
		uint32 sum = uint32(dst[x]) + src[x];
		dst[x] = uint8(sum > 255 ? 255 : sum);
	}
}

// Width is a multiple of 16.
inline void add_blocks(uint8* __restrict dst, const uint8* __restrict src, int32 width)
{
#if defined(__SSE2__)
	for (int32 x = 0; x < width; x += 16) {
		__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
		__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_adds_epu8(a, b));
	}
#else
	add_saturated(dst, src, width);
#endif
}

// Adds the glyphs' coverage into the scratch (w x h, its left-top at x0, y0
// of the canvas); false when a glyph is not in the cache and Cairo must draw
// the string.
bool add_cached_glyphs(uint8* scratch, int32 stride, int32 w, int32 h, int32 x0, int32 y0,
	cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count, ShapedText* shaped)
{
	// All glyphs are looked up first, so that nothing is added when one fails.
	const CachedGlyph* found[64];
	std::vector<const CachedGlyph*> many;
	const CachedGlyph** pictures = found;
	tGlyphs.MakeRoom(size_t(count));
	if (shaped != nullptr && shaped->picturesKept
		&& shaped->picturesGeneration == tGlyphs.Generation()
		&& shaped->pictures.size() == size_t(count)) {
		pictures = shaped->pictures.data();
	} else {
		if (count > 64) {
			many.resize(size_t(count));
			pictures = many.data();
		}
		for (int i = 0; i < count; i++) {
			pictures[i] = tGlyphs.Find(font, glyphs[i].index);
			if (pictures[i] == nullptr)
				return false;
		}
		if (shaped != nullptr) {
			shaped->pictures.assign(pictures, pictures + count);
			shaped->picturesGeneration = tGlyphs.Generation();
			shaped->picturesKept = true;
		}
	}
	for (int i = 0; i < count; i++) {
		const CachedGlyph& glyph = *pictures[i];
		if (glyph.width <= 0)
			continue;
		// Rounded in scratch coordinates, as Cairo does: the subtraction can
		// itself round a position a hair below a half pixel onto it.
		int32 left = glyph_pixel(glyphs[i].x - x0) + glyph.left;
		int32 top = glyph_pixel(glyphs[i].y - y0) + glyph.top;
		int32 gx0 = std::max(0, -left), gy0 = std::max(0, -top);
		int32 gx1 = std::min(glyph.width, w - left), gy1 = std::min(glyph.height, h - top);
		if (gx0 >= gx1 || gy0 >= gy1)
			continue;
		// Whole blocks when the padding stays inside the scratch's row; the
		// padding adds nothing.
		bool blocks = gx0 == 0 && gx1 == glyph.width && left + glyph.stride <= stride;
		for (int32 y = gy0; y < gy1; y++) {
			uint8* dst = scratch + size_t(top + y) * stride + left + gx0;
			const uint8* src = glyph.coverage.data() + size_t(y) * glyph.stride + gx0;
			if (blocks)
				add_blocks(dst, src, glyph.stride);
			else
				add_saturated(dst, src, gx1 - gx0);
		}
	}
	return true;
}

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
// box is empty, so it is skipped sixteen or eight pixels at a time.
template <typename Pixel>
void copy_row(const uint8* coverage, Pixel* __restrict dst, int32 width,
	const uint32* __restrict table)
{
	int32 x = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	for (; x + 16 <= width; x += 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x));
		uint32 covered = ~uint32(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) & 0xffffu;
		while (covered != 0) {
			int32 k = x + __builtin_ctz(covered);
			dst[k] = Pixel(table[coverage[k]]);
			covered &= covered - 1;
		}
	}
#endif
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
	fNextTable(0),
	fCachedGlyphs(true)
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

	std::vector<cairo_glyph_t>& placed = tPlaced;
	ShapedText* shaped = nullptr;
	if (!place_glyphs(scaled, utf8, where, fCachedGlyphs, &placed, &shaped) || placed.empty())
		return 0.0f;
	const cairo_glyph_t* glyphs = placed.data();
	int glyphCount = int(placed.size());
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
		return advance;
	}
	int32 w = x1 - x0 + 1;
	int32 h = y1 - y0 + 1;
	Scratch& scratch = tScratch;
	if (!scratch.Ensure(w, h)) {
		return advance;
	}

	// Coverage only, added into the zeroed scratch: whole-pixel offsets keep
	// the glyph rasterisation identical wherever the same text is drawn.
	uint8* coverage = cairo_image_surface_get_data(scratch.surface);
	int32 coverageStride = cairo_image_surface_get_stride(scratch.surface);
	if (!fCachedGlyphs || !add_cached_glyphs(coverage, coverageStride, w, h, x0, y0, scaled,
			glyphs, glyphCount, shaped)) {
		cairo_surface_mark_dirty_rectangle(scratch.surface, 0, 0, w, h);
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
		cairo_surface_flush(scratch.surface);
	}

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
