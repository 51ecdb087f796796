#pragma once

// A paragraph broken into lines no wider than a width, as a reader expects
// it broken: after the spaces between words (which the break then drops),
// after a hyphen inside a word, and between the characters of the scripts
// written without spaces between words (Chinese, Japanese), though never
// before a closing mark of theirs nor after an opening one. A word wider
// than the line alone is cut between its grapheme clusters. Scripts that
// need a dictionary to find their words (Thai, Khmer) break at their spaces
// only.
//
// The lines are cut from the text in logical order; each is drawn by
// itself, so a line of a right-to-left paragraph whose first word is a
// left-to-right one would read as left to right: directed_line gives it the
// paragraph's direction.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Font.h"

namespace BPrivate {

// The text (UTF-8, invalid sequences drawn as U+FFFD) broken into lines of
// at most width in the font; one empty line for an empty text. Greedy: each
// line takes as many words as fit. Past maxLines lines the rest is left
// out, unmeasured.
std::vector<std::string> wrap_paragraph(const BFont& font, std::string_view text, float width,
	size_t maxLines = SIZE_MAX);

// Whether the paragraph reads right to left: its first strong character is
// of a right-to-left script.
bool paragraph_is_rtl(std::string_view text);

// The line with a mark of the paragraph's direction before it (an invisible
// character of no width), so that it is laid out in that direction whatever
// its own first word is.
std::string directed_line(const std::string& line, bool rtl);

}  // namespace BPrivate
