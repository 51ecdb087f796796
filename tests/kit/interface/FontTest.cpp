// StringWidth measures text as it is drawn: shaped, with each script in a
// face that has it. Needs the fonts scripts/setup installs.

#include <gtest/gtest.h>

#include <string>

#include "Font.h"

namespace {

BFont sized(float size)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	return font;
}

TEST(Font, MixedStringsMeasureAsTheirRuns)
{
	// A string of several scripts is as wide as its runs measured alone: each
	// run is shaped in its own face, and nothing is lost between them.
	BFont font = sized(20);
	struct {
		const char* first;
		const char* second;
	} cases[] = {
		{"Markets ", "北京今天下雨"},
		{"Weather: ", "پاکستان میں بارش"},
		{"News ", "दिल्ली में बारिश"},
		{"abc ", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
		{"北京 ", "Beijing"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.first) + c.second);
		std::string both = std::string(c.first) + c.second;
		EXPECT_GT(font.StringWidth(c.second), 0.0f);
		EXPECT_FLOAT_EQ(font.StringWidth(both.c_str()),
			font.StringWidth(c.first) + font.StringWidth(c.second));
	}
	// An ideograph is an em wide in the CJK face, whatever the Latin face is.
	EXPECT_FLOAT_EQ(font.StringWidth("北京今天"), 4 * 20.0f);
}

TEST(Font, ShapedTextIsNotTheSumOfItsLetters)
{
	BFont font = sized(20);
	auto letters = [&](const std::string& text, std::initializer_list<size_t> cuts) {
		float sum = 0;
		size_t start = 0;
		for (size_t cut : cuts) {
			sum += font.StringWidth(text.substr(start, cut - start).c_str());
			start = cut;
		}
		return sum + font.StringWidth(text.substr(start).c_str());
	};
	// Arabic letters join (and lam with alef make one glyph).
	std::string salam = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
	EXPECT_NE(font.StringWidth(salam.c_str()), letters(salam, {2, 4, 6}));
	// A Devanagari conjunct: ka, virama and ssa make one glyph.
	std::string ksha = "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7";
	EXPECT_LT(font.StringWidth(ksha.c_str()), letters(ksha, {6}));
	// Kerning pulls A and V together.
	EXPECT_LT(font.StringWidth("AV"), font.StringWidth("A") + font.StringWidth("V"));
	// A combining mark adds nothing to its letter's width.
	EXPECT_FLOAT_EQ(font.StringWidth("e\xcc\x81"), font.StringWidth("e"));
}

TEST(Font, DirectionIsTheFirstStrongCharacters)
{
	BFont font = sized(15);
	struct {
		const char* text;
		bool rightToLeft;
	} cases[] = {
		{"Markets steady", false},
		{"پاکستان میں شدید بارش", true},
		{"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d world", true},
		// Digits and punctuation have no direction: the first letter decides.
		{"2018: پاکستان", true},
		{"BBC پاکستان", false},
		{"12345", false},
		{"", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(font.IsRightToLeft(c.text), c.rightToLeft);
	}
	EXPECT_FALSE(font.IsRightToLeft(nullptr));
}

}  // namespace
