#include "PixelKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KIT_HAVE_AVX2_FORMS 1
#endif

namespace BPrivate {

namespace {

// 5-6-5 to 0xffRRGGBB, each channel widened by repeating its top bits: the
// very words Cairo writes, without its general per-row path.
inline uint32 expand565(uint32 p)
{
	uint32 r = ((p >> 8) & 0xf8) | (p >> 13);
	uint32 g = ((p >> 3) & 0xfc) | ((p >> 9) & 0x03);
	uint32 b = ((p << 3) & 0xf8) | ((p >> 2) & 0x07);
	return 0xff000000u | (r << 16) | (g << 8) | b;
}

void convert_row_565(const uint16* __restrict src, uint32* __restrict dst, int32 width)
{
	int32 x = 0;
#if defined(__SSE2__)
	// Each channel moved to the top of its lane and multiplied: the high
	// half of v * 0x0108 is v's top five bits repeated (v5 * 8 + v5 / 4), of
	// v * 0x2080 its top six bits (v6 * 4 + v6 / 16).
	const __m128i redMask = _mm_set1_epi16(int16_t(0xf800));
	const __m128i greenMask = _mm_set1_epi16(0x07e0);
	const __m128i five = _mm_set1_epi16(0x0108);
	const __m128i six = _mm_set1_epi16(0x2080);
	const __m128i alpha = _mm_set1_epi16(int16_t(0xff00));
	for (; x + 8 <= width; x += 8) {
		__m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
		__m128i r = _mm_mulhi_epu16(_mm_and_si128(p, redMask), five);
		__m128i g = _mm_mulhi_epu16(_mm_and_si128(p, greenMask), six);
		__m128i b = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), five);
		__m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
		__m128i ar = _mm_or_si128(alpha, r);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi16(gb, ar));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), _mm_unpackhi_epi16(gb, ar));
	}
#endif
	for (; x < width; x++)
		dst[x] = expand565(src[x]);
}

#ifdef KIT_HAVE_AVX2_FORMS
// The same, sixteen pixels at a time, for processors that have AVX2; the
// arithmetic is the SSE2 form's, lane for lane.
__attribute__((target("avx2"))) void convert_row_565_avx2(const uint16* __restrict src,
	uint32* __restrict dst, int32 width)
{
	const __m256i redMask = _mm256_set1_epi16(int16_t(0xf800));
	const __m256i greenMask = _mm256_set1_epi16(0x07e0);
	const __m256i five = _mm256_set1_epi16(0x0108);
	const __m256i six = _mm256_set1_epi16(0x2080);
	const __m256i alpha = _mm256_set1_epi16(int16_t(0xff00));
	int32 x = 0;
	for (; x + 16 <= width; x += 16) {
		__m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
		__m256i r = _mm256_mulhi_epu16(_mm256_and_si256(p, redMask), five);
		__m256i g = _mm256_mulhi_epu16(_mm256_and_si256(p, greenMask), six);
		__m256i b = _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), five);
		__m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
		__m256i ar = _mm256_or_si256(alpha, r);
		// The unpacks work within each 128-bit half: pixels 0-3 and 8-11
		// come out in the low words, 4-7 and 12-15 in the high ones.
		__m256i low = _mm256_unpacklo_epi16(gb, ar);
		__m256i high = _mm256_unpackhi_epi16(gb, ar);
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
			_mm256_permute2x128_si256(low, high, 0x20));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 8),
			_mm256_permute2x128_si256(low, high, 0x31));
	}
	convert_row_565(src + x, dst + x, width - x);
}
#endif

bool sAvx2Allowed = true;

bool use_avx2()
{
#ifdef KIT_HAVE_AVX2_FORMS
	static const bool sHaveAvx2 = __builtin_cpu_supports("avx2");
	return sHaveAvx2 && sAvx2Allowed;
#else
	return false;
#endif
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

// Writes the table entry wherever the coverage is not zero; most of an ink
// box is empty, so it is skipped sixteen or eight pixels at a time.
template <typename Pixel>
void write_table_row(const uint8* coverage, Pixel* __restrict dst, int32 width,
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

#ifdef KIT_HAVE_AVX2_FORMS
// MixRow565::Channel in sixteen lanes.
__attribute__((target("avx2"))) inline __m256i mix_channel_avx2(__m256i from, __m256i to, __m256i c,
	__m256i inverse)
{
	__m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(from, inverse),
									 _mm256_mullo_epi16(to, c)),
		_mm256_set1_epi16(127));
	return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(1)),
								 _mm256_srli_epi16(t, 8)),
		8);
}

// The mix of a row of coverage (over) into B_RGB16 pixels sixteen at a time,
// for processors that have AVX2, with the arithmetic of MixRow565 lane for
// lane; kUnder first fills the pixels under another coverage, as
// fill_then_write_row16 does. Returns how far it got: the rest is for the
// narrower loops.
template <bool kUnder>
__attribute__((target("avx2"))) int32 write_row16_avx2(const uint8* under, const uint8* over,
	uint16* __restrict dst, int32 width, uint32 fillValue, const CoverageColors& colors,
	ChangeMarker marker)
{
	const rgb_color low = colors.low, high = colors.high;
	const __m256i lowRed = _mm256_set1_epi16(low.red), lowGreen = _mm256_set1_epi16(low.green),
				  lowBlue = _mm256_set1_epi16(low.blue);
	const __m256i highRed = _mm256_set1_epi16(high.red), highGreen = _mm256_set1_epi16(high.green),
				  highBlue = _mm256_set1_epi16(high.blue);
	const __m256i full = _mm256_set1_epi16(255);
	const __m256i fill = _mm256_set1_epi16(int16_t(fillValue));
	const __m128i zero = _mm_setzero_si128();
	int32 x = 0;
	for (; x + 16 <= width; x += 16) {
		__m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
		__m128i u = kUnder ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x)) : zero;
		if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(u, o), zero)) == 0xffff)
			continue;
		__m256i* pixels = reinterpret_cast<__m256i*>(dst + x);
		__m256i c = _mm256_cvtepu8_epi16(o);
		const __m256i old = _mm256_loadu_si256(pixels);
		__m256i p = old;
		if (kUnder) {
			__m256i keepUnder = _mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(u), _mm256_setzero_si256());
			p = _mm256_blendv_epi8(fill, p, keepUnder);
		}
		__m256i inverse = _mm256_sub_epi16(full, c);
		__m256i red = mix_channel_avx2(lowRed, highRed, c, inverse);
		__m256i green = mix_channel_avx2(lowGreen, highGreen, c, inverse);
		__m256i blue = mix_channel_avx2(lowBlue, highBlue, c, inverse);
		__m256i packed =
			_mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(red, 3), 11),
								_mm256_slli_epi16(_mm256_srli_epi16(green, 2), 5)),
				_mm256_srli_epi16(blue, 3));
		__m256i keepOver = _mm256_cmpeq_epi16(c, _mm256_setzero_si256());
		__m256i result = _mm256_blendv_epi8(packed, p, keepOver);
		// Only the halves whose pixels really change are marked: a headline
		// a pixel higher leaves many as they were, and what is not marked is
		// neither compared nor sent when the bitmap is copied out.
		uint32 same = uint32(_mm256_movemask_epi8(_mm256_cmpeq_epi16(result, old)));
		if (same == 0xffffffffu)
			continue;
		_mm256_storeu_si256(pixels, result);
		// Two mask bits a pixel; each half from its first changed pixel to
		// its last, so that a half's run does not reach into a piece beside
		// it for nothing.
		for (int half = 0; half < 2; half++) {
			uint32 changed = ~(same >> (16 * half)) & 0xffffu;
			if (changed == 0)
				continue;
			int32 first = __builtin_ctz(changed) / 2;
			int32 last = (31 - __builtin_clz(changed)) / 2;
			marker.Run(x + 8 * half + first, last - first + 1);
		}
	}
	return x;
}
#endif

void mix_row16(const uint8* coverage, uint16* __restrict dst, int32 width,
	const CoverageColors& colors, const MixRow565& mix565, ChangeMarker marker)
{
	const uint32* __restrict table = colors.table;
	const __m128i zero = _mm_setzero_si128();
	int32 x = 0;
#ifdef KIT_HAVE_AVX2_FORMS
	if (use_avx2())
		x = write_row16_avx2<false>(nullptr, coverage, dst, width, 0, colors, marker);
#endif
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
void fill_covered_row(const uint8* coverage, Pixel* __restrict dst, int32 width, uint32 value,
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

// One row of a box's coverage laid over a row of the box around it
// (starting at x0, width wide), zero elsewhere; false when the box has no
// such row.
bool spread_row(const CoverageBox& box, int32 y, int32 x0, int32 width, uint8* row)
{
	memset(row, 0, size_t(width));
	if (y < box.y0 || y >= box.y0 + box.height)
		return false;
	memcpy(row + (box.x0 - x0), box.coverage + size_t(y - box.y0) * box.stride, size_t(box.width));
	return true;
}

// A row of B_RGB16 pixels under the fill's coverage (under) and then the
// table's (over): over's covered pixels take their mix, the other pixels
// under's fill keep it, the rest are left alone.
void fill_then_write_row16(const uint8* under, const uint8* over, uint16* __restrict dst,
	int32 width, uint32 fillValue, const CoverageColors& colors, ChangeMarker marker)
{
	const uint32* __restrict table = colors.table;
	int32 x = 0;
#ifdef KIT_HAVE_AVX2_FORMS
	if (use_avx2())
		x = write_row16_avx2<true>(under, over, dst, width, fillValue, colors, marker);
#endif
#if defined(__SSE2__)
	// One colour throughout (low and high the same) needs no case of its
	// own: the mix of a colour with itself is that colour.
	const MixRow565 mix565(colors.low, colors.high);
	const __m128i zero = _mm_setzero_si128();
	const __m128i fill = _mm_set1_epi16(int16_t(fillValue));
	for (; x + 16 <= width; x += 16) {
		__m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x));
		__m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x));
		__m128i underEmpty = _mm_cmpeq_epi8(u, zero);
		__m128i overEmpty = _mm_cmpeq_epi8(o, zero);
		if (_mm_movemask_epi8(_mm_and_si128(underEmpty, overEmpty)) == 0xffff)
			continue;
		marker.Run(x, 16);
		__m128i* pixels = reinterpret_cast<__m128i*>(dst + x);
		for (int half = 0; half < 2; half++) {
			__m128i keepUnder = half == 0 ? _mm_unpacklo_epi8(underEmpty, underEmpty)
										  : _mm_unpackhi_epi8(underEmpty, underEmpty);
			__m128i p = _mm_loadu_si128(pixels + half);
			p = _mm_or_si128(_mm_and_si128(keepUnder, p), _mm_andnot_si128(keepUnder, fill));
			__m128i c = half == 0 ? _mm_unpacklo_epi8(o, zero) : _mm_unpackhi_epi8(o, zero);
			_mm_storeu_si128(pixels + half, mix565.Apply(c, p));
		}
	}
#endif
	for (; x < width; x++) {
		if (over[x] != 0)
			dst[x] = uint16(table[over[x]]);
		else if (under[x] != 0)
			dst[x] = uint16(fillValue);
		else
			continue;
		marker.Run(x, 1);
	}
}

// The same for 32-bit pixels, through the table.
void fill_then_write_row32(const uint8* under, const uint8* over, uint32* __restrict dst,
	int32 width, uint32 fillValue, const uint32* __restrict table, ChangeMarker marker)
{
	int32 x = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	for (; x + 16 <= width; x += 16) {
		__m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x)),
			_mm_loadu_si128(reinterpret_cast<const __m128i*>(over + x)));
		uint32 covered = ~uint32(_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero))) & 0xffffu;
		if (covered != 0)
			marker.Run(x, 16);
		while (covered != 0) {
			int32 k = x + __builtin_ctz(covered);
			dst[k] = over[k] != 0 ? table[over[k]] : fillValue;
			covered &= covered - 1;
		}
	}
#endif
	for (; x < width; x++) {
		if (over[x] != 0)
			dst[x] = table[over[x]];
		else if (under[x] != 0)
			dst[x] = fillValue;
		else
			continue;
		marker.Run(x, 1);
	}
}

// a * b / 255 rounded, as pixman works it out.
inline uint32 mul_un8(uint32 a, uint32 b)
{
	uint32 t = a * b + 0x80;
	return (t + (t >> 8)) >> 8;
}

// The premultiplied colour c at weight w over the opaque pixel base
// (0xRRGGBB), saturating as pixman does: one channel at shift.
inline uint32 over_channel(uint32 c, uint32 base, uint32 w, uint32 inverse, int shift)
{
	uint32 v = mul_un8((c >> shift) & 0xff, w) + mul_un8((base >> shift) & 0xff, inverse);
	return v > 255 ? 255 : v;
}

// Asks for every line of the box's pixels: the scattered writes that follow
// would otherwise stall on each line not in the cache, one after another.
void prefetch_box(const uint8* pixels, int32 bytesPerRow, size_t rowBytes, int32 height)
{
	for (int32 y = 0; y < height; y++) {
		const uint8* line = pixels + size_t(y) * bytesPerRow;
		for (size_t offset = 0; offset < rowBytes + 63; offset += 64)
			__builtin_prefetch(line + std::min(offset, rowBytes - 1), 1, 3);
	}
}

}  // namespace

void set_wide_vectors_allowed(bool allowed)
{
	sAvx2Allowed = allowed;
}

void copy_row(const uint8* src, color_space from, uint8* dst, color_space to, int32 width)
{
	if (from == to) {
		memcpy(dst, src, size_t(width) * (from == B_RGB16 ? 2 : 4));
		return;
	}
	const uint16* pixels = reinterpret_cast<const uint16*>(src);
	uint32* words = reinterpret_cast<uint32*>(dst);
#ifdef KIT_HAVE_AVX2_FORMS
	if (use_avx2()) {
		convert_row_565_avx2(pixels, words, width);
		return;
	}
#endif
	convert_row_565(pixels, words, width);
}

void fill_row(uint8* row, bool sixteen, int32 x0, int32 x1, uint32 pixel)
{
	if (sixteen)
		std::fill(reinterpret_cast<uint16*>(row) + x0, reinterpret_cast<uint16*>(row) + x1 + 1,
			uint16(pixel));
	else
		std::fill(reinterpret_cast<uint32*>(row) + x0, reinterpret_cast<uint32*>(row) + x1 + 1,
			pixel);
}

void add_coverage(uint8* dst, int32 dstStride, const uint8* src, int32 srcStride, int32 width,
	int32 height)
{
	for (int32 y = 0; y < height; y++, dst += dstStride, src += srcStride) {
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
}

void make_mix_table(uint32* entries, color_space space, rgb_color high, rgb_color low)
{
	for (uint32 c = 0; c < 256; c++) {
		uint32 r = mix(low.red, high.red, c);
		uint32 g = mix(low.green, high.green, c);
		uint32 b = mix(low.blue, high.blue, c);
		if (space == B_RGB16)
			entries[c] = pack16(r, g, b);
		else
			entries[c] = (space == B_RGBA32 ? 0xff000000u : 0u) | (r << 16) | (g << 8) | b;
	}
}

uint32 colour_weight(rgb_color high, rgb_color low)
{
	auto distance = [](uint8 a, uint8 b) { return a > b ? uint32(a - b) : uint32(b - a); };
	auto farthest = [](uint8 a) { return std::max(uint32(a), 255 - uint32(a)); };
	uint32 near = std::max({distance(high.red, low.red), distance(high.green, low.green),
		distance(high.blue, low.blue)});
	uint32 far = std::max({farthest(low.red), farthest(low.green), farthest(low.blue)});
	return std::min(uint32(255), (near * 255 + far / 2) / far);
}

namespace {

#if defined(__SSE2__)
// a * b / 255 rounded, as mul_un8, in 16-bit lanes.
inline __m128i mul_un8_epi16(__m128i a, __m128i b)
{
	__m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(0x80));
	return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two premultiplied pixels (16-bit lanes) at the weight over the low colour
// (lanes of its channels), as over_channel works them out; the sums
// saturate when packed.
inline __m128i over_low_epi16(__m128i c, __m128i weight, __m128i low)
{
	__m128i s = mul_un8_epi16(c, weight);
	__m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
	return _mm_add_epi16(s, mul_un8_epi16(low, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}
#endif

// One row of colours in copy mode, four pixels at a time where they are
// not all transparent: the arithmetic of over_channel, lane for lane.
template <typename Pixel>
int32 write_colour_row_copy(const uint32* src, Pixel* __restrict dst, int32 width, uint32 w,
	rgb_color low, uint32 opaque, ChangeMarker marker)
{
	int32 x = 0;
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128i weight = _mm_set1_epi16(int16_t(w));
	const __m128i lows =
		_mm_set_epi16(0, low.red, low.green, low.blue, 0, low.red, low.green, low.blue);
	const __m128i rgb = _mm_set1_epi32(0x00ffffff);
	for (; x + 4 <= width; x += 4) {
		__m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
		__m128i keep = _mm_cmpeq_epi32(c, zero);
		if (_mm_movemask_epi8(keep) == 0xffff)
			continue;
		marker.Run(x, 4);
		__m128i out = _mm_packus_epi16(over_low_epi16(_mm_unpacklo_epi8(c, zero), weight, lows),
			over_low_epi16(_mm_unpackhi_epi8(c, zero), weight, lows));
		out = _mm_and_si128(out, rgb);
		if (sizeof(Pixel) == 4) {
			out = _mm_or_si128(out, _mm_set1_epi32(int32(opaque)));
			__m128i* pixels = reinterpret_cast<__m128i*>(dst + x);
			__m128i old = _mm_loadu_si128(pixels);
			_mm_storeu_si128(pixels,
				_mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, out)));
		} else {
			// 5-6-5 in the low half of each lane, sign-extended so that the
			// pack keeps it whole.
			__m128i packed =
				_mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(out, 8),
											  _mm_set1_epi32(0xf800)),
								 _mm_and_si128(_mm_srli_epi32(out, 5), _mm_set1_epi32(0x07e0))),
					_mm_and_si128(_mm_srli_epi32(out, 3), _mm_set1_epi32(0x001f)));
			packed = _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16);
			keep = _mm_packs_epi32(keep, keep);
			packed = _mm_packs_epi32(packed, packed);
			__m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + x));
			_mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
				_mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, packed)));
		}
	}
#else
	(void)src;
	(void)dst;
	(void)width;
	(void)w;
	(void)low;
	(void)opaque;
	(void)marker;
#endif
	return x;
}

}  // namespace

void write_colours(const ColourRows& rows, const CoverageColors& colors)
{
	const bool copy = colors.table != nullptr;
	const uint32 w = colors.colourWeight;
	const uint32 low =
		(uint32(colors.low.red) << 16) | (uint32(colors.low.green) << 8) | colors.low.blue;
	const uint32 opaque = rows.alpha ? 0xff000000u : 0u;
	uint8* dstRow = rows.pixels;
	const uint32* src = rows.colours;
	for (int32 y = 0; y < rows.height; y++, dstRow += rows.bytesPerRow, src += rows.stride) {
		ChangeMarker marker = rows.changes->Marker(rows.y0 + y, rows.x0);
		uint16* dst16 = reinterpret_cast<uint16*>(dstRow);
		uint32* dst32 = reinterpret_cast<uint32*>(dstRow);
		int32 x = 0;
		if (copy) {
			x = rows.sixteen
					? write_colour_row_copy(src, dst16, rows.width, w, colors.low, opaque, marker)
					: write_colour_row_copy(src, dst32, rows.width, w, colors.low, opaque, marker);
		}
		for (; x < rows.width; x++) {
			uint32 c = src[x];
			if (c == 0)
				continue;
			uint32 base = low;
			if (!copy)
				base = rows.sixteen ? expand565(dst16[x]) & 0xffffff : dst32[x];
			uint32 inverse = 255 - mul_un8(c >> 24, w);
			uint32 r = over_channel(c, base, w, inverse, 16);
			uint32 g = over_channel(c, base, w, inverse, 8);
			uint32 b = over_channel(c, base, w, inverse, 0);
			if (rows.sixteen)
				dst16[x] = uint16(pack16(r, g, b));
			else
				dst32[x] = (copy ? opaque : (dst32[x] & 0xff000000u)) | (r << 16) | (g << 8) | b;
			marker.Run(x, 1);
		}
	}
}

void paint_colours(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 width,
	int32 height)
{
	for (int32 y = 0; y < height; y++, dst += dstStride, src += srcStride) {
		for (int32 x = 0; x < width; x++) {
			uint32 c = src[x];
			if (c == 0)
				continue;
			uint32 d = dst[x];
			uint32 inverse = 255 - (c >> 24);
			uint32 a = std::min(uint32(255), (c >> 24) + mul_un8(d >> 24, inverse));
			dst[x] = (a << 24) | (over_channel(c, d, 255, inverse, 16) << 16)
					 | (over_channel(c, d, 255, inverse, 8) << 8)
					 | over_channel(c, d, 255, inverse, 0);
		}
	}
}

void write_coverage(const CoverageRows& rows, const CoverageColors& colors)
{
	const int32 w = rows.width, h = rows.height;
	const uint32* table = colors.table;
	prefetch_box(rows.pixels, rows.bytesPerRow, size_t(w) * (rows.sixteen ? 2 : 4), h);
	// Each colour channel of the table runs monotonically from low to high, so
	// equal ends mean one colour throughout.
	if (table != nullptr && table[1] == table[255]) {
		fill_coverage(rows, table[255]);
		return;
	}
#if defined(__SSE2__)
	MixRow565 mix565(colors.low, colors.high);
#endif
	uint8* dstRow = rows.pixels;
	const uint8* coverage = rows.coverage;
	for (int32 y = 0; y < h; y++, dstRow += rows.bytesPerRow, coverage += rows.stride) {
		// The pieces of the row with ink, for the next copy out of the canvas.
		ChangeMarker marker = rows.changes->Marker(rows.y0 + y, rows.x0);
		if (rows.sixteen) {
			uint16* dst = reinterpret_cast<uint16*>(dstRow);
			if (table != nullptr) {
#if defined(__SSE2__)
				mix_row16(coverage, dst, w, colors, mix565, marker);
#else
				write_table_row(coverage, dst, w, table, marker);
#endif
			} else {
				blend_row16(coverage, dst, w, colors.high, colors.alphaScale);
				marker.Run(0, w);
			}
		} else {
			uint32* dst = reinterpret_cast<uint32*>(dstRow);
			if (table != nullptr)
				write_table_row(coverage, dst, w, table, marker);
			else {
				blend_row32(coverage, dst, w, colors.high, colors.alphaScale);
				marker.Run(0, w);
			}
		}
	}
}

void fill_coverage(const CoverageRows& rows, uint32 value)
{
	uint8* dstRow = rows.pixels;
	const uint8* coverage = rows.coverage;
	for (int32 y = 0; y < rows.height; y++, dstRow += rows.bytesPerRow, coverage += rows.stride) {
		ChangeMarker marker = rows.changes->Marker(rows.y0 + y, rows.x0);
		if (rows.sixteen)
			fill_covered_row(coverage, reinterpret_cast<uint16*>(dstRow), rows.width, value,
				marker);
		else
			fill_covered_row(coverage, reinterpret_cast<uint32*>(dstRow), rows.width, value,
				marker);
	}
}

void fill_then_write_coverage(const CanvasBits& canvas, const CoverageBox& fill, uint32 fillValue,
	const CoverageBox& over, const CoverageColors& colors)
{
	const int32 x0 = std::min(fill.x0, over.x0), y0 = std::min(fill.y0, over.y0);
	const int32 x1 = std::max(fill.x0 + fill.width, over.x0 + over.width);
	const int32 y1 = std::max(fill.y0 + fill.height, over.y0 + over.height);
	const int32 width = x1 - x0;
	const size_t pixelBytes = canvas.sixteen ? 2 : 4;
	uint8* pixels = canvas.bits + size_t(y0) * canvas.bytesPerRow + size_t(x0) * pixelBytes;
	prefetch_box(pixels, canvas.bytesPerRow, size_t(width) * pixelBytes, y1 - y0);
	// Both coverages row by row over the whole width, so that one loop reads
	// them side by side.
	static thread_local std::vector<uint8> tRows;
	if (tRows.size() < size_t(width) * 2)
		tRows.resize(size_t(width) * 2);
	uint8* under = tRows.data();
	uint8* overRow = under + width;
	for (int32 y = y0; y < y1; y++, pixels += canvas.bytesPerRow) {
		bool any = spread_row(fill, y, x0, width, under);
		if (!spread_row(over, y, x0, width, overRow) && !any)
			continue;
		ChangeMarker marker = canvas.changes->Marker(y, x0);
		if (canvas.sixteen) {
			fill_then_write_row16(under, overRow, reinterpret_cast<uint16*>(pixels), width,
				fillValue, colors, marker);
		} else {
			fill_then_write_row32(under, overRow, reinterpret_cast<uint32*>(pixels), width,
				fillValue, colors.table, marker);
		}
	}
}

}  // namespace BPrivate
