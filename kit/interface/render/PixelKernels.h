#pragma once

// The loops that work pixels out row by row, with their SSE2 and AVX2 forms:
// 5-6-5 rows widened to 32 bits, solid fills, glyph coverage added up, and
// coverage written into pixels (through a table of colours, a 5-6-5 mix
// worked out eight pixels at a time, a fill, or a blend over the pixels).
// They know nothing of clips, glyphs or Cairo: Canvas and TextRenderer
// decide what goes where and call these. Every vector form writes the words
// the plain loop writes, and those are the words Cairo writes; the tests
// compare them.

#include "ChangeTracker.h"
#include "GraphicsDefs.h"

namespace BPrivate {

// Tests turn the AVX2 forms off to check the SSE2 ones on a processor that
// has both; not for use while other threads draw.
void set_wide_vectors_allowed(bool allowed);

// Copies width pixels of a row: 5-6-5 widened to 32-bit words 0xffRRGGBB
// when from is B_RGB16 and to B_RGB32, else a row of the same format.
void copy_row(const uint8* src, color_space from, uint8* dst, color_space to, int32 width);
// Sets pixels x0 to x1 of a row of B_RGB16 (sixteen) or 32-bit pixels.
void fill_row(uint8* row, bool sixteen, int32 x0, int32 x1, uint32 pixel);

// Adds a box of coverage (A8, rows stride apart) into another, saturating
// at 255; the two do not overlap.
void add_coverage(uint8* dst, int32 dstStride, const uint8* src, int32 srcStride, int32 width,
	int32 height);

// One channel of the mix of from and to by coverage (0 to 255).
inline uint8 mix(uint32 from, uint32 to, uint32 coverage)
{
	return uint8((from * (255 - coverage) + to * coverage + 127) / 255);
}
// The 256 pixels mix(low, high, coverage) in the format, for copy mode.
void make_mix_table(uint32* entries, color_space space, rgb_color high, rgb_color low);

// How coverage becomes pixels: in copy mode through the mix table, which
// the pixels' own colour does not enter; without a table the high colour
// is blended over the pixels, its alpha scaled by alphaScale / 255.
// Colour glyphs keep their own colours and are painted at colourWeight /
// 255: over the low colour in copy mode, over the pixels otherwise.
struct CoverageColors {
	const uint32* table = nullptr;
	rgb_color high = {0, 0, 0, 255};
	rgb_color low = {0, 0, 0, 255};
	uint32 alphaScale = 255;
	uint32 colourWeight = 255;
};

// The weight colour glyphs are painted at in copy mode: how far the high
// colour stands from the low one, against the farthest any colour stands
// from it. Text in the low colour (an erase) paints them in the low colour
// too, text of full contrast at full strength, and a ticker's headline
// that brightens from grey brightens its emoji with it.
uint32 colour_weight(rgb_color high, rgb_color low);

// Rows of coverage over a box of pixels of the same size.
struct CoverageRows {
	const uint8* coverage = nullptr;
	int32 stride = 0;
	// The box's left-top pixel.
	uint8* pixels = nullptr;
	int32 bytesPerRow = 0;
	// B_RGB16 pixels, else 32-bit ones.
	bool sixteen = false;
	int32 width = 0;
	int32 height = 0;
	// Gets the pieces each row inks; x0, y0 is the box's left-top in its
	// canvas.
	ChangeTracker* changes = nullptr;
	int32 x0 = 0;
	int32 y0 = 0;
};

// Writes the coverage wherever it is not zero and leaves the other pixels
// alone.
void write_coverage(const CoverageRows& rows, const CoverageColors& colors);
// The same with one colour for every coverage (value, a pixel of the rows'
// format): what a text erased in black amounts to.
void fill_coverage(const CoverageRows& rows, uint32 value);

// Rows of colour glyphs (premultiplied ARGB) over a box of pixels of the
// same size, like CoverageRows.
struct ColourRows {
	const uint32* colours = nullptr;
	// In pixels.
	int32 stride = 0;
	uint8* pixels = nullptr;
	int32 bytesPerRow = 0;
	bool sixteen = false;
	// B_RGBA32 pixels: written opaque in copy mode, as the table writes them.
	bool alpha = false;
	int32 width = 0;
	int32 height = 0;
	ChangeTracker* changes = nullptr;
	int32 x0 = 0;
	int32 y0 = 0;
};

// Paints the colours wherever they are not transparent, at colors'
// colourWeight: the colours times the weight, over the low colour in copy
// mode (colors.table set), over the pixels otherwise, with the arithmetic
// of Cairo's OVER through a constant alpha. The other pixels are left
// alone, so the same colours painted at weight 0 in copy mode write the
// low colour on exactly the pixels a drawing at any weight wrote.
void write_colours(const ColourRows& rows, const CoverageColors& colors);

// Paints a box of colours (premultiplied ARGB, strides in pixels) over
// another, as Cairo's OVER does; the two do not overlap.
void paint_colours(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 width,
	int32 height);

// A box of coverage placed in its canvas: left-top at x0, y0.
struct CoverageBox {
	const uint8* coverage = nullptr;
	int32 stride = 0;
	int32 x0 = 0;
	int32 y0 = 0;
	int32 width = 0;
	int32 height = 0;
};

// A canvas's pixels, for writes that place their boxes themselves.
struct CanvasBits {
	uint8* bits = nullptr;
	int32 bytesPerRow = 0;
	bool sixteen = false;
	ChangeTracker* changes = nullptr;
};

// Fills the pixels under fill's coverage with fillValue and then writes
// over's coverage through colors (copy mode: colors.table is set) in one
// pass over the box around both, so that a text erased and drawn again a
// pixel higher has each pixel written once: every pixel ends as the two
// writes one after the other leave it. Both boxes lie inside the canvas; the
// change bits get the pieces either inks.
void fill_then_write_coverage(const CanvasBits& canvas, const CoverageBox& fill, uint32 fillValue,
	const CoverageBox& over, const CoverageColors& colors);

}  // namespace BPrivate
