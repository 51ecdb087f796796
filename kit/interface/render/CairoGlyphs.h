#pragma once

// Cairo's own way with the glyphs of a shaped line, which come from several
// faces: placing the whole line at a size, measuring the ink of a run of
// placed glyphs, compositing them. The text renderer's reference, and its
// way for glyphs it keeps no picture of.

#include <cairo.h>

#include <string_view>
#include <vector>

#include "Font.h"
#include "Point.h"

namespace BPrivate {

// The whole line at the font's size with its origin at where, each glyph
// advanced from the one before, each with its scaled font. Returns where
// the pen ends.
double place_line(const BFont& font, std::string_view utf8, BPoint where,
	std::vector<cairo_glyph_t>* placed, std::vector<cairo_scaled_font_t*>* fonts);

// The ink box of glyphs first to last (excluded), each in its own font, in
// the glyphs' pixels; false when they ink nothing.
bool ink_box(const cairo_glyph_t* glyphs, cairo_scaled_font_t* const* fonts, size_t first,
	size_t last, double* left, double* top, double* right, double* bottom);

// Cairo's glyph compositing of glyphs first to last, a call per font.
void show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, cairo_scaled_font_t* const* fonts,
	size_t first, size_t last);

}  // namespace BPrivate
