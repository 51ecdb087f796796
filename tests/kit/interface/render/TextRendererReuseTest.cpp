// A string drawn again and again (a ticker's headline) reuses what was found
// for it the first time; strings at ever new sizes drawn in between make the
// thread's glyph pictures start again several times, and every redraw must
// still be what Cairo draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Canvas.h"
#include "CanvasPixels.h"
#include "Font.h"
#include "TextRenderer.h"

using BPrivate::TextRenderer;

TEST(KeptStrings, DrawnAgainAcrossGlyphCacheRestarts)
{
	CanvasPixels cached(260, 80, B_RGB16);
	CanvasPixels cairo(260, 80, B_RGB16);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	const rgb_color black = {0, 0, 0, 255};
	const rgb_color grey = {200, 200, 200, 255};
	const char* kept = "Headline Waves jQ, again";
	// Many distinct glyphs per size, so that the pictures kept per thread
	// overflow every few dozen sizes.
	const char* filler = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	BFont keptFont(be_plain_font);
	keptFont.SetSize(13.0f);

	auto both = [&](const char* text, const BFont& font, BPoint where, rgb_color high) {
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), where, text, int32(strlen(text)),
			font, high, black, B_OP_COPY);
		cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), where, text, int32(strlen(text)),
			font, high, black, B_OP_COPY);
	};
	for (int i = 0; i < 260; i++) {
		BFont font(be_plain_font);
		font.SetSize(7.0f + i / 16.0f);
		both(filler, font, BPoint(-40.0f + (i % 7), 70), grey);
		// Drawn, checked, erased by drawing it again in black, checked again.
		BPoint where(4.0f + (i % 3) * 0.25f, 20.0f + i % 5);
		both(kept, keptFont, where, grey);
		ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "round " << i;
		both(kept, keptFont, where, black);
		ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "round " << i << " erased";
	}
}

TEST(KeptStrings, RisingThroughTheEdgesAndChangingSize)
{
	// A headline as the ticker moves it: from below the bottom edge to above
	// the top one pixel a step, erased at its old place and size before it is
	// drawn at the new one, larger in a band across the middle; another
	// headline follows close enough for the two to overlap. In Latin, and
	// in Thai and colour emoji, whose colours must leave as exactly.
	const char* kLineSets[][2] = {
		{"Rising headline: Waves, fjords & ÄÖü", "The next one, gy Q; 1234"},
		{"ข่าว \xf0\x9f\xa6\x8a น้ำท่วม \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ผู้ใหญ่",
			"\xf0\x9f\x98\x80\xf0\x9f\x8c\x8d news \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"},
	};
	for (const auto& lineSet : kLineSets) {
		SCOPED_TRACE(lineSet[0]);
		CanvasPixels cached(240, 70, B_RGB16);
		CanvasPixels cairo(240, 70, B_RGB16);
		TextRenderer cachedRenderer;
		TextRenderer cairoRenderer;
		cairoRenderer.SetCachedGlyphs(false);
		const rgb_color black = {0, 0, 0, 255};
		struct Line {
			const char* text;
			float y;
			float drawnSize;
			float drawnX;
			bool drawn;
		};
		Line lines[] = {{lineSet[0], 90, 0, 0, false}, {lineSet[1], 102, 0, 0, false}};
		for (int step = 0; step < 130; step++) {
			for (Line& line : lines) {
				int32 length = int32(strlen(line.text));
				if (line.drawn) {
					BFont old(be_plain_font);
					old.SetSize(line.drawnSize);
					cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(),
						BPoint(line.drawnX, line.y), line.text, length, old, black, black,
						B_OP_COPY);
					cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(),
						BPoint(line.drawnX, line.y), line.text, length, old, black, black,
						B_OP_COPY);
				}
				line.y -= 1;
				float band = std::max(0.0f, 1.0f - std::abs(line.y - 35.0f) / 12.0f);
				BFont font(be_plain_font);
				font.SetSize(11.0f + 9.0f * band);
				float x = float(20 - int32(15 * band));
				uint8 grey = uint8(80 + int32(175 * band));
				rgb_color high = {grey, grey, grey, 255};
				cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), BPoint(x, line.y),
					line.text, length, font, high, black, B_OP_COPY);
				cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), BPoint(x, line.y), line.text,
					length, font, high, black, B_OP_COPY);
				line.drawn = true;
				line.drawnSize = font.Size();
				line.drawnX = x;
			}
			ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "step " << step;
		}
		// Both lines have left through the top: nothing of them stays.
		for (const Line& line : lines) {
			BFont old(be_plain_font);
			old.SetSize(line.drawnSize);
			cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), BPoint(line.drawnX, line.y),
				line.text, int32(strlen(line.text)), old, black, black, B_OP_COPY);
		}
		for (uint8 byte : cached.Bytes())
			ASSERT_EQ(byte, 0);
	}
}

TEST(KeptStrings, DrawnAgainWhereSomethingElseWrote)
{
	// A text drawn again at its place with its colours is skipped while
	// nothing has written over it; every other case must still draw it.
	CanvasPixels cached(200, 40, B_RGB16);
	CanvasPixels cairo(200, 40, B_RGB16);
	TextRenderer cachedRenderer;
	TextRenderer cairoRenderer;
	cairoRenderer.SetCachedGlyphs(false);
	const rgb_color black = {0, 0, 0, 255};
	const rgb_color pink = {255, 200, 200, 255};
	const rgb_color navy = {0, 0, 90, 255};
	const char* info = "Example News 12/1000";
	BFont font(be_plain_font);
	font.SetSize(15.0f);
	auto both = [&](const char* text, BPoint where, rgb_color high, rgb_color low) {
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), where, text, int32(strlen(text)),
			font, high, low, B_OP_COPY);
		cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), where, text, int32(strlen(text)),
			font, high, low, B_OP_COPY);
	};
	auto fill = [&](BRect rect, rgb_color color) {
		BPrivate::canvas_fill_rect(cached.canvas, cached.canvas.Rect(), rect, color);
		BPrivate::canvas_fill_rect(cairo.canvas, cairo.canvas.Rect(), rect, color);
	};
	const BPoint where(10, 20);
	both(info, where, pink, black);
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "drawn twice";
	// A rectangle over a part of it, a headline rising through it, another
	// low colour with the same high one, a write the canvas hears of only
	// as a whole.
	fill(BRect(30, 8, 60, 14), navy);
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "after a rectangle";
	both("Rising headline", BPoint(0, 24), pink, black);
	both("Rising headline", BPoint(0, 24), black, black);
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "after a headline";
	both(info, where, pink, navy);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "on another low colour";
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "back on black";
	for (size_t i = 0; i < cached.Bytes().size(); i += 7) {
		cached.Bytes()[i] = 0x11;
		cairo.Bytes()[i] = 0x11;
	}
	cached.canvas.ChangedAll();
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "after direct writes";
	// Clipped the second time to less, then drawn whole again.
	fill(BRect(0, 0, 199, 39), black);
	cachedRenderer.Draw(cached.canvas, BRect(0, 0, 40, 39), where, info, int32(strlen(info)), font,
		pink, black, B_OP_COPY);
	both(info, where, pink, black);
	ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "after a clipped draw";
}
