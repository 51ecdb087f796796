#pragma once

// Where a caret can stand in a line of text, and where it shows. It stands
// at the start of each grapheme cluster (a letter with its marks, an emoji
// sequence, a Hangul syllable, CR LF) and at the end, never inside one, so
// that moving and deleting by stops never splits what reads as one
// character. Its x is the leading edge of the cluster that starts there as
// the line is drawn (the right edge in a right-to-left run), a share of a
// ligature's width when several clusters became one glyph, and at the end
// the trailing edge of the last cluster.

#include <string_view>
#include <vector>

#include "Font.h"

namespace BPrivate {

struct CaretStop {
	// Bytes from the start of the text.
	int32 offset;
	// Pixels from the text's drawing origin.
	float x;
};

// The stops of the text (length bytes, up to a NUL) drawn in the font, in
// the order of their offsets, 0 and the end included. An invalid sequence
// is one stop, drawn as U+FFFD.
void caret_stops(const BFont& font, const char* text, int32 length, std::vector<CaretStop>* stops);

// The offsets at which the grapheme clusters of the text (valid UTF-8) start,
// in order, 0 first; the text's end is not one.
void grapheme_starts(std::string_view utf8, std::vector<int32>* starts);

}  // namespace BPrivate
