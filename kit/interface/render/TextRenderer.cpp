#include "TextRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "GlyphCache.h"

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

thread_local std::vector<cairo_glyph_t> tPlaced;
thread_local std::vector<int32> tOffsets;
thread_local std::string tSanitized;

// The glyphs of the string with the first at where, each following one
// advanced from the one before, as Cairo places them.
bool place_glyphs(cairo_scaled_font_t* font, std::string_view utf8, BPoint where,
	std::vector<cairo_glyph_t>* placed)
{
	cairo_glyph_t* glyphs = nullptr;
	int count = 0;
	if (cairo_scaled_font_text_to_glyphs(font, where.x, where.y, utf8.data(), int(utf8.size()),
			&glyphs, &count, nullptr, nullptr, nullptr)
		!= CAIRO_STATUS_SUCCESS) {
		return false;
	}
	placed->assign(glyphs, glyphs + std::max(count, 0));
	cairo_glyph_free(glyphs);
	return true;
}

void place_shaped(const ShapedText& shaped, BPoint where, std::vector<cairo_glyph_t>* placed)
{
	double x = where.x, y = where.y;
	placed->resize(shaped.indices.size());
	for (size_t i = 0; i < shaped.indices.size(); i++) {
		(*placed)[i].index = shaped.indices[i];
		(*placed)[i].x = x;
		(*placed)[i].y = y;
		x += shaped.xAdvances[i];
		y += shaped.yAdvances[i];
	}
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
	for (int32 y = gy0; y < gy1; y++) {
		uint8* dst = coverage + size_t(top + y) * stride + left + gx0;
		const uint8* src = glyph.coverage.data() + size_t(y) * glyph.stride + gx0;
		if (blocks)
			add_blocks(dst, src, glyph.stride);
		else
			add_saturated(dst, src, gx1 - gx0);
	}
}

// The pictures of the string's glyphs, all looked up before any is used;
// nullptr when one has no picture and Cairo must draw the string.
const CachedGlyph* const* glyph_pictures(cairo_scaled_font_t* font, ShapedText* shaped)
{
	size_t count = shaped->indices.size();
	glyph_store_make_room(count);
	if (!shaped->picturesKept || shaped->picturesGeneration != glyph_store_generation()
		|| shaped->pictures.size() != count) {
		shaped->picturesKept = false;
		shaped->pictures.resize(count);
		shaped->allPictured = true;
		for (size_t i = 0; i < count; i++) {
			const CachedGlyph* glyph = find_glyph(font, shaped->indices[i]);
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

// Each glyph's whole pixel relative to the first one's, into offsets; false
// when a position lies on a rounding tie.
bool pixel_offsets(const std::vector<cairo_glyph_t>& placed, std::vector<int32>* offsets)
{
	offsets->resize(placed.size() * 2);
	int32 x0 = glyph_pixel(placed[0].x), y0 = glyph_pixel(placed[0].y);
	for (size_t i = 0; i < placed.size(); i++) {
		if (!clear_of_tie(placed[i].x) || !clear_of_tie(placed[i].y))
			return false;
		(*offsets)[2 * i] = glyph_pixel(placed[i].x) - x0;
		(*offsets)[2 * i + 1] = glyph_pixel(placed[i].y) - y0;
	}
	return true;
}

// Adds the string's glyph pictures up into its mask for the offsets given.
bool build_mask(cairo_scaled_font_t* font, ShapedText* shaped, const std::vector<int32>& offsets)
{
	const CachedGlyph* const* pictures = glyph_pictures(font, shaped);
	if (pictures == nullptr)
		return false;
	size_t count = shaped->indices.size();
	int32 left = 0, top = 0, right = 0, bottom = 0;
	bool inked = false;
	for (size_t i = 0; i < count; i++) {
		const CachedGlyph& glyph = *pictures[i];
		if (glyph.width <= 0)
			continue;
		int32 x = offsets[2 * i] + glyph.left, y = offsets[2 * i + 1] + glyph.top;
		if (!inked) {
			left = x;
			top = y;
			right = x + glyph.width;
			bottom = y + glyph.height;
			inked = true;
		} else {
			left = std::min(left, x);
			top = std::min(top, y);
			right = std::max(right, x + glyph.width);
			bottom = std::max(bottom, y + glyph.height);
		}
	}
	TextMask& mask = *new_mask(shaped);
	mask.offsets = offsets;
	mask.left = left;
	mask.top = top;
	mask.width = right - left;
	mask.height = bottom - top;
	mask.stride = (mask.width + 15) & ~15;
	mask.coverage.assign(size_t(mask.stride) * mask.height, 0);
	for (size_t i = 0; i < count; i++) {
		add_glyph(mask.coverage.data(), mask.stride, mask.width, mask.height, offsets[2 * i] - left,
			offsets[2 * i + 1] - top, *pictures[i]);
	}
	mask.valid = true;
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

inline uint32 pack_color(rgb_color color)
{
	return (uint32(color.alpha) << 24) | (uint32(color.red) << 16) | (uint32(color.green) << 8)
		   | color.blue;
}

inline uint8 mix(uint32 from, uint32 to, uint32 coverage)
{
	return uint8((from * (255 - coverage) + to * coverage + 127) / 255);
}

// Writes the table entry wherever the coverage is not zero; most of an ink
// box is empty, so it is skipped sixteen or eight pixels at a time.
template <typename Pixel>
void copy_row(const uint8* coverage, Pixel* __restrict dst, int32 width,
	const uint32* __restrict table, ChangeMarker marker)
{
	int32 x = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	for (; x + 16 <= width; x += 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x));
		uint32 covered = ~uint32(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) & 0xffffu;
		if (covered != 0)
			marker.Run(x, 16);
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
		marker.Run(x, 8);
		for (int32 k = x; k < x + 8; k++) {
			uint32 c = coverage[k];
			if (c != 0)
				dst[k] = Pixel(table[c]);
		}
	}
	for (; x < width; x++) {
		uint32 c = coverage[x];
		if (c != 0) {
			dst[x] = Pixel(table[c]);
			marker.Run(x, 1);
		}
	}
}

#if defined(__SSE2__)
// The 5-6-5 of mix(low, high, coverage) for eight coverages in 16-bit lanes:
// the same arithmetic as the table, worked out instead of looked up, since
// after the ticker's sleep the table is as cold as the pixels.
struct MixRow565 {
	__m128i lowRed, lowGreen, lowBlue, highRed, highGreen, highBlue;

	MixRow565(rgb_color low, rgb_color high)
		: lowRed(_mm_set1_epi16(low.red)), lowGreen(_mm_set1_epi16(low.green)),
		  lowBlue(_mm_set1_epi16(low.blue)), highRed(_mm_set1_epi16(high.red)),
		  highGreen(_mm_set1_epi16(high.green)), highBlue(_mm_set1_epi16(high.blue))
	{
	}

	static __m128i Channel(__m128i from, __m128i to, __m128i c, __m128i inverse)
	{
		// (from * (255 - c) + to * c + 127) / 255; the sum stays below 65,536
		// and (t + 1 + (t >> 8)) >> 8 is t / 255 over that whole range.
		__m128i t =
			_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(from, inverse), _mm_mullo_epi16(to, c)),
				_mm_set1_epi16(127));
		return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)),
								  _mm_srli_epi16(t, 8)),
			8);
	}

	// Eight coverages (16-bit lanes) over eight pixels: covered ones get the
	// mix, the others keep what they had.
	__m128i Apply(__m128i c, __m128i pixels) const
	{
		__m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), c);
		__m128i red = Channel(lowRed, highRed, c, inverse);
		__m128i green = Channel(lowGreen, highGreen, c, inverse);
		__m128i blue = Channel(lowBlue, highBlue, c, inverse);
		__m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(red, 3), 11),
										  _mm_slli_epi16(_mm_srli_epi16(green, 2), 5)),
			_mm_srli_epi16(blue, 3));
		__m128i keep = _mm_cmpeq_epi16(c, _mm_setzero_si128());
		return _mm_or_si128(_mm_and_si128(keep, pixels), _mm_andnot_si128(keep, packed));
	}
};

void mix_row16(const uint8* coverage, uint16* __restrict dst, int32 width,
	const uint32* __restrict table, const MixRow565& mix565, ChangeMarker marker)
{
	const __m128i zero = _mm_setzero_si128();
	int32 x = 0;
	for (; x + 16 <= width; x += 16) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x));
		if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) == 0xffff)
			continue;
		marker.Run(x, 16);
		__m128i* pixels = reinterpret_cast<__m128i*>(dst + x);
		_mm_storeu_si128(pixels,
			mix565.Apply(_mm_unpacklo_epi8(block, zero), _mm_loadu_si128(pixels)));
		_mm_storeu_si128(pixels + 1,
			mix565.Apply(_mm_unpackhi_epi8(block, zero), _mm_loadu_si128(pixels + 1)));
	}
	for (; x < width; x++) {
		uint32 c = coverage[x];
		if (c != 0) {
			dst[x] = uint16(table[c]);
			marker.Run(x, 1);
		}
	}
}
#endif

void blend_row16(const uint8* coverage, uint16* dst, int32 width, rgb_color high, uint32 alphaScale)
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

void blend_row32(const uint8* coverage, uint32* dst, int32 width, rgb_color high, uint32 alphaScale)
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

#if defined(__SSE2__)
// Writes value into the pixels of a block of sixteen whose coverage is not
// zero, from the block's empty mask (0xff where the coverage is zero).
inline void fill_block(uint16* dst, __m128i empty, uint32 value)
{
	const __m128i fill = _mm_set1_epi16(int16_t(value));
	__m128i* pixels = reinterpret_cast<__m128i*>(dst);
	__m128i halves[2] = {_mm_unpacklo_epi8(empty, empty), _mm_unpackhi_epi8(empty, empty)};
	for (int half = 0; half < 2; half++) {
		__m128i keep = halves[half];
		_mm_storeu_si128(pixels + half,
			_mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(pixels + half)),
				_mm_andnot_si128(keep, fill)));
	}
}

inline void fill_block(uint32* dst, __m128i empty, uint32 value)
{
	const __m128i fill = _mm_set1_epi32(int32(value));
	__m128i* pixels = reinterpret_cast<__m128i*>(dst);
	__m128i halves[2] = {_mm_unpacklo_epi8(empty, empty), _mm_unpackhi_epi8(empty, empty)};
	for (int half = 0; half < 2; half++) {
		__m128i quarters[2] = {_mm_unpacklo_epi16(halves[half], halves[half]),
			_mm_unpackhi_epi16(halves[half], halves[half])};
		for (int quarter = 0; quarter < 2; quarter++) {
			__m128i* four = pixels + 2 * half + quarter;
			__m128i keep = quarters[quarter];
			_mm_storeu_si128(four, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(four)),
									   _mm_andnot_si128(keep, fill)));
		}
	}
}
#endif

// Writes value wherever the coverage is not zero: what a table of one colour
// for every coverage (high and low the same, the ticker's erase in black)
// amounts to, sixteen pixels at a time.
template <typename Pixel>
void fill_row(const uint8* coverage, Pixel* __restrict dst, int32 width, uint32 value,
	ChangeMarker marker)
{
	int32 x = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	for (; x + 16 <= width; x += 16) {
		__m128i empty =
			_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x)), zero);
		if (_mm_movemask_epi8(empty) == 0xffff)
			continue;
		marker.Run(x, 16);
		fill_block(dst + x, empty, value);
	}
#endif
	for (; x < width; x++) {
		if (coverage[x] != 0) {
			dst[x] = Pixel(value);
			marker.Run(x, 1);
		}
	}
}

// Writes the coverage (w x h, rows stride apart) into the canvas with its
// left-top at x0, y0: through the table in copy mode, blended otherwise.
void write_coverage(Canvas& canvas, int32 x0, int32 y0, int32 w, int32 h, const uint8* coverage,
	int32 stride, const uint32* table, rgb_color high, rgb_color low, uint32 alphaScale)
{
	canvas.Changes().Wrote(x0, y0, x0 + w - 1, y0 + h - 1);
	canvas.BeginDirect();
	int32 bytesPerRow = canvas.BytesPerRow();
	bool sixteen = canvas.Space() == B_RGB16;
	uint8* dstRow = static_cast<uint8*>(canvas.Bits()) + size_t(y0) * bytesPerRow
					+ size_t(x0) * (sixteen ? 2 : 4);
	// The scattered writes below stall on every line not in the cache, one
	// after another; asking for all lines of the box first has them come in
	// together.
	size_t rowBytes = size_t(w) * (sixteen ? 2 : 4);
	for (int32 y = 0; y < h; y++) {
		const uint8* line = dstRow + size_t(y) * bytesPerRow;
		for (size_t offset = 0; offset < rowBytes + 63; offset += 64)
			__builtin_prefetch(line + std::min(offset, rowBytes - 1), 1, 3);
	}
	// Each colour channel of the table runs monotonically from low to high, so
	// equal ends mean one colour throughout.
	bool uniform = table != nullptr && table[1] == table[255];
#if defined(__SSE2__)
	MixRow565 mix565(low, high);
#endif
	for (int32 y = 0; y < h; y++, dstRow += bytesPerRow, coverage += stride) {
		// The pieces of the row with ink, for the next copy out of the canvas.
		ChangeMarker marker = canvas.Changes().Marker(y0 + y, x0);
		if (sixteen) {
			uint16* dst = reinterpret_cast<uint16*>(dstRow);
			if (uniform)
				fill_row(coverage, dst, w, table[255], marker);
			else if (table != nullptr) {
#if defined(__SSE2__)
				mix_row16(coverage, dst, w, table, mix565, marker);
#else
				copy_row(coverage, dst, w, table, marker);
#endif
			} else {
				blend_row16(coverage, dst, w, high, alphaScale);
				marker.Run(0, w);
			}
		} else {
			uint32* dst = reinterpret_cast<uint32*>(dstRow);
			if (uniform)
				fill_row(coverage, dst, w, table[255], marker);
			else if (table != nullptr)
				copy_row(coverage, dst, w, table, marker);
			else {
				blend_row32(coverage, dst, w, high, alphaScale);
				marker.Run(0, w);
			}
		}
	}
	canvas.EndDirect();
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
	table.lastUse = ++fUses;
	return table.entries;
}

float TextRenderer::Draw(Canvas& canvas, BRect clip, BPoint where, const char* text, int32 length,
	const BFont& font, rgb_color high, rgb_color low, drawing_mode mode)
{
	std::string_view utf8 = valid_utf8(text, length, &tSanitized);
	if (utf8.empty())
		return 0.0f;
	cairo_scaled_font_t* scaled = _ScaledFont(font);
	if (fCachedGlyphs)
		return _DrawShaped(canvas, clip, where, utf8, scaled, high, low, mode);

	// Cairo's own way, which the kept glyphs are measured against.
	std::vector<cairo_glyph_t>& placed = tPlaced;
	if (!place_glyphs(scaled, utf8, where, &placed) || placed.empty())
		return 0.0f;
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(scaled, placed.data(), int(placed.size()), &extents);
	float advance = float(placed[0].x - where.x + extents.x_advance);
	clip = clip & canvas.Rect();
	if (!clip.IsValid())
		return advance;
	const uint32* table = mode == B_OP_COPY ? _Table(canvas.Space(), high, low) : nullptr;
	uint32 alphaScale = mode == B_OP_ALPHA ? high.alpha : 255;
	_DrawScratch(canvas, clip, scaled, nullptr, table, high, low, alphaScale);
	return advance;
}

float TextRenderer::_DrawShaped(Canvas& canvas, BRect clip, BPoint where, std::string_view utf8,
	cairo_scaled_font_t* scaled, rgb_color high, rgb_color low, drawing_mode mode)
{
	ShapedText* shaped = _Shaped(scaled, utf8);
	if (shaped == nullptr || shaped->indices.empty())
		return 0.0f;

	// As Cairo measures a run of glyphs: from the first glyph's position (the
	// origin) to the last one's plus its advance, each glyph advanced from
	// the one before.
	double originX = where.x;
	if (!shaped->advanceKept || shaped->advanceOrigin != originX) {
		double end = originX;
		for (double glyphAdvance : shaped->xAdvances)
			end += glyphAdvance;
		shaped->advance = float(end - originX);
		shaped->advanceOrigin = originX;
		shaped->advanceKept = true;
	}
	float advance = shaped->advance;

	clip = clip & canvas.Rect();
	if (!clip.IsValid())
		return advance;
	const uint32* table = mode == B_OP_COPY ? _Table(canvas.Space(), high, low) : nullptr;
	uint32 alphaScale = mode == B_OP_ALPHA ? high.alpha : 255;

	// A string drawn again at an origin with the same fractions (a headline
	// one pixel higher, its erase) is its mask, without placing a glyph.
	const TextMask* mask = kept_mask(shaped);
	double x = where.x, y = where.y;
	if (mask != nullptr && mask->valid && std::fabs(x) < kMaskedReach && std::fabs(y) < kMaskedReach
		&& x - std::floor(x) == mask->fractionX && y - std::floor(y) == mask->fractionY) {
		_WriteMask(canvas, clip, glyph_pixel(x), glyph_pixel(y), *mask, table, high, low,
			alphaScale);
		return advance;
	}

	place_shaped(*shaped, where, &tPlaced);
	if (_DrawMask(canvas, clip, scaled, shaped, table, high, low, alphaScale))
		return advance;
	_DrawScratch(canvas, clip, scaled, shaped, table, high, low, alphaScale);
	return advance;
}

ShapedText* TextRenderer::_Shaped(cairo_scaled_font_t* scaled, std::string_view utf8)
{
	for (const RecentText& recent : fRecent) {
		if (recent.font != scaled || recent.length != utf8.size())
			continue;
		ShapedText* shaped = kept_shaped_text(recent.slot, recent.serial);
		if (shaped != nullptr && shaped_text_is(*shaped, scaled, utf8.data(), utf8.size()))
			return shaped;
	}
	ShapedText* shaped = find_shaped_text(scaled, utf8.data(), utf8.size());
	if (shaped != nullptr) {
		fRecent[fNextRecent] = RecentText{scaled, utf8.size(), shaped->slot, shaped->serial};
		fNextRecent = (fNextRecent + 1) % kRecent;
	}
	return shaped;
}

bool TextRenderer::_DrawMask(Canvas& canvas, BRect clip, cairo_scaled_font_t* scaled,
	ShapedText* shaped, const uint32* table, rgb_color high, rgb_color low, uint32 alphaScale)
{
	const std::vector<cairo_glyph_t>& placed = tPlaced;
	double x = placed[0].x, y = placed[0].y;
	if (std::fabs(x) >= kMaskedReach || std::fabs(y) >= kMaskedReach
		|| !pixel_offsets(placed, &tOffsets)) {
		return false;
	}
	TextMask* kept = kept_mask(shaped);
	if ((kept == nullptr || !kept->valid || kept->offsets != tOffsets)
		&& !build_mask(scaled, shaped, tOffsets)) {
		return false;
	}
	TextMask& mask = *kept_mask(shaped);
	mask.fractionX = x - std::floor(x);
	mask.fractionY = y - std::floor(y);
	_WriteMask(canvas, clip, glyph_pixel(x), glyph_pixel(y), mask, table, high, low, alphaScale);
	return true;
}

void TextRenderer::_WriteMask(Canvas& canvas, BRect clip, int32 originX, int32 originY,
	const TextMask& mask, const uint32* table, rgb_color high, rgb_color low, uint32 alphaScale)
{
	if (mask.width <= 0)
		return;
	int32 left = originX + mask.left;
	int32 top = originY + mask.top;
	int32 x0 = std::max(left, int32(clip.left));
	int32 y0 = std::max(top, int32(clip.top));
	int32 x1 = std::min(left + mask.width - 1, int32(clip.right));
	int32 y1 = std::min(top + mask.height - 1, int32(clip.bottom));
	if (x0 > x1 || y0 > y1)
		return;
	// In copy mode the same mask written the same way where nothing has
	// touched it since changes no pixel: the info texts a ticker draws again
	// in every frame.
	ChangeTracker::SettledText settled;
	if (table != nullptr) {
		settled.mask = &mask;
		settled.serial = mask.serial;
		settled.x = originX;
		settled.y = originY;
		settled.high = pack_color(high);
		settled.low = pack_color(low);
		settled.clip = clip;
		if (canvas.Changes().IsSettled(settled))
			return;
	}
	const uint8* coverage = mask.coverage.data() + size_t(y0 - top) * mask.stride + (x0 - left);
	write_coverage(canvas, x0, y0, x1 - x0 + 1, y1 - y0 + 1, coverage, mask.stride, table, high,
		low, alphaScale);
	if (table != nullptr) {
		settled.x0 = x0;
		settled.y0 = y0;
		settled.x1 = x1;
		settled.y1 = y1;
		canvas.Changes().Settle(settled);
	}
}

void TextRenderer::_DrawScratch(Canvas& canvas, BRect clip, cairo_scaled_font_t* scaled,
	ShapedText* shaped, const uint32* table, rgb_color high, rgb_color low, uint32 alphaScale)
{
	const std::vector<cairo_glyph_t>& placed = tPlaced;
	const cairo_glyph_t* glyphs = placed.data();
	int glyphCount = int(placed.size());
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(scaled, glyphs, glyphCount, &extents);
	extents.x_bearing += glyphs[0].x;
	extents.y_bearing += glyphs[0].y;

	// The ink box in whole canvas pixels, with a margin for the rounding of
	// glyph positions, cut to the clip.
	int32 x0 = int32(std::floor(extents.x_bearing)) - 2;
	int32 y0 = int32(std::floor(extents.y_bearing)) - 2;
	int32 x1 = int32(std::ceil(extents.x_bearing + extents.width)) + 2;
	int32 y1 = int32(std::ceil(extents.y_bearing + extents.height)) + 2;
	x0 = std::max(x0, int32(clip.left));
	y0 = std::max(y0, int32(clip.top));
	x1 = std::min(x1, int32(clip.right));
	y1 = std::min(y1, int32(clip.bottom));
	if (x0 > x1 || y0 > y1 || extents.width <= 0)
		return;
	int32 w = x1 - x0 + 1;
	int32 h = y1 - y0 + 1;
	Scratch& scratch = tScratch;
	if (!scratch.Ensure(w, h))
		return;

	// Coverage only, added into the zeroed scratch: whole-pixel offsets keep
	// the glyph rasterisation identical wherever the same text is drawn.
	uint8* coverage = cairo_image_surface_get_data(scratch.surface);
	int32 coverageStride = cairo_image_surface_get_stride(scratch.surface);
	const CachedGlyph* const* pictures =
		shaped != nullptr ? glyph_pictures(scaled, shaped) : nullptr;
	if (pictures != nullptr) {
		for (int i = 0; i < glyphCount; i++) {
			// Rounded in scratch coordinates, as Cairo does: the subtraction
			// can itself round a position a hair below a half pixel onto it.
			add_glyph(coverage, coverageStride, w, h, glyph_pixel(glyphs[i].x - x0),
				glyph_pixel(glyphs[i].y - y0), *pictures[i]);
		}
	} else {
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
	write_coverage(canvas, x0, y0, w, h, coverage, coverageStride, table, high, low, alphaScale);
	for (int32 y = 0; y < h; y++)
		memset(coverage + size_t(y) * coverageStride, 0, w);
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
