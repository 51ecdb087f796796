#pragma once

// Drawing text into a Canvas.
//
// In B_OP_COPY the glyphs are blended against the low colour and written
// opaquely wherever a glyph covers a pixel, leaving the other pixels alone:
// Cairo has no such operator (SOURCE through a glyph mask still blends with
// the destination), so the coverage is rendered into a zeroed A8 scratch
// surface and written through a 256-entry table of mix(low, high, coverage).
// Drawing the same string again in the low colour therefore erases it
// exactly, which the ticker relies on. Other modes blend with the pixels below.

#include <cstdint>
#include <string>

#include "Canvas.h"
#include "Font.h"
#include "GraphicsDefs.h"

struct _cairo_scaled_font;

namespace BPrivate {

// The scaled font for a font (cached for the program's life; thread-safe).
_cairo_scaled_font* scaled_font_for(const BFont& font);
// Text as valid UTF-8: bytes that are not UTF-8 are taken as Latin-1.
std::string sanitize_utf8(const char* text, int32 length);

class TextRenderer {
public:
	TextRenderer();
	// Draws text with its baseline origin at where (canvas pixels) and returns
	// the advance.
	float Draw(Canvas& canvas, BRect clip, BPoint where, const char* text, int32 length,
		const BFont& font, rgb_color high, rgb_color low, drawing_mode mode);

private:
	void _PrepareTable(color_space space, rgb_color high, rgb_color low);

	bool fTableValid;
	color_space fTableSpace;
	rgb_color fTableHigh;
	rgb_color fTableLow;
	uint32 fTable[256];
};

}  // namespace BPrivate
