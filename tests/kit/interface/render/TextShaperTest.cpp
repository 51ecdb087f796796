// A string laid out as a reader expects it: each character drawn from a face
// that has it, right-to-left runs ordered by the bidirectional algorithm,
// Arabic joined, Thai marks stacked. Needs the fonts scripts/setup installs
// (a CJK, an Arabic, a Devanagari and a Thai face beside the Latin one).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Font.h"
#include "ScaledFonts.h"
#include "TextShaper.h"
#include "UTF8.h"

using BPrivate::LineGlyph;
using BPrivate::shape_line;
using BPrivate::ShapedLine;

namespace {

const int32 kPlain = 0;

std::string clusters_of(const ShapedLine& line)
{
	std::string clusters;
	for (const LineGlyph& glyph : line.glyphs)
		clusters += (clusters.empty() ? "" : " ") + std::to_string(glyph.cluster);
	return clusters;
}

TEST(TextShaper, EveryCharacterSomeFaceHasIsDrawnFromIt)
{
	// No box for Chinese, Urdu, Hindi, Thai, Hebrew, marks or emoji: each
	// glyph comes from a face that has the character it stands for.
	const char* texts[] = {"北京今天下雨，气温骤降", "پاکستان میں شدید بارش", "दिल्ली में बारिश",
		"กรุงเทพฯฝนตกหนักน้ำท่วม", "שלום עולם", "Zu\xcc\x88rich re\xcc\x81sume\xcc\x81",
		"Fox \xf0\x9f\xa6\x8a \xf0\x9f\x91\x8d", "Mixed: news 新闻 خبریں समाचार"};
	for (const char* text : texts) {
		SCOPED_TRACE(text);
		std::shared_ptr<const ShapedLine> line = shape_line(kPlain, text);
		ASSERT_FALSE(line->glyphs.empty());
		for (const LineGlyph& glyph : line->glyphs)
			EXPECT_NE(glyph.index, 0u) << "box for the cluster at " << glyph.cluster;
	}
	// The Chinese comes from a face other than the Latin one, which has none.
	std::shared_ptr<const ShapedLine> chinese = shape_line(kPlain, "新闻");
	EXPECT_FALSE(BPrivate::face_has_character(kPlain, 0, 0x65B0));
	for (const LineGlyph& glyph : chinese->glyphs)
		EXPECT_TRUE(BPrivate::face_has_character(kPlain, glyph.face, 0x65B0));
}

TEST(TextShaper, ThaiIsOneRunWithItsMarksStacked)
{
	// Thai has no spaces between words: a sentence is one run from the Thai
	// face, and its vowel and tone marks take no room of their own. A tone
	// mark over an upper vowel stands higher than over the bare consonant.
	std::shared_ptr<const ShapedLine> sentence = shape_line(kPlain, "ผู้ใหญ่บ้านซื้อน้ำ");
	ASSERT_FALSE(sentence->glyphs.empty());
	EXPECT_EQ(sentence->faces.size(), 1u);
	EXPECT_FALSE(BPrivate::face_has_character(kPlain, 0, 0x0E1C));
	std::shared_ptr<const ShapedLine> marks = shape_line(kPlain, "ผู้");
	ASSERT_EQ(marks->glyphs.size(), 3u);
	EXPECT_GT(marks->glyphs[0].xAdvance, 0.0f);
	EXPECT_EQ(marks->glyphs[1].xAdvance, 0.0f);
	EXPECT_EQ(marks->glyphs[2].xAdvance, 0.0f);
	std::shared_ptr<const ShapedLine> bare = shape_line(kPlain, "ป่");
	std::shared_ptr<const ShapedLine> stacked = shape_line(kPlain, "ปี่");
	ASSERT_EQ(bare->glyphs.size(), 2u);
	ASSERT_EQ(stacked->glyphs.size(), 3u);
	float bareTop = bare->glyphs[1].yOffset;
	float stackedTop = stacked->glyphs[2].yOffset;
	EXPECT_TRUE(bare->glyphs[1].index != stacked->glyphs[2].index || stackedTop < bareTop)
		<< "the tone mark sits as high over the vowel as over the bare consonant";
}

TEST(TextShaper, EmojiComeFromTheColourFace)
{
	// The Latin face draws some emoji in outline; an emoji is still drawn
	// from the emoji face, as a text-style symbol is from the Latin one,
	// unless a variation selector asks for the other.
	const int32 emoji = BPrivate::first_colour_face_with(kPlain, 0x1F600);
	ASSERT_GT(emoji, 0);
	ASSERT_TRUE(BPrivate::face_has_character(kPlain, 0, 0x1F600));
	ASSERT_TRUE(BPrivate::face_has_character(kPlain, 0, 0x2600));
	struct {
		const char* text;
		// The byte offset of the emoji or symbol.
		uint32 cluster;
		bool colour;
	} cases[] = {
		{"\xf0\x9f\x98\x80", 0, true},
		{"News \xf0\x9f\x98\x80 today", 5, true},
		{"\xe2\x98\x80", 0, false},
		{"\xe2\x98\x80\xef\xb8\x8f", 0, true},
		{"\xf0\x9f\x98\x80\xef\xb8\x8e", 0, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		std::shared_ptr<const ShapedLine> line = shape_line(kPlain, c.text);
		bool found = false;
		for (const LineGlyph& glyph : line->glyphs) {
			if (glyph.cluster != c.cluster)
				continue;
			EXPECT_EQ(glyph.face == emoji, c.colour) << "cluster " << glyph.cluster;
			found = true;
		}
		EXPECT_TRUE(found);
	}
}

TEST(TextShaper, ABoxOnlyForWhatNoFaceHas)
{
	// U+10FFFD is a private-use character no installed face draws.
	ASSERT_LT(BPrivate::first_face_with(kPlain, 0x10FFFD), 0);
	std::shared_ptr<const ShapedLine> line = shape_line(kPlain, "a\xf4\x8f\xbf\xbd"
																"b");
	ASSERT_EQ(line->glyphs.size(), 3u);
	EXPECT_NE(line->glyphs[0].index, 0u);
	EXPECT_EQ(line->glyphs[1].index, 0u);
	EXPECT_GT(line->glyphs[1].xAdvance, 0.0f);
	EXPECT_NE(line->glyphs[2].index, 0u);
}

TEST(TextShaper, ArabicComesOutJoinedAndFromTheRight)
{
	// "سلام": four letters, of which lam and alef become one ligature; seen
	// takes its initial form, not the one it has alone.
	const char* word = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";
	std::shared_ptr<const ShapedLine> line = shape_line(kPlain, word);
	EXPECT_TRUE(line->rtl);
	ASSERT_EQ(line->glyphs.size(), 3u);
	// The first letter is drawn at the right end, the last at the left.
	EXPECT_EQ(line->glyphs.back().cluster, 0u);
	EXPECT_EQ(line->glyphs.front().cluster, 6u);
	std::shared_ptr<const ShapedLine> alone = shape_line(kPlain, "\xd8\xb3");
	ASSERT_EQ(alone->glyphs.size(), 1u);
	EXPECT_EQ(alone->glyphs[0].face, line->glyphs.back().face);
	EXPECT_NE(alone->glyphs[0].index, line->glyphs.back().index);

	// An Urdu headline: joined forms all along, so its glyphs differ from
	// its letters drawn one by one.
	std::string urdu = "پاکستان میں بارش";
	std::shared_ptr<const ShapedLine> headline = shape_line(kPlain, urdu);
	EXPECT_TRUE(headline->rtl);
	EXPECT_EQ(headline->glyphs.back().cluster, 0u);
	// Every letter but those that stand alone (at a word's end after a
	// letter that does not join on) takes a joined form.
	int joined = 0;
	for (const LineGlyph& glyph : headline->glyphs) {
		uint32 code;
		int32 bytes;
		utf8_decode(urdu.data() + glyph.cluster, urdu.size() - glyph.cluster, &code, &bytes);
		std::shared_ptr<const ShapedLine> letter =
			shape_line(kPlain, std::string_view(urdu).substr(glyph.cluster, size_t(bytes)));
		if (letter->glyphs.size() == 1 && letter->glyphs[0].index != glyph.index)
			joined++;
	}
	EXPECT_GE(joined, 8);
}

TEST(TextShaper, RunsInTheOrderOfTheBidirectionalAlgorithm)
{
	// The byte offsets of the clusters from left to right as drawn.
	struct {
		const char* text;
		bool rtl;
		const char* clusters;
	} cases[] = {
		// Latin first: a left-to-right line with the Hebrew word reversed.
		{"abc \xd7\x90\xd7\x91\xd7\x92 def", false, "0 1 2 3 8 6 4 10 11 12 13"},
		// Hebrew first: a right-to-left line, the Latin word kept in order.
		{"\xd7\x90\xd7\x91\xd7\x92 abc", true, "7 8 9 6 4 2 0"},
		// Digits in Hebrew text read left to right inside it.
		{"\xd7\x90\xd7\x91 12 \xd7\x92", true, "8 7 5 6 4 2 0"},
		// Trailing blanks stay at the end of a left-to-right line.
		{"ab \xd7\x90 ", false, "0 1 2 3 5"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		std::shared_ptr<const ShapedLine> line = shape_line(kPlain, c.text);
		EXPECT_EQ(line->rtl, c.rtl);
		EXPECT_EQ(clusters_of(*line), c.clusters);
	}
}

TEST(TextShaper, MarksSitOnTheirBase)
{
	// A combining mark is drawn from its letter's face, in its letter's
	// cluster, and advances the pen no further.
	std::shared_ptr<const ShapedLine> combined = shape_line(kPlain, "Zu\xcc\x88rich");
	std::shared_ptr<const ShapedLine> plain = shape_line(kPlain, "Zurich");
	BFont font(be_plain_font);
	font.SetSize(20);
	double size = BPrivate::font_pixel_size(font);
	EXPECT_EQ(BPrivate::line_end(*combined, size, 0), BPrivate::line_end(*plain, size, 0));
	for (const LineGlyph& glyph : combined->glyphs)
		EXPECT_NE(glyph.cluster, 2u) << "the mark has a cluster of its own";
}

}  // namespace
