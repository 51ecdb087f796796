// Colour glyphs (the emoji face's bitmaps) keep their own colours: the kit
// paints them at a weight, over the low colour in copy mode and over the
// pixels in the blending modes, and that is what Cairo itself paints when
// it shows the same placed glyphs into a group and paints the group through
// a mask of that weight. Both of the renderer's ways (kept pictures and
// Cairo's compositing) are compared with it byte for byte.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CairoGlyphs.h"
#include "CanvasPixels.h"
#include "Font.h"
#include "TextRenderer.h"

using BPrivate::TextRenderer;

namespace {

// Emoji of several faces' sequences: one alone, a skin tone, a family
// joined by ZWJs, a flag, two side by side.
const char* kEmoji = "\xf0\x9f\xa6\x8a \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd "
					 "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
					 "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa \xf0\x9f\x98\x80\xf0\x9f\x8c\x8d";

struct ColourCase {
	const char* name;
	color_space space;
	drawing_mode mode;
	rgb_color high;
	rgb_color low;
	// What the emoji are painted at: the headline's brightness against its
	// low colour in copy mode, the high colour's alpha in B_OP_ALPHA.
	uint8 weight;
};

const ColourCase kCases[] = {
	{"WhiteOnBlack", B_RGB32, B_OP_COPY, {255, 255, 255, 255}, {0, 0, 0, 255}, 255},
	{"WhiteOnBlack16", B_RGB16, B_OP_COPY, {255, 255, 255, 255}, {0, 0, 0, 255}, 255},
	// A ticker's headline outside its band, and its info texts.
	{"GreyOnBlack", B_RGB32, B_OP_COPY, {80, 80, 80, 255}, {0, 0, 0, 255}, 80},
	{"GreyOnBlack16", B_RGB16, B_OP_COPY, {80, 80, 80, 255}, {0, 0, 0, 255}, 80},
	{"PinkOnBlack16", B_RGB16, B_OP_COPY, {255, 200, 200, 255}, {0, 0, 0, 255}, 255},
	// The erase: the low colour wherever the emoji were drawn.
	{"BlackOnBlack16", B_RGB16, B_OP_COPY, {0, 0, 0, 255}, {0, 0, 0, 255}, 0},
	{"BlackOnWhite", B_RGB32, B_OP_COPY, {0, 0, 0, 255}, {255, 255, 255, 255}, 255},
	{"GreyOnWhite", B_RGBA32, B_OP_COPY, {128, 128, 128, 255}, {255, 255, 255, 255}, 127},
	{"Over", B_RGB32, B_OP_OVER, {10, 20, 30, 255}, {0, 0, 0, 255}, 255},
	{"Over16", B_RGB16, B_OP_OVER, {10, 20, 30, 255}, {0, 0, 0, 255}, 255},
	{"HalfAlpha", B_RGB32, B_OP_ALPHA, {255, 255, 255, 128}, {0, 0, 0, 255}, 128},
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
	*os << c.name;
}

cairo_format_t format_of(color_space space)
{
	if (space == B_RGB16)
		return CAIRO_FORMAT_RGB16_565;
	return space == B_RGBA32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
}

// Fills the canvas as both sides start: the low colour in copy mode, else
// stripes of colour for the blend to meet.
void fill_background(CanvasPixels& pixels, const ColourCase& c)
{
	BPrivate::Canvas& canvas = pixels.canvas;
	if (c.mode == B_OP_COPY) {
		BPrivate::canvas_fill_rect(canvas, canvas.Rect(), canvas.Rect(), c.low);
		return;
	}
	for (int32 x = 0; x < canvas.Width(); x += 4) {
		rgb_color stripe = {uint8(x * 3), uint8(255 - x), uint8(x * 7), 255};
		BPrivate::canvas_fill_rect(canvas, canvas.Rect(), BRect(x, 0, x + 3, canvas.Height() - 1),
			stripe);
	}
}

// Where two canvases first differ, for the failure message; empty when
// they do not. The unused byte of B_RGB32 (Cairo's RGB24) is not compared:
// pixman leaves an alpha there.
std::string first_difference(CanvasPixels& a, CanvasPixels& b)
{
	uint32 used = a.canvas.Space() == B_RGB32 ? 0x00ffffffu : 0xffffffffu;
	for (int32 y = 0; y < a.canvas.Height(); y++) {
		for (int32 x = 0; x < a.canvas.Width(); x++) {
			if ((a.At(x, y) & used) != (b.At(x, y) & used)) {
				char text[80];
				snprintf(text, sizeof(text), "at %d,%d: %08x against %08x", x, y, a.At(x, y),
					b.At(x, y));
				return text;
			}
		}
	}
	return std::string();
}

class ColourGlyphs : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourGlyphs, PaintedAsCairoPaintsThem)
{
	const ColourCase& c = GetParam();
	const int32 width = 360, height = 90;
	CanvasPixels cached(width, height, c.space);
	CanvasPixels kitCairo(width, height, c.space);
	CanvasPixels cairo(width, height, c.space);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	const int32 length = int32(strlen(kEmoji));

	cairo_surface_t* weight = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
	cairo_t* weightCr = cairo_create(weight);
	cairo_set_source_rgba(weightCr, 0, 0, 0, c.weight / 255.0);
	cairo_set_operator(weightCr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(weightCr);
	cairo_destroy(weightCr);
	cairo_surface_flush(weight);
	ASSERT_EQ(cairo_image_surface_get_data(weight)[0], c.weight);

	struct Placing {
		float size;
		BPoint where;
	} placings[] = {{9.0f, {3, 20}}, {13.5f, {2.25f, 40.5f}}, {20.0f, {-7.6f, 70.3f}},
		{31.3f, {40.5f, 60.5f}}, {60.0f, {100.2f, 85.9f}}};
	for (const Placing& placing : placings) {
		SCOPED_TRACE(std::string("size ") + std::to_string(placing.size));
		for (CanvasPixels* pixels : {&cached, &kitCairo, &cairo})
			fill_background(*pixels, c);
		BFont font(be_plain_font);
		font.SetSize(placing.size);
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), placing.where, kEmoji, length,
			font, c.high, c.low, c.mode);
		cairoRenderer.Draw(kitCairo.canvas, kitCairo.canvas.Rect(), placing.where, kEmoji, length,
			font, c.high, c.low, c.mode);

		std::vector<cairo_glyph_t> glyphs;
		std::vector<cairo_scaled_font_t*> fonts;
		BPrivate::place_line(font, kEmoji, placing.where, &glyphs, &fonts);
		std::vector<uint8>& bytes = cairo.Bytes();
		cairo_surface_t* surface = cairo_image_surface_create_for_data(bytes.data(),
			format_of(c.space), width, height, cairo.bytesPerRow);
		cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
		cairo_t* layerCr = cairo_create(layer);
		BPrivate::show_glyphs(layerCr, glyphs.data(), fonts.data(), 0, glyphs.size());
		cairo_destroy(layerCr);
		// Cairo still takes the new surface for clear after painting colour
		// glyphs into it, and would paint nothing of it.
		cairo_surface_mark_dirty(layer);
		cairo_t* cr = cairo_create(surface);
		cairo_set_source_surface(cr, layer, 0, 0);
		cairo_mask_surface(cr, weight, 0, 0);
		cairo_destroy(cr);
		cairo_surface_destroy(layer);
		cairo_surface_finish(surface);
		cairo_surface_destroy(surface);

		ASSERT_EQ(first_difference(cached, cairo), "");
		ASSERT_EQ(first_difference(kitCairo, cairo), "");
	}
	cairo_surface_destroy(weight);

	// Not a silhouette in the text's colour: the fox is orange, whatever
	// the high colour.
	if (c.weight == 255 && c.space != B_RGB16) {
		bool orange = false;
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				uint32 p = cached.At(x, y);
				int32 r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
				orange = orange || (r > 200 && g > 60 && g < 160 && b < 60);
			}
		}
		EXPECT_TRUE(orange);
	}
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourGlyphs, testing::ValuesIn(kCases),
	[](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

}  // namespace
