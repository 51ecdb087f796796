#pragma once

// UTF-8 as the whole kit reads it, one rule for every reader: a sequence is
// a character when it is the shortest form of a code point up to U+10FFFF
// that is not a surrogate. Anything else is invalid, and stands for one
// U+FFFD REPLACEMENT CHARACTER per maximal subpart: the longest start of a
// sequence that could still have become a character (at least one byte), as
// Unicode recommends and the web's decoders do. A stray byte therefore never
// swallows the valid characters after it.

#include <cstddef>
#include <string>
#include <string_view>

#include "SupportDefs.h"

// Reads the sequence at the start of text (length bytes, at least one): true
// with its code point in code when it is a character, false with U+FFFD in
// code when it is invalid. bytes gets the sequence's length either way (1 to
// 4): of the character, or of the invalid bytes that stand for one U+FFFD.
bool utf8_decode(const char* text, size_t length, uint32* code, int32* bytes);

// Writes the code point code onto text as UTF-8; what is no character (a
// surrogate, a number past U+10FFFF) as U+FFFD, so that the text stays valid.
void utf8_append(uint32 code, std::string* text);

// Whether all length bytes of text are valid UTF-8 (a NUL byte is).
bool utf8_is_valid(const char* text, size_t length);

// The text up to length bytes or the first NUL byte, each invalid sequence
// replaced by U+FFFD.
std::string utf8_sanitize(const char* text, size_t length);

// The same text: the bytes themselves when they are valid, else their
// sanitized form, put into storage. No copy for the usual text.
std::string_view utf8_sanitized_view(const char* text, size_t length, std::string* storage);

// A byte that continues a sequence (10xxxxxx), never the start of a character.
inline bool utf8_is_continuation(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}
