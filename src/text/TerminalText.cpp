/*
 * Makes outside text harmless to display in one pass: each step decodes one UTF-8 character, then
 * copies it or writes it as a visible escape.
 */
#include "text/TerminalText.h"

#include <cstdio>

#include "UTF8.h"

namespace {

void AppendEscape(std::string* printable, const char* format, unsigned int value)
{
	char escape[8];
	snprintf(escape, sizeof(escape), format, value);
	*printable += escape;
}

}  // namespace

bool IsC1Control(unsigned int code)
{
	return code >= 0x80 && code <= 0x9f;
}

bool IsBidiControl(unsigned int code)
{
	return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

std::string Printable(const std::string& text)
{
	std::string printable;
	printable.reserve(text.size());
	for (size_t at = 0; at < text.size();) {
		uint32 code;
		int32 bytes;
		bool valid = utf8_decode(text.data() + at, text.size() - at, &code, &bytes);
		if (!valid) {
			// The cast keeps a byte like 0xff from being sign-extended and printed as ffffffff.
			for (int32 i = 0; i < bytes; i++)
				AppendEscape(&printable, "\\x%02x", (unsigned char)text[at + i]);
		} else if (code < 0x20 || code == 0x7f)
			AppendEscape(&printable, "\\x%02x", code);
		else if (IsC1Control(code) || IsBidiControl(code))
			AppendEscape(&printable, "\\u%04x", code);
		else
			printable.append(text, at, bytes);
		// Runs after a failed decode too, so bytes must be at least 1 there.
		at += bytes;
	}
	return printable;
}
