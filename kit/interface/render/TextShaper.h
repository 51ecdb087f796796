#pragma once

// A string laid out as one line, the way a reader expects it: split into
// runs by the bidirectional algorithm (FriBidi), by script, and by face (the
// style's first face wherever it has the characters, else the best of the
// others that have them), each run shaped by HarfBuzz (joined Arabic,
// Devanagari conjuncts and marks, ligatures, kerning), and the runs put in
// visual order. Positions are in ems, so that one shaping serves every size
// the string is drawn at: a ticker's headline grows through its band a
// little in every frame and is shaped once.
//
// A character no installed face has is drawn as its run's face's .notdef
// glyph, the box; nothing else draws one.

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {

struct LineGlyph {
	// The glyph in its face of the style.
	uint32 index;
	uint16 face;
	// Its run reads right to left.
	bool rtl;
	// The byte offset of the first character of the cluster it belongs to.
	uint32 cluster;
	// Ems; offsets move the glyph from its pen position, y downwards.
	float xAdvance;
	float xOffset;
	float yOffset;
};

struct ShapedLine {
	// Left to right as drawn.
	std::vector<LineGlyph> glyphs;
	// The faces the glyphs use, each once.
	std::vector<uint16> faces;
	// The paragraph reads right to left (its first strong character is).
	bool rtl = false;
};

// The string (valid UTF-8) laid out in the style (see font_style), from the
// lines the calling thread laid out last or anew.
std::shared_ptr<const ShapedLine> shape_line(int32 style, std::string_view utf8);

// A glyph's advance at a size in pixels: whole pixels, as Cairo's hinted
// metrics have always given them, so that the glyphs of a string drawn at a
// whole-pixel step keep their pixel offsets.
inline double glyph_advance(const LineGlyph& glyph, double size)
{
	return std::floor(double(glyph.xAdvance) * size + 0.5);
}

// The line's advance at the size, its glyphs' advances added to x one by one.
double line_end(const ShapedLine& line, double size, double x);

}  // namespace BPrivate
