/*
 * Turns a line of text into placed Cairo glyphs, then measures or draws ranges of them. place_line
 * fills two parallel arrays, and glyph i belongs with font i in both other functions. These split
 * their range into runs of one font pointer, since a Cairo call takes one font: A A B A makes
 * three calls.
 */
#include "CairoGlyphs.h"

#include <algorithm>
#include <memory>

#include "ScaledFonts.h"
#include "TextShaper.h"

namespace BPrivate {

double place_line(const BFont& font, std::string_view utf8, BPoint where,
	std::vector<cairo_glyph_t>* placed, std::vector<cairo_scaled_font_t*>* fonts)
{
	std::shared_ptr<const ShapedLine> line = shape_line(font_style(font), utf8);
	double size = font_pixel_size(font);
	// One slot per face, filled on first use; glyph.face indexes it unchecked.
	std::vector<cairo_scaled_font_t*> faceFonts(size_t(std::max(count_faces(font_style(font)), 1)));
	placed->clear();
	fonts->clear();
	double x = where.x;
	for (const LineGlyph& glyph : line->glyphs) {
		cairo_scaled_font_t*& scaled = faceFonts[glyph.face];
		if (scaled == nullptr)
			scaled = scaled_font_for(font, glyph.face);
		// Offsets are fractions of the size: 0.1 at size 20 shifts this glyph 2 pixels, leaving
		// the pen alone.
		placed->push_back(cairo_glyph_t{glyph.index, x + double(glyph.xOffset) * size,
			where.y + double(glyph.yOffset) * size});
		fonts->push_back(scaled);
		x += glyph_advance(glyph, size);
	}
	return x;
}

bool ink_box(const cairo_glyph_t* glyphs, cairo_scaled_font_t* const* fonts, size_t first,
	size_t last, double* left, double* top, double* right, double* bottom)
{
	bool inked = false;
	for (size_t start = first; start < last;) {
		size_t end = start + 1;
		while (end < last && fonts[end] == fonts[start])
			end++;
		// Relative to the first glyph of the group, as Cairo measures.
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(fonts[start], glyphs + start, int(end - start), &extents);
		// A run without ink, such as spaces, must not stretch the box.
		if (extents.width > 0 && extents.height > 0) {
			// A glyph at 10 with bearing -1 and width 6 spans 9 to 15.
			double x0 = glyphs[start].x + extents.x_bearing;
			double y0 = glyphs[start].y + extents.y_bearing;
			double x1 = x0 + extents.width, y1 = y0 + extents.height;
			*left = inked ? std::min(*left, x0) : x0;
			*top = inked ? std::min(*top, y0) : y0;
			*right = inked ? std::max(*right, x1) : x1;
			*bottom = inked ? std::max(*bottom, y1) : y1;
			inked = true;
		}
		start = end;
	}
	// When false, the four outputs were never set.
	return inked;
}

void show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, cairo_scaled_font_t* const* fonts,
	size_t first, size_t last)
{
	for (size_t start = first; start < last;) {
		size_t end = start + 1;
		while (end < last && fonts[end] == fonts[start])
			end++;
		cairo_set_scaled_font(cr, fonts[start]);
		cairo_show_glyphs(cr, glyphs + start, int(end - start));
		start = end;
	}
}

}  // namespace BPrivate
