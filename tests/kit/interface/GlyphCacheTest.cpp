// The per-thread pool of shaped strings: a string still in its slot is found
// again, however many others came and went through the pool's index.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

}  // namespace
