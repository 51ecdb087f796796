// A paragraph broken into lines as a reader expects it: at word boundaries
// in every script, a word wider than the line cut between its grapheme
// clusters, and each line of a right-to-left paragraph laid out right to
// left whatever its first word. Needs the fonts scripts/setup installs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Font.h"
#include "ScaledFonts.h"
#include "TextShaper.h"
#include "TextWrap.h"

using BPrivate::directed_line;
using BPrivate::paragraph_is_rtl;
using BPrivate::wrap_paragraph;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
	std::string text;
	for (const std::string& line : lines)
		text += (text.empty() ? "" : "|") + line;
	return text;
}

TEST(TextWrap, BreaksWhereAReaderExpects)
{
	// The width is that of the widest line expected, so each line takes as
	// many words as fit and no more.
	struct Case {
		const char* text;
		std::vector<std::string> lines;
	} cases[] = {
		{"one two three four", {"one two", "three four"}},
		{"fits on one line", {"fits on one line"}},
		{"", {""}},
		// The spaces at a break go with it.
		{"one   two", {"one", "two"}},
		// After a hyphen inside a word.
		{"well-known", {"well-", "known"}},
		// Between ideographs, but never before a closing stop.
		{"東京。大阪", {"東", "京。", "大阪"}},
		{"東京都は晴れ", {"東京都は晴", "れ"}},
		// Arabic at its spaces.
		{"مرحبا بالعالم الجميل", {"مرحبا بالعالم", "الجميل"}},
		// A word wider than the line, between its letters; an accent stays
		// with its letter.
		{"abcdefghij", {"abcde", "fghij"}},
		{"e\xcc\x81"
		 "e\xcc\x81"
		 "e\xcc\x81",
			{"e\xcc\x81", "e\xcc\x81", "e\xcc\x81"}},
	};
	BFont font;
	font.SetSize(14);
	for (const Case& row : cases) {
		SCOPED_TRACE(row.text);
		float width = 1;
		for (const std::string& line : row.lines)
			width = std::max(width, font.StringWidth(line.c_str()));
		EXPECT_EQ(joined(wrap_paragraph(font, row.text, width)), joined(row.lines));
	}
}

TEST(TextWrap, AnyLengthEndsInLinesThatFitAndLoseNothing)
{
	// A long headline of many scripts at a narrow width: every line fits,
	// and the lines hold the text's words in order.
	std::string text;
	for (int i = 0; i < 40; i++)
		text += "news 新闻 خبریں समाचार Zu\xcc\x88rich-Genf ";
	text += "Donaudampfschifffahrtsgesellschaftskapitän";
	BFont font;
	font.SetSize(12);
	float width = 90;
	std::vector<std::string> lines = wrap_paragraph(font, text, width);
	ASSERT_GT(lines.size(), 40u);
	std::string rejoined, expected;
	for (const std::string& line : lines) {
		EXPECT_FALSE(line.empty());
		EXPECT_LE(font.StringWidth(line.c_str()), width) << line;
		rejoined += line;
	}
	for (char byte : text) {
		if (byte != ' ')
			expected += byte;
	}
	rejoined.erase(std::remove(rejoined.begin(), rejoined.end(), ' '), rejoined.end());
	EXPECT_EQ(rejoined, expected);
}

TEST(TextWrap, EachLineReadsInItsParagraphsDirection)
{
	struct Case {
		const char* text;
		bool rtl;
	} cases[] = {
		{"שלום world", true},
		{"hello שלום", false},
		{"2024: أخبار اليوم", true},
		{"", false},
	};
	for (const Case& row : cases)
		EXPECT_EQ(paragraph_is_rtl(row.text), row.rtl) << row.text;

	// The second line of a Hebrew paragraph begins with a Latin word: with
	// the paragraph's mark it is laid out right to left, and the mark
	// neither shows nor takes room.
	BFont font;
	font.SetSize(14);
	int32 style = BPrivate::font_style(font);
	EXPECT_FALSE(BPrivate::shape_line(style, "iPhone חדש")->rtl);
	EXPECT_TRUE(BPrivate::shape_line(style, directed_line("iPhone חדש", true))->rtl);
	EXPECT_FALSE(BPrivate::shape_line(style, directed_line("שלום world", false))->rtl);
	EXPECT_EQ(font.StringWidth(directed_line("iPhone חדש", true).c_str()),
		font.StringWidth("iPhone חדש"));
}

}  // namespace
