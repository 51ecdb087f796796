// The one UTF-8 rule of the kit: characters are shortest forms up to
// U+10FFFF and no surrogates; every maximal subpart of anything else is one
// U+FFFD, and never takes a valid character with it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UTF8.h"

namespace {

const uint32 kFFFD = 0xfffd;

// One step of utf8_decode(). An invalid step reports U+FFFD, the same code as a real U+FFFD in the
// text, so the valid flag is what tells them apart.
struct Read {
	uint32 code;
	int32 bytes;
	bool valid;
};

// Since each read starts where the one before ended, the bytes of a row's reads have to add up to
// the size of its input.
struct Case {
	const char* what;
	std::string input;
	// What utf8_decode reads, one sequence after the other.
	std::vector<Read> reads;
	std::string sanitized;
};

// U+FFFD in UTF-8. It has to stand before kCases, which uses it: globals of one source file are
// initialized in the order of their definition.
const std::string R = "\xef\xbf\xbd";

// A broken sequence ends before the first byte that cannot continue it. E2 82 is a proper start,
// so in front of "z" both bytes become one U+FFFD. After E0 the next byte must be A0 to BF, so E0
// 80 AF fails at once and gives three. ED A0, F0 8F and F4 90 fail at their second byte in the
// same way.
const Case kCases[] = {
	{"ASCII", "Ab~", {{'A', 1, true}, {'b', 1, true}, {'~', 1, true}}, "Ab~"},
	{"two bytes", "\xc3\xa9", {{0xe9, 2, true}}, "\xc3\xa9"},
	{"lowest two-byte form", "\xc2\x80", {{0x80, 2, true}}, "\xc2\x80"},
	{"three bytes", "\xe2\x82\xac", {{0x20ac, 3, true}}, "\xe2\x82\xac"},
	{"just below the surrogates", "\xed\x9f\xbf", {{0xd7ff, 3, true}}, "\xed\x9f\xbf"},
	{"the replacement character itself", R, {{kFFFD, 3, true}}, R},
	{"four bytes", "\xf0\x9d\x84\x9e", {{0x1d11e, 4, true}}, "\xf0\x9d\x84\x9e"},
	{"the last code point", "\xf4\x8f\xbf\xbf", {{0x10ffff, 4, true}}, "\xf4\x8f\xbf\xbf"},

	{"overlong two bytes", "\xc0\x80", {{kFFFD, 1, false}, {kFFFD, 1, false}}, R + R},
	{"overlong C1", "\xc1\xbf", {{kFFFD, 1, false}, {kFFFD, 1, false}}, R + R},
	{"overlong three bytes", "\xe0\x80\xaf",
		{{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}}, R + R + R},
	{"overlong four bytes", "\xf0\x8f\xbf\xbf",
		{{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}},
		R + R + R + R},

	{"high surrogate", "\xed\xa0\x80", {{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}},
		R + R + R},
	{"low surrogate", "\xed\xbf\xbf", {{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}},
		R + R + R},
	{"past U+10FFFF", "\xf4\x90\x80\x80",
		{{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}},
		R + R + R + R},

	{"truncated two bytes at the end", "a\xc3", {{'a', 1, true}, {kFFFD, 1, false}}, "a" + R},
	{"truncated three bytes, then ASCII", "\xe2\x82z", {{kFFFD, 2, false}, {'z', 1, true}},
		R + "z"},
	{"truncated four bytes, then a character", "\xf0\x9f\x98\xc3\xa9",
		{{kFFFD, 3, false}, {0xe9, 2, true}}, R + "\xc3\xa9"},

	{"a lone continuation byte", "\x80x", {{kFFFD, 1, false}, {'x', 1, true}}, R + "x"},
	{"bytes that start nothing", "\xf5\xfe\xff",
		{{kFFFD, 1, false}, {kFFFD, 1, false}, {kFFFD, 1, false}}, R + R + R},
	{"Latin-1 from an old page", "caf\xe9!",
		{{'c', 1, true}, {'a', 1, true}, {'f', 1, true}, {kFFFD, 1, false}, {'!', 1, true}},
		"caf" + R + "!"},
};

TEST(UTF8, DecodesValidatesAndSanitizesByOneRule)
{
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.what);
		std::vector<Read> reads;
		bool allValid = true;
		for (size_t i = 0; i < c.input.size();) {
			Read read = {0, 0, false};
			read.valid =
				utf8_decode(c.input.data() + i, c.input.size() - i, &read.code, &read.bytes);
			// Invalid input has to use up at least one byte too, or this loop would not end.
			ASSERT_GE(read.bytes, 1);
			reads.push_back(read);
			allValid = allValid && read.valid;
			i += size_t(read.bytes);
		}
		// The loop below indexes both vectors with one counter, so unequal sizes have to stop the
		// test.
		ASSERT_EQ(reads.size(), c.reads.size());
		for (size_t i = 0; i < reads.size(); i++) {
			EXPECT_EQ(reads[i].code, c.reads[i].code) << "sequence " << i;
			EXPECT_EQ(reads[i].bytes, c.reads[i].bytes) << "sequence " << i;
			EXPECT_EQ(reads[i].valid, c.reads[i].valid) << "sequence " << i;
		}
		EXPECT_EQ(utf8_is_valid(c.input.data(), c.input.size()), allValid);
		EXPECT_EQ(utf8_sanitize(c.input.data(), c.input.size()), c.sanitized);
		std::string storage;
		// The view may point into storage, which therefore has to live as long as the view is
		// used.
		std::string_view view = utf8_sanitized_view(c.input.data(), c.input.size(), &storage);
		EXPECT_EQ(std::string(view), c.sanitized);
		// Valid text is handed back as it is, without a copy.
		if (allValid) {
			EXPECT_EQ(view.data(), c.input.data());
		}
	}
}

TEST(UTF8, TextEndsAtItsLengthOrItsFirstNul)
{
	// The length of 6 keeps the NUL and the FF behind it in the string; the literal alone would
	// end at the NUL. The FF leaves no trace in the sanitized text.
	const std::string text("ab\xc3\xa9\0\xff", 6);
	EXPECT_EQ(utf8_sanitize(text.data(), text.size()), "ab\xc3\xa9");
	std::string storage;
	EXPECT_EQ(utf8_sanitized_view(text.data(), text.size(), &storage), "ab\xc3\xa9");
	// A NUL inside a sequence ends the sequence and the text.
	const std::string cut("\xe2\x82\0z", 4);
	EXPECT_EQ(utf8_sanitize(cut.data(), cut.size()), R);
	// A length that cuts a character leaves its start invalid.
	EXPECT_EQ(utf8_sanitize("\xe2\x82\xac", 2), R);
	EXPECT_EQ(utf8_sanitize(nullptr, 4), "");
	// Unlike sanitizing, validation goes on past a NUL: the first five bytes are valid with it,
	// and the sixth, FF, is not.
	EXPECT_TRUE(utf8_is_valid(text.data(), 5));
	EXPECT_FALSE(utf8_is_valid(text.data(), 6));
}

TEST(UTF8, AppendsEveryCharacterAsItsShortestFormAndNothingElse)
{
	// Written and read back, each code point is itself, in as many bytes as
	// its range takes; what is no character stands as one U+FFFD.
	std::string text;
	for (uint32 code = 0; code <= 0x110000; code++) {
		text.clear();
		utf8_append(code, &text);
		bool character = code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
		size_t bytes = !character ? 3 : code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
		ASSERT_EQ(text.size(), bytes) << code;
		uint32 read;
		int32 length;
		ASSERT_TRUE(utf8_decode(text.data(), text.size(), &read, &length)) << code;
		ASSERT_EQ(read, character ? code : kFFFD) << code;
		ASSERT_EQ(size_t(length), bytes) << code;
	}
	text = "a";
	utf8_append(0xffffffff, &text);
	EXPECT_EQ(text, "a" + R);
}

TEST(UTF8, ContinuationBytes)
{
	// Where char is signed, the bytes from 0x80 up arrive as negative values and must still be
	// classed correctly.
	for (int byte = 0; byte < 256; byte++)
		EXPECT_EQ(utf8_is_continuation(char(byte)), byte >= 0x80 && byte <= 0xbf) << byte;
}

}  // namespace
