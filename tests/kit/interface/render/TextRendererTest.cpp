// Kept glyph pictures draw exactly what Cairo's own glyph compositing draws
// of the same shaped glyphs: random strings of several scripts at random
// sizes and fractional positions (ties at half pixels included), clipped and
// overlapping, in every canvas format and mode, are drawn both ways and
// compared word for word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CanvasPixels.h"
#include "Font.h"
#include "GlyphCache.h"
#include "TextRenderer.h"

using BPrivate::TextRenderer;

namespace {

std::string random_text(std::mt19937& random)
{
	// Other scripts come from other faces, joined, reordered and with marks
	// offset onto their letters.
	static const char* kPieces[] = {"Wave", "fj", "ij", "AV", " ", "gy", "Q", "..", "ÄÖü", "€", "W",
		"ffi", "1234", "—", "Ωμ", "k", "T,", "\t", "北京新闻", "پاکستان میں", "दिल्ली में",
		"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "Zu\xcc\x88rich a\xcc\x88\xcc\x81", "\xf0\x9f\xa6\x8a",
		"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"};
	std::string text;
	int count = 1 + int(random() % 8);
	for (int i = 0; i < count; i++)
		text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
	return text;
}

struct RendererCase {
	color_space space;
	drawing_mode mode;
};

class CachedGlyphs : public testing::TestWithParam<RendererCase> {};

TEST_P(CachedGlyphs, DrawWhatCairoDraws)
{
	const RendererCase& c = GetParam();
	const int32 width = 320, height = 120;
	CanvasPixels cached(width, height, c.space);
	CanvasPixels cairo(width, height, c.space);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);

	std::mt19937 random(11 + int(c.space) + int(c.mode));
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	for (int i = 0; i < 300; i++) {
		std::string text = random_text(random);
		BFont font(be_plain_font);
		font.SetSize(6 + unit(random) * 40);
		if (i % 5 == 0)
			font.SetFace(B_BOLD_FACE);
		// Quarter pixels hit the rounding ties; the rest are arbitrary.
		float x = (i % 2 == 0) ? -30 + (random() % 1400) / 4.0f : -30 + unit(random) * 350;
		float y = (i % 2 == 0) ? (random() % 560) / 4.0f : unit(random) * 140;
		BRect clip(0, 0, width - 1, height - 1);
		if (i % 7 == 0)
			clip = BRect(random() % 100, random() % 40, 100 + random() % 200, 40 + random() % 80);
		rgb_color high = {uint8(random()), uint8(random()), uint8(random()), uint8(random())};
		rgb_color low = {uint8(random()), uint8(random()), uint8(random()), 255};
		// Drawn in its low colour, as an erase is.
		if (i % 4 == 3)
			high = {low.red, low.green, low.blue, high.alpha};
		float a = cachedRenderer.Draw(cached.canvas, clip, BPoint(x, y), text.c_str(),
			int32(text.size()), font, high, low, c.mode);
		float b = cairoRenderer.Draw(cairo.canvas, clip, BPoint(x, y), text.c_str(),
			int32(text.size()), font, high, low, c.mode);
		ASSERT_EQ(a, b) << text;
		size_t first = 0;
		while (first < cached.Bytes().size() && cached.Bytes()[first] == cairo.Bytes()[first])
			first++;
		ASSERT_EQ(first, cached.Bytes().size())
			<< "row " << first / cached.bytesPerRow << " byte " << first % cached.bytesPerRow
			<< ": " << int(cached.Bytes()[first]) << " against " << int(cairo.Bytes()[first])
			<< ", string " << i << " \"" << text << "\" size " << font.Size() << " at " << x << ","
			<< y;
	}
}

TEST(CachedGlyphs, ManyFontsInOneThread)
{
	// More glyph pictures than a thread keeps: the cache starts again between
	// strings, never inside one.
	CanvasPixels cached(200, 60, B_RGB32);
	CanvasPixels cairo(200, 60, B_RGB32);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	const rgb_color high = {255, 255, 255, 255};
	const rgb_color low = {0, 0, 0, 255};
	const char* text = "Waves jÃQ";
	for (int i = 0; i < 640; i++) {
		BFont font(be_plain_font);
		font.SetSize(8 + i / 32.0f);
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), BPoint(2, 40), text,
			int32(strlen(text)), font, high, low, B_OP_COPY);
		cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), BPoint(2, 40), text,
			int32(strlen(text)), font, high, low, B_OP_COPY);
		ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "size " << font.Size();
	}
}

INSTANTIATE_TEST_SUITE_P(Modes, CachedGlyphs,
	testing::Values(RendererCase{B_RGB16, B_OP_COPY}, RendererCase{B_RGB32, B_OP_COPY},
		RendererCase{B_RGBA32, B_OP_COPY}, RendererCase{B_RGB16, B_OP_OVER},
		RendererCase{B_RGB32, B_OP_ALPHA}));

TEST(CachedGlyphs, LargeGlyphsAndLongStrings)
{
	// Glyphs too large to keep and strings of many glyphs take the other ways
	// through the renderer; they must still agree.
	CanvasPixels cached(1200, 400, B_RGB16);
	CanvasPixels cairo(1200, 400, B_RGB16);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	const rgb_color high = {230, 220, 10, 255};
	const rgb_color low = {0, 0, 0, 255};
	struct {
		float size;
		std::string text;
	} cases[] = {
		{300.0f, "Wg"},
		{12.5f, std::string(200, 'x') + " and W, W, W; " + std::string(100, 'j')},
		{40.0f, "Mixed \xC3\xA9 text with a large \xE2\x82\xAC sign"},
	};
	float y = 300;
	for (const auto& c : cases) {
		BFont font(be_plain_font);
		font.SetSize(c.size);
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), BPoint(3.5f, y), c.text.c_str(),
			int32(c.text.size()), font, high, low, B_OP_COPY);
		cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), BPoint(3.5f, y), c.text.c_str(),
			int32(c.text.size()), font, high, low, B_OP_COPY);
		y += 40;
	}
	EXPECT_EQ(cached.Bytes(), cairo.Bytes());
	int32 lit = 0;
	for (uint8 byte : cached.Bytes())
		lit += byte != 0;
	EXPECT_GT(lit, 1000);
}

TEST(CopyMode, SixteenBitTextIsTheFiveSixFiveOfThirtyTwoBitText)
{
	// Both formats mix the low and the high colour by the coverage; the 16-bit
	// writer works the mix out itself, so it must land on exactly the 5-6-5 of
	// what the 32-bit one writes, edge pixels and overdrawn strings included.
	const int32 width = 300, height = 100;
	CanvasPixels sixteen(width, height, B_RGB16);
	CanvasPixels wide(width, height, B_RGB32);
	TextRenderer renderer;
	std::mt19937 random(5);
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	for (int i = 0; i < 200; i++) {
		std::string text = random_text(random);
		BFont font(be_plain_font);
		font.SetSize(6 + unit(random) * 50);
		BPoint where(-20 + unit(random) * 300, unit(random) * 110);
		rgb_color high = {uint8(random()), uint8(random()), uint8(random()), 255};
		rgb_color low = {uint8(random()), uint8(random()), uint8(random()), 255};
		if (i % 10 == 0)
			high = {255, 255, 255, 255};
		if (i % 10 == 1)
			low = {0, 0, 0, 255};
		renderer.Draw(sixteen.canvas, sixteen.canvas.Rect(), where, text.c_str(),
			int32(text.size()), font, high, low, B_OP_COPY);
		renderer.Draw(wide.canvas, wide.canvas.Rect(), where, text.c_str(), int32(text.size()),
			font, high, low, B_OP_COPY);
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				uint32 p = wide.At(x, y);
				uint32 expected = (((p >> 16) & 0xff) >> 3) << 11 | (((p >> 8) & 0xff) >> 2) << 5
								  | ((p & 0xff) >> 3);
				ASSERT_EQ(sixteen.At(x, y), expected)
					<< "at " << x << "," << y << ", string " << i << " \"" << text << "\"";
			}
		}
	}
}

}  // namespace

namespace {

TEST(LongText, ShapedAndMaskedOnlyAsFarAsTheCanvasShows)
{
	// One headline of 65,536 characters in a ticker's bitmap, drawn as the
	// ticker draws it: rising a pixel a step, erased at its old place, larger
	// and further left in a band; then from origins left of the canvas and
	// right of it. The pixels are those of Cairo drawing the whole string,
	// while the string is shaped and masked only as far as the canvas shows.
	const int32 width = 390, height = 150;
	CanvasPixels cached(width, height, B_RGB16);
	CanvasPixels cairo(width, height, B_RGB16);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	std::string text;
	for (int i = 0; text.size() < 65536; i++)
		text += "Headline " + std::to_string(i) + ": Waves, fjords & \xc3\x84\xc3\x96\xc3\xbc ";
	text.resize(65536);
	const int32 length = int32(text.size());
	const rgb_color black = {0, 0, 0, 255};

	auto check_bounded = [&](const BFont& font) {
		BPrivate::ShapedText* shaped =
			BPrivate::find_shaped_text(font, text.data(), text.size(), 0);
		ASSERT_NE(shaped, nullptr);
		EXPECT_FALSE(shaped->complete);
		EXPECT_LT(shaped->indices.size(), size_t(400));
		const BPrivate::TextMask* mask = BPrivate::kept_mask(shaped);
		if (mask != nullptr) {
			EXPECT_LT(mask->width, width + 300);
			EXPECT_LT(mask->coverage.size(), size_t(64 * 1024));
		}
	};
	auto both = [&](BPoint where, const BFont& font, rgb_color high) {
		float a = cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), where, text.data(),
			length, font, high, black, B_OP_COPY);
		float b = cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), where, text.data(), length,
			font, high, black, B_OP_COPY);
		EXPECT_EQ(a, b) << "at " << where.x << "," << where.y;
	};

	BFont drawn(be_plain_font);
	BPoint drawnAt(0, 0);
	bool erase = false;
	for (int32 y = height + 10; y > 0; y -= 7) {
		if (erase)
			both(drawnAt, drawn, black);
		float band = std::max(0.0f, 1.0f - std::abs(float(y) - 75.0f) / 40.0f);
		BFont font(be_plain_font);
		font.SetSize(12.0f + 8.0f * band);
		BPoint where(float(40 - int32(30 * band)), float(y));
		uint8 grey = uint8(80 + int32(175 * band));
		both(where, font, rgb_color{grey, grey, grey, 255});
		ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "at " << y;
		check_bounded(font);
		drawn = font;
		drawnAt = where;
		erase = true;
	}
	BFont font(be_plain_font);
	font.SetSize(14.5f);
	for (float x : {-3000.25f, -17.5f, 389.0f, 600.0f}) {
		both(BPoint(x, 60.3f), font, rgb_color{255, 255, 255, 255});
		ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "from " << x;
	}
	int32 lit = 0;
	for (uint8 byte : cached.Bytes())
		lit += byte != 0;
	EXPECT_GT(lit, 1000);
}

}  // namespace
