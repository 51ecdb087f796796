/*
 * Decodes, encodes, checks and repairs UTF-8 without keeping state between calls. Whether bytes
 * form a character is judged in utf8_decode alone: sequence_for classifies the lead byte, then the
 * decoder tests the continuation bytes. The checking and sanitizing loops step by the byte count
 * it reports, which is at least one, so they always advance.
 */
#include "UTF8.h"

namespace {

const uint32 kReplacement = 0xfffd;
const char kReplacementBytes[] = "\xef\xbf\xbd";

// The bytes a sequence continues with and the range its first continuation
// byte must lie in: the ranges rule out overlong forms (E0, F0), surrogates
// (ED) and code points past U+10FFFF (F4). False for a byte that starts no
// sequence.
bool sequence_for(unsigned char lead, int32* continuations, unsigned char* low, unsigned char* high,
	uint32* bits)
{
	*low = 0x80;
	*high = 0xbf;
	// C0 and C1 are left out because they could only start overlong forms of ASCII.
	if (lead >= 0xc2 && lead <= 0xdf) {
		*continuations = 1;
		*bits = lead & 0x1f;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		*continuations = 2;
		*bits = lead & 0x0f;
		if (lead == 0xe0)
			*low = 0xa0;
		else if (lead == 0xed)
			*high = 0x9f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		*continuations = 3;
		*bits = lead & 0x07;
		if (lead == 0xf0)
			*low = 0x90;
		else if (lead == 0xf4)
			*high = 0x8f;
	} else
		return false;
	return true;
}

// The length of the text before its first NUL byte, at most length.
size_t length_before_nul(const char* text, size_t length)
{
	for (size_t i = 0; i < length; i++) {
		if (text[i] == '\0')
			return i;
	}
	return length;
}

}  // namespace

bool utf8_decode(const char* text, size_t length, uint32* code, int32* bytes)
{
	const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
	if (s[0] < 0x80) {
		*code = s[0];
		*bytes = 1;
		return true;
	}
	int32 continuations;
	unsigned char low, high;
	uint32 value;
	if (!sequence_for(s[0], &continuations, &low, &high, &value)) {
		*code = kReplacement;
		*bytes = 1;
		return false;
	}
	int32 i = 1;
	// Stops before the first byte that does not fit, so the caller reads that byte again as a
	// possible start: E2 82 41 gives bytes = 2, and 41 is decoded next.
	for (; i <= continuations && size_t(i) < length; i++) {
		if (s[i] < low || s[i] > high)
			break;
		// E2 82 AC starts with value 2, becomes 0x82, then 0x20AC.
		value = (value << 6) | (s[i] & 0x3f);
		// Only the first continuation byte has a narrowed range; later ones may be anything from
		// 80 to BF.
		low = 0x80;
		high = 0xbf;
	}
	*bytes = i;
	// Reached by a misfit byte and by text that ends inside a sequence alike.
	if (i <= continuations) {
		*code = kReplacement;
		return false;
	}
	*code = value;
	return true;
}

void utf8_append(uint32 code, std::string* text)
{
	if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
		text->append(kReplacementBytes, 3);
		return;
	}
	if (code < 0x80)
		*text += char(code);
	else if (code < 0x800) {
		*text += char(0xc0 | (code >> 6));
		*text += char(0x80 | (code & 0x3f));
	} else if (code < 0x10000) {
		*text += char(0xe0 | (code >> 12));
		*text += char(0x80 | ((code >> 6) & 0x3f));
		*text += char(0x80 | (code & 0x3f));
	} else {
		*text += char(0xf0 | (code >> 18));
		*text += char(0x80 | ((code >> 12) & 0x3f));
		*text += char(0x80 | ((code >> 6) & 0x3f));
		*text += char(0x80 | (code & 0x3f));
	}
}

bool utf8_is_valid(const char* text, size_t length)
{
	size_t i = 0;
	while (i < length) {
		if (static_cast<unsigned char>(text[i]) < 0x80) {
			i++;
			continue;
		}
		uint32 code;
		int32 bytes;
		if (!utf8_decode(text + i, length - i, &code, &bytes))
			return false;
		i += size_t(bytes);
	}
	return true;
}

std::string utf8_sanitize(const char* text, size_t length)
{
	std::string result;
	if (text == nullptr)
		return result;
	length = length_before_nul(text, length);
	// Only a first guess: a single invalid byte grows to three.
	result.reserve(length);
	size_t i = 0;
	while (i < length) {
		uint32 code;
		int32 bytes;
		if (utf8_decode(text + i, length - i, &code, &bytes))
			result.append(text + i, size_t(bytes));
		else
			result.append(kReplacementBytes, 3);
		i += size_t(bytes);
	}
	return result;
}

std::string_view utf8_sanitized_view(const char* text, size_t length, std::string* storage)
{
	if (text == nullptr)
		return std::string_view();
	// One pass for the usual text: valid up to its end or its NUL.
	size_t i = 0;
	while (i < length) {
		unsigned char byte = static_cast<unsigned char>(text[i]);
		if (byte == 0)
			return std::string_view(text, i);
		if (byte < 0x80) {
			i++;
			continue;
		}
		uint32 code;
		int32 bytes;
		// The sanitizer starts over from the beginning of text, so storage also receives the valid
		// part already passed.
		if (!utf8_decode(text + i, length - i, &code, &bytes)) {
			*storage = utf8_sanitize(text, length);
			return *storage;
		}
		i += size_t(bytes);
	}
	// This view points into text, which must outlive it; storage was left untouched.
	return std::string_view(text, length);
}
