// A string drawn again and again (a ticker's headline) reuses what was found
// for it the first time; strings at ever new sizes drawn in between make the
// thread's glyph pictures start again several times, and every redraw must
// still be what Cairo draws.

#include <gtest/gtest.h>

#include <cstring>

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
		cachedRenderer.Draw(cached.canvas, cached.canvas.Rect(), where, text,
			int32(strlen(text)), font, high, black, B_OP_COPY);
		cairoRenderer.Draw(cairo.canvas, cairo.canvas.Rect(), where, text,
			int32(strlen(text)), font, high, black, B_OP_COPY);
	};
	for (int i = 0; i < 260; i++) {
		BFont font(be_plain_font);
		font.SetSize(7.0f + i / 16.0f);
		both(filler, font, BPoint(-40.0f + (i % 7), 70), grey);
		// Drawn, checked, erased by drawing it again in black, checked again.
		BPoint where(4.0f + (i % 3) * 0.25f, 20.0f + i % 5);
		both(kept, keptFont, where, grey);
		ASSERT_EQ(cached.bytes, cairo.bytes) << "round " << i;
		both(kept, keptFont, where, black);
		ASSERT_EQ(cached.bytes, cairo.bytes) << "round " << i << " erased";
	}
}
