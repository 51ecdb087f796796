#include "commands/TextColumns.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kIsolate = "\xe2\x81\xa8";
const std::string kPop = "\xe2\x81\xa9";

}  // namespace

// The cells a name takes and how it stands in a column of 12: wide
// characters take two cells, combining marks none, and a name in a
// right-to-left script (or with a word of one) is isolated.
TEST(TextColumns, CellsByDisplayWidthAndRightToLeftIsolated)
{
	const struct {
		const char* what;
		std::string text;
		size_t width;
		bool isolated;
	} cases[] = {
		{"ASCII", "World News", 10, false},
		{"Latin with precomposed letters",
			"\xc3\x9c"
			"bersicht",
			9, false},
		{"e and a combining acute", "Cafe\xcc\x81", 4, false},
		{"Japanese, wide",
			"\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe3\x83\x8b\xe3\x83\xa5"
			"\xe3\x83\xbc\xe3\x82\xb9",
			14, false},
		{"Chinese, wide", "\xe6\x96\xb0\xe9\x97\xbb", 4, false},
		{"Korean syllables, wide", "\xeb\x89\xb4\xec\x8a\xa4", 4, false},
		{"fullwidth Latin", "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3", 6, false},
		{"Hebrew", "\xd7\x97\xd7\x93\xd7\xa9\xd7\x95\xd7\xaa", 5, true},
		{"Hebrew with points (combining)", "\xd7\xa9\xd6\xb8\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d", 4,
			true},
		{"Arabic", "\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1", 5, true},
		{"Latin, then an Arabic word", "BBC \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a", 8, true},
		{"escaped control, as Printable writes it", "a\\x1bb", 6, false},
		{"wider than the column", "A name wider than twelve", 24, false},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.what);
		EXPECT_EQ(DisplayWidth(entry.text), entry.width);
		EXPECT_EQ(HoldsRightToLeft(entry.text), entry.isolated);
		std::string padding(entry.width < 12 ? 12 - entry.width : 0, ' ');
		std::string cell = entry.isolated ? kIsolate + entry.text + kPop : entry.text;
		EXPECT_EQ(ColumnCell(entry.text, 12), cell + padding);
	}
}
