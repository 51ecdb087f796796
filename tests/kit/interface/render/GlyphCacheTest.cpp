// The per-thread pool of shaped strings: a string still in its slot is found
// again, however many others came and went through the pool's index. The
// pool of masks: whatever the size of the glyphs, it holds no more bytes
// than its budget, and what it lets go is still drawn right.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CanvasPixels.h"
#include "Font.h"
#include "GlyphCache.h"
#include "TextRenderer.h"

namespace {

TEST(ShapedTexts, FoundAgainWhileInTheirSlotsAsOthersComeAndGo)
{
	BFont small(be_plain_font);
	small.SetSize(11.0f);
	BFont large(be_plain_font);
	large.SetSize(17.0f);
	const BFont* fonts[2] = {&small, &large};
	// Far more strings than slots, in both fonts, some of them equal in one
	// font and not the other.
	std::vector<std::string> texts;
	for (int i = 0; i < 700; i++)
		texts.push_back("Headline " + std::to_string(i * 7919 % 1000));

	struct Seen {
		BPrivate::ShapedText* shaped = nullptr;
		uint64 serial = 0;
		long created = -1;
	};
	std::vector<Seen> seen(texts.size() * 2);
	std::mt19937 random(5);
	long created = 0;
	int foundAgain = 0;
	for (int round = 0; round < 20000; round++) {
		size_t which = random() % texts.size();
		int font = int(random() % 2);
		const std::string& text = texts[which];
		BPrivate::ShapedText* shaped =
			BPrivate::find_shaped_text(*fonts[font], text.data(), text.size());
		ASSERT_NE(shaped, nullptr);
		// Keyed by the font's first scaled font and the string.
		ASSERT_EQ(shaped->key.substr(sizeof(_cairo_scaled_font*)), text);
		Seen& before = seen[which * 2 + size_t(font)];
		// Fewer than a poolful of new strings since: it must still be there.
		bool kept = before.created >= 0 && created - before.created < 200;
		if (kept) {
			ASSERT_EQ(shaped, before.shaped) << "round " << round;
			ASSERT_EQ(shaped->serial, before.serial) << "round " << round;
			foundAgain++;
		} else if (shaped != before.shaped || shaped->serial != before.serial) {
			before = Seen{shaped, shaped->serial, created++};
		}
	}
	EXPECT_GT(foundAgain, 1000);
}

// The pools are per thread: each case starts with none of the masks that
// other tests made.
void InFreshThread(const std::function<void()>& body)
{
	std::thread thread(body);
	thread.join();
}

BPrivate::ShapedText* Shaped(const BFont& font, const std::string& text)
{
	return BPrivate::find_shaped_text(font, text.data(), text.size());
}

// A headline as wide as the canvas wherever it starts in it.
std::string LongHeadline(int number, size_t length)
{
	std::string text;
	while (text.size() < length)
		text += "Headline " + std::to_string(number) + ": Waves, fjords & Qg ";
	return text;
}

TEST(TextMasks, TheLongestServedLetGoFirstAndOneTooLargeIsNotKept)
{
	InFreshThread([] {
		BFont font(be_plain_font);
		font.SetSize(12.0f);
		std::vector<BPrivate::ShapedText*> texts;
		for (int i = 0; i < 5; i++)
			texts.push_back(Shaped(font, "text " + std::to_string(i)));
		const size_t quarter = BPrivate::kMaskBudget / 4;
		auto kept = [&](std::initializer_list<int> which) {
			for (int i = 0; i < 5; i++) {
				bool expected = std::find(which.begin(), which.end(), i) != which.end();
				EXPECT_EQ(BPrivate::kept_mask(texts[size_t(i)]) != nullptr, expected) << i;
			}
		};

		for (int i = 0; i < 4; i++)
			ASSERT_NE(BPrivate::new_mask(texts[size_t(i)], quarter, 0), nullptr);
		kept({0, 1, 2, 3});
		EXPECT_EQ(BPrivate::mask_bytes(), 4 * quarter);

		// A fifth does not fit: the mask served longest ago lets go.
		ASSERT_NE(BPrivate::new_mask(texts[4], quarter, 0), nullptr);
		kept({1, 2, 3, 4});
		EXPECT_EQ(BPrivate::mask_bytes(), 4 * quarter);

		// A text's own mask made again a little smaller keeps its storage,
		// counted once; made far smaller, it lets the rest go.
		ASSERT_NE(BPrivate::new_mask(texts[4], quarter / 2 + 1, 0), nullptr);
		kept({1, 2, 3, 4});
		EXPECT_EQ(BPrivate::mask_bytes(), 4 * quarter);
		ASSERT_NE(BPrivate::new_mask(texts[4], quarter / 4, 10), nullptr);
		kept({1, 2, 3, 4});
		EXPECT_EQ(BPrivate::mask_bytes(), 3 * quarter + quarter / 4 + 20 * sizeof(int32));

		// Larger than the whole budget: not kept, and the text's old mask,
		// which no longer serves it, goes too.
		EXPECT_EQ(BPrivate::new_mask(texts[2], BPrivate::kMaskBudget + 1, 0), nullptr);
		kept({1, 3, 4});
		EXPECT_EQ(BPrivate::mask_bytes(), 2 * quarter + quarter / 4 + 20 * sizeof(int32));
	});
}

TEST(TextMasks, HugeGlyphsAcrossAWideCanvasStayWithinTheBudget)
{
	// A ticker's headlines at the largest sizes whose glyphs are still
	// pictured, each wider than the canvas: a mask of each would hold about
	// a megabyte. Every one is drawn as Cairo draws it, the one just drawn
	// keeps its mask, and all kept together stay within the budget, as the
	// pool counts them.
	InFreshThread([] {
		const int32 width = 4000, height = 300;
		CanvasPixels cached(width, height, B_RGB16);
		CanvasPixels cairo(width, height, B_RGB16);
		BPrivate::TextRenderer cachedRenderer;
		BPrivate::TextRenderer cairoRenderer;
		cairoRenderer.SetCachedGlyphs(false);
		const rgb_color black = {0, 0, 0, 255};
		const rgb_color grey = {200, 200, 200, 255};

		std::vector<std::pair<BFont, std::string>> drawn;
		for (int i = 0; i < 40; i++) {
			BFont font(be_plain_font);
			font.SetSize(150.0f + float(i));
			std::string text = LongHeadline(i, 80);
			BPoint where(float(-20 * i), float(120 + 4 * i));
			for (CanvasPixels* pixels : {&cached, &cairo}) {
				BPrivate::TextRenderer& renderer =
					pixels == &cached ? cachedRenderer : cairoRenderer;
				renderer.Draw(pixels->canvas, pixels->canvas.Rect(), where, text.c_str(),
					int32(text.size()), font, grey, black, B_OP_COPY);
			}
			ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "headline " << i;
			drawn.emplace_back(font, text);

			const BPrivate::TextMask* newest = BPrivate::kept_mask(Shaped(font, text));
			ASSERT_NE(newest, nullptr) << "headline " << i;
			EXPECT_GT(newest->coverage.size(), size_t(500 * 1024)) << "headline " << i;
			std::set<const BPrivate::TextMask*> kept;
			size_t bytes = 0;
			for (const auto& [keptFont, keptText] : drawn) {
				const BPrivate::TextMask* mask = BPrivate::kept_mask(Shaped(keptFont, keptText));
				if (mask != nullptr && kept.insert(mask).second)
					bytes += mask->coverage.capacity() + mask->offsets.capacity() * sizeof(int32);
			}
			ASSERT_LE(bytes, BPrivate::kMaskBudget) << "headline " << i;
			EXPECT_EQ(BPrivate::mask_bytes(), bytes) << "headline " << i;
		}
	});
}

TEST(TextMasks, ColourLayersCountInTheBudget)
{
	// Rows of large emoji across a wide canvas: each string's colour layer,
	// four bytes a pixel, holds megabytes. Each is drawn as Cairo draws it
	// and keeps its layer, and the masks with their layers stay within the
	// budget, as the pool counts them.
	InFreshThread([] {
		const int32 width = 4000, height = 300;
		CanvasPixels cached(width, height, B_RGB32);
		CanvasPixels cairo(width, height, B_RGB32);
		BPrivate::TextRenderer cachedRenderer;
		BPrivate::TextRenderer cairoRenderer;
		cairoRenderer.SetCachedGlyphs(false);
		const rgb_color black = {0, 0, 0, 255};
		const rgb_color white = {255, 255, 255, 255};
		std::vector<std::pair<BFont, std::string>> drawn;
		for (int i = 0; i < 8; i++) {
			BFont font(be_plain_font);
			font.SetSize(170.0f + float(i));
			std::string text = "News " + std::to_string(i);
			for (int n = 0; n < 20; n++)
				text += " \xf0\x9f\xa6\x8a\xf0\x9f\x8c\x8d";
			BPoint where(float(-30 * i), 250);
			for (CanvasPixels* pixels : {&cached, &cairo}) {
				BPrivate::TextRenderer& renderer =
					pixels == &cached ? cachedRenderer : cairoRenderer;
				renderer.Draw(pixels->canvas, pixels->canvas.Rect(), where, text.c_str(),
					int32(text.size()), font, white, black, B_OP_COPY);
			}
			ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << "headline " << i;
			drawn.emplace_back(font, text);

			const BPrivate::TextMask* newest = BPrivate::kept_mask(Shaped(font, text));
			ASSERT_NE(newest, nullptr) << "headline " << i;
			EXPECT_GT(newest->colours.size(), size_t(500 * 1024)) << "headline " << i;
			std::set<const BPrivate::TextMask*> kept;
			size_t bytes = 0;
			for (const auto& [keptFont, keptText] : drawn) {
				const BPrivate::TextMask* mask = BPrivate::kept_mask(Shaped(keptFont, keptText));
				if (mask != nullptr && kept.insert(mask).second) {
					bytes += mask->coverage.capacity() + mask->offsets.capacity() * sizeof(int32)
							 + mask->colours.capacity() * sizeof(uint32);
				}
			}
			ASSERT_LE(bytes, BPrivate::kMaskBudget) << "headline " << i;
			EXPECT_EQ(BPrivate::mask_bytes(), bytes) << "headline " << i;
		}
	});
}

TEST(TextMasks, OneLargerThanTheBudgetIsDrawnButNotKept)
{
	// Letters under hundreds of stacked accents (as some headlines carry
	// them for show): the string's ink is thousands of pixels tall. Under a
	// hundred accents each its mask is kept; under six hundred it would hold
	// more than the whole budget, and the string is drawn as Cairo draws it,
	// and again a pixel higher, without a mask kept.
	InFreshThread([] {
		CanvasPixels cached(3000, 400, B_RGB16);
		CanvasPixels cairo(3000, 400, B_RGB16);
		BPrivate::TextRenderer cachedRenderer;
		BPrivate::TextRenderer cairoRenderer;
		cairoRenderer.SetCachedGlyphs(false);
		const rgb_color black = {0, 0, 0, 255};
		const rgb_color white = {255, 255, 255, 255};
		// Clear of the half-pixel ties that are drawn without a mask anyway.
		BFont font(be_plain_font);
		font.SetSize(41.3f);
		for (int accents : {100, 600}) {
			std::string text;
			for (int letter = 0; letter < 100; letter++) {
				text += "a";
				for (int accent = 0; accent < accents; accent++)
					text += "\xcc\x81";
			}
			for (float y : {390.0f, 389.0f}) {
				for (CanvasPixels* pixels : {&cached, &cairo}) {
					BPrivate::TextRenderer& renderer =
						pixels == &cached ? cachedRenderer : cairoRenderer;
					renderer.Draw(pixels->canvas, pixels->canvas.Rect(), BPoint(10, y),
						text.c_str(), int32(text.size()), font, white, black, B_OP_COPY);
				}
				ASSERT_EQ(cached.Bytes(), cairo.Bytes()) << accents << " at " << y;
				EXPECT_EQ(BPrivate::kept_mask(Shaped(font, text)) != nullptr, accents == 100)
					<< accents << " at " << y;
				EXPECT_LE(BPrivate::mask_bytes(), BPrivate::kMaskBudget) << accents << " at " << y;
			}
		}
	});
}

}  // namespace
