// A caret stands between grapheme clusters, never inside one, and shows
// where the line is drawn, in either direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Font.h"
#include "TextCarets.h"

using BPrivate::CaretStop;

namespace {

std::vector<CaretStop> stops_of(const std::string& text, float size = 20)
{
	BFont font(be_plain_font);
	font.SetSize(size);
	std::vector<CaretStop> stops;
	BPrivate::caret_stops(font, text.data(), int32(text.size()), &stops);
	return stops;
}

std::vector<int32> offsets_of(const std::vector<CaretStop>& stops)
{
	std::vector<int32> offsets;
	for (const CaretStop& stop : stops)
		offsets.push_back(stop.offset);
	return offsets;
}

TEST(TextCarets, StopAtGraphemeClusters)
{
	struct {
		const char* name;
		std::string text;
		std::vector<int32> offsets;
	} cases[] = {
		{"ASCII", "abc", {0, 1, 2, 3}},
		{"combining mark", "e\xcc\x81x", {0, 3, 4}},
		{"two marks", "a\xcc\x88\xcc\x81", {0, 5}},
		{"emoji with a skin tone",
			"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"
			"a",
			{0, 8, 9}},
		{"ZWJ family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
			{0, 18}},
		{"two flags", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
			{0, 8, 16}},
		{"Devanagari vowel signs and virama",
			"\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80",
			{0, 6, 12, 18}},
		{"Hangul jamo",
			"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8"
			"a",
			{0, 9, 10}},
		{"CR LF", "a\r\nb", {0, 1, 3, 4}},
		{"Arabic", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", {0, 2, 4, 6, 8}},
		// Bytes that are not UTF-8 are one stop each, as one U+FFFD.
		{"invalid bytes", "caf\xe9!", {0, 1, 2, 3, 4, 5}},
		{"empty", "", {0}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(offsets_of(stops_of(c.text)), c.offsets);
	}
}

TEST(TextCarets, ShowWhereTheLineIsDrawn)
{
	BFont font(be_plain_font);
	font.SetSize(20);
	// Left to right: from the origin to the advance, kerning included (the
	// W and the a stand closer than each alone measures).
	std::string latin = "Wave";
	std::vector<CaretStop> stops = stops_of(latin);
	ASSERT_EQ(stops.size(), 5u);
	EXPECT_FLOAT_EQ(stops.front().x, 0.0f);
	EXPECT_FLOAT_EQ(stops.back().x, font.StringWidth(latin.c_str()));
	for (size_t i = 1; i < stops.size(); i++)
		EXPECT_GT(stops[i].x, stops[i - 1].x);
	EXPECT_LT(stops[1].x, font.StringWidth("W"));

	// Right to left: the first letter's caret at the right end, the end's at
	// the left.
	std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
	stops = stops_of(hebrew);
	ASSERT_EQ(stops.size(), 5u);
	EXPECT_FLOAT_EQ(stops.front().x, font.StringWidth(hebrew.c_str()));
	EXPECT_FLOAT_EQ(stops.back().x, 0.0f);
	for (size_t i = 1; i < stops.size(); i++)
		EXPECT_LT(stops[i].x, stops[i - 1].x);

	// Latin then Hebrew: the Hebrew word's carets run leftwards from its
	// right end, which is where the line ends.
	std::string mixed = "ab " + hebrew;
	stops = stops_of(mixed);
	ASSERT_EQ(stops.size(), 8u);
	float width = font.StringWidth(mixed.c_str());
	EXPECT_FLOAT_EQ(stops[3].x, width);
	EXPECT_GT(stops[3].x, stops[4].x);
	EXPECT_FLOAT_EQ(stops[2].x, font.StringWidth("ab"));
}

TEST(TextCarets, ALigatureSharesItsWidth)
{
	// "fi" drawn as one glyph still has a caret between f and i.
	std::vector<CaretStop> stops = stops_of("fi");
	ASSERT_EQ(stops.size(), 3u);
	EXPECT_GT(stops[1].x, stops[0].x);
	EXPECT_LT(stops[1].x, stops[2].x);
}

}  // namespace
