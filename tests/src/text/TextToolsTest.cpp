#include "text/TextTools.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const char* const kUnchanged = "(unchanged)";

struct PieceCase {
	std::string text;
	int n;
	bool found;
	std::string piece;
};

}  // namespace

TEST(TextTools, GetLineCutsAtTheWholeSeparator)
{
	const std::string twoLines = "first line\r\nsecond line\r\n";
	const std::string unterminated = "first line\r\nsecond line";
	const PieceCase cases[] = {
		{twoLines, 0, true, "first line"},
		{twoLines, 1, true, "second line"},
		{twoLines, 2, true, ""},
		{twoLines, 3, false, kUnchanged},
		{unterminated, 0, true, "first line"},
		{unterminated, 1, true, "second line"},
		{unterminated, 2, false, kUnchanged},
		{"", 0, true, ""},
		{"", 1, false, kUnchanged},
		// A lone LF is no line end for the headline file.
		{"one\ntwo\nthree\n", 0, true, "one\ntwo\nthree\n"},
		{"one\ntwo\nthree\n", 1, false, kUnchanged},
		// Two separators in a row leave an empty piece between them.
		{"a\r\n\r\nb", 1, true, ""},
		{"a\r\n\r\nb", 2, true, "b"},
		// A CR or LF alone inside a line stays part of it.
		{"a\rb\r\nc\nd", 0, true, "a\rb"},
		{"a\rb\r\nc\nd", 1, true, "c\nd"},
		// Negative indexes give the empty string.
		{twoLines, -1, true, ""},
		{twoLines, -100, true, ""},
	};
	for (const PieceCase& c : cases) {
		std::string out = kUnchanged;
		EXPECT_EQ(GetLine(c.text, c.n, out, "\r\n"), c.found) << c.n << " of " << c.text;
		EXPECT_EQ(out, c.piece) << c.n << " of " << c.text;
	}
}

TEST(TextTools, GetLineWithOtherSeparators)
{
	const PieceCase lf[] = {
		{"Name\nhttp://a\nconv.pl", 2, true, "conv.pl"},
		{"Name\nhttp://a\n", 2, true, ""},
		{"Name\nhttp://a", 2, false, kUnchanged},
		{"Name\r\nhttp://a\r\n", 1, true, "http://a\r"},
		// Each call scans from the start; a long index on a short text is false.
		{"x\ny", 1000000, false, kUnchanged},
	};
	for (const PieceCase& c : lf) {
		std::string out = kUnchanged;
		EXPECT_EQ(GetLine(c.text, c.n, out, "\n"), c.found) << c.n << " of " << c.text;
		EXPECT_EQ(out, c.piece) << c.n << " of " << c.text;
	}

	// A separator that overlaps itself is matched from behind the last match.
	std::string out;
	EXPECT_TRUE(GetLine("a~~~b", 1, out, "~~"));
	EXPECT_EQ(out, "~b");

	// The empty separator occurs everywhere: every piece is empty, at once.
	out = kUnchanged;
	EXPECT_TRUE(GetLine("abc", 2000000000, out, ""));
	EXPECT_EQ(out, "");
}

TEST(TextTools, GetParamSkipsSeparatorRuns)
{
	const std::string headline = "Heise~2001-03-11~New kernel released today~http://x.org/a?b=1";
	const std::string padded = "~~alpha~~~beta~~";
	const PieceCase cases[] = {
		{headline, 0, true, "Heise"},
		{headline, 1, true, "2001-03-11"},
		{headline, 2, true, "New kernel released today"},
		{headline, 3, true, "http://x.org/a?b=1"},
		{headline, 4, false, kUnchanged},
		{padded, 0, true, "alpha"},
		{padded, 1, true, "beta"},
		{padded, 2, false, kUnchanged},
		{"", 0, false, kUnchanged},
		{"~~~~", 0, false, kUnchanged},
		{headline, -1, false, kUnchanged},
		{"single", 0, true, "single"},
		{"a b", 0, true, "a b"},
	};
	for (const PieceCase& c : cases) {
		std::string out = kUnchanged;
		EXPECT_EQ(GetParam(c.text, c.n, out, "~"), c.found) << c.n << " of " << c.text;
		EXPECT_EQ(out, c.piece) << c.n << " of " << c.text;
	}
}

TEST(TextTools, GetParamTakesASetOfSeparators)
{
	// The status code of an HTTP status line.
	std::string out;
	ASSERT_TRUE(GetParam("HTTP/1.0 302 Found\r\n", 1, out, " \r\n"));
	EXPECT_EQ(out, "302");
	ASSERT_TRUE(GetParam("HTTP/1.0 302 Found\r\n", 2, out, " \r\n"));
	EXPECT_EQ(out, "Found");
	out = kUnchanged;
	EXPECT_FALSE(GetParam("HTTP/1.0 302 Found\r\n", 3, out, " \r\n"));
	EXPECT_EQ(out, kUnchanged);

	// An empty set leaves the whole text as one token.
	ASSERT_TRUE(GetParam("a~b", 0, out, ""));
	EXPECT_EQ(out, "a~b");
	EXPECT_FALSE(GetParam("a~b", 1, out, ""));

	// Bytes above 127 are ordinary characters.
	ASSERT_TRUE(GetParam("\xc3\xa4~\xff", 1, out, "~"));
	EXPECT_EQ(out, "\xff");
}

TEST(TextTools, IsNumberAcceptsDigitsAndSpaces)
{
	struct Case {
		const char* text;
		bool number;
	} cases[] = {
		{"", false},
		{"0", true},
		{"8080", true},
		{"1 2 3", true},
		{" ", true},
		{" 42 ", true},
		{"12a", false},
		{"a12", false},
		{"-1", false},
		{"+1", false},
		{"1.5", false},
		{"\t1", false},
		{"1\n", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsNumber(c.text), c.number) << '"' << c.text << '"';
	EXPECT_FALSE(IsNumber(std::string("1\0"
									  "2",
		3)));
}
