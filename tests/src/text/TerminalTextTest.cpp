#include "text/TerminalText.h"

#include <string>

#include <gtest/gtest.h>

// What a terminal would act on is written out; everything it only shows stays.
TEST(TerminalText, EscapesWhatATerminalWouldActOn)
{
	const struct {
		std::string text;
		std::string shown;
	} cases[] = {
		{"", ""},
		{"World News", "World News"},
		// Other scripts, emoji and a right-to-left name with its own order.
		{"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb0",
			"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb0"},
		{"\xd7\x97\xd7\x93\xd7\xa9\xd7\x95\xd7\xaa", "\xd7\x97\xd7\x93\xd7\xa9\xd7\x95\xd7\xaa"},
		// A title set, the screen cleared, a line ended, a NUL and DEL.
		{"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
		{"a\x1b[2Jb", "a\\x1b[2Jb"},
		{"one\r\ntwo\tthree", "one\\x0d\\x0atwo\\x09three"},
		{std::string("nul\0end", 7), "nul\\x00end"},
		{"del\x7f", "del\\x7f"},
		// C1 controls as characters: CSI, OSC, NEL.
		{"\xc2\x9b"
		 "2J",
			"\\u009b2J"},
		{"\xc2\x9d"
		 "0;t\xc2\x9c",
			"\\u009d0;t\\u009c"},
		{"\xc2\x85", "\\u0085"},
		// U+00A0 is past the C1 range: an ordinary no-break space.
		{"\xc2\xa0", "\xc2\xa0"},
		// Bidirectional embeddings, overrides and isolates, and the marks
		// and neighbours that are none of them.
		{"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
			"\\u202a\\u202b\\u202c\\u202d\\u202e"},
		{"gpj.\xe2\x80\xae"
		 "exe",
			"gpj.\\u202eexe"},
		{"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
		{"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
			"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
		// Bytes that are no UTF-8: a Latin-1 letter, a raw C1 byte, a cut
		// sequence, an overlong form and a surrogate.
		{"caf\xe9", "caf\\xe9"},
		{"\x9b"
		 "2J",
			"\\x9b2J"},
		{"\xe2\x80", "\\xe2\\x80"},
		{"\xc0\xaf", "\\xc0\\xaf"},
		{"\xed\xa0\x80", "\\xed\\xa0\\x80"},
		// A backslash is shown as it is.
		{"C:\\news\\x41", "C:\\news\\x41"},
	};
	for (const auto& entry : cases) {
		EXPECT_EQ(Printable(entry.text), entry.shown) << entry.shown;
		// Printing a printable text again changes nothing.
		EXPECT_EQ(Printable(entry.shown), entry.shown) << entry.shown;
	}
}
