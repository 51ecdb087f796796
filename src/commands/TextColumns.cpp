#include "commands/TextColumns.h"

#include <clocale>
#include <cwchar>
#include <locale.h>

#include "UTF8.h"

namespace {

const char kFirstStrongIsolate[] = "\xe2\x81\xa8";
const char kPopDirectionalIsolate[] = "\xe2\x81\xa9";

// The blocks of the right-to-left scripts. Their few neutral characters
// (digits, marks) make a text that holds only those isolated too, which
// costs nothing.
const struct {
	uint32 first;
	uint32 last;
} kRightToLeftBlocks[] = {
	{0x0590, 0x08ff},    // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
	{0xfb1d, 0xfdff},    // Hebrew and Arabic presentation forms
	{0xfe70, 0xfeff},    // Arabic presentation forms B
	{0x10800, 0x10fff},  // Cypriot to Old Uyghur, Hanifi Rohingya, Yezidi
	{0x1e800, 0x1efff},  // Mende Kikakui, Adlam, Arabic mathematical letters
};

// wcwidth answers for the locale of the calling thread; the program runs in
// the "C" locale, where it knows ASCII only. A UTF-8 locale of its own is
// used for the question alone, so that nothing else changes.
locale_t Utf8Locale()
{
	static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
	return locale;
}

int CharacterWidth(uint32 code)
{
	if (code < 0x80)
		return 1;
	locale_t utf8 = Utf8Locale();
	if (utf8 == (locale_t)0)
		return 1;
	locale_t previous = uselocale(utf8);
	int width = wcwidth((wchar_t)code);
	uselocale(previous);
	// A character it does not know takes one cell on most terminals.
	return width < 0 ? 1 : width;
}

}  // namespace

size_t DisplayWidth(const std::string& text)
{
	size_t width = 0;
	for (size_t at = 0; at < text.size();) {
		uint32 code;
		int32 bytes;
		if (utf8_decode(text.data() + at, text.size() - at, &code, &bytes))
			width += CharacterWidth(code);
		else
			width += bytes;
		at += bytes;
	}
	return width;
}

bool HoldsRightToLeft(const std::string& text)
{
	for (size_t at = 0; at < text.size();) {
		uint32 code;
		int32 bytes;
		if (utf8_decode(text.data() + at, text.size() - at, &code, &bytes)) {
			for (const auto& block : kRightToLeftBlocks) {
				if (code >= block.first && code <= block.last)
					return true;
			}
		}
		at += bytes;
	}
	return false;
}

std::string ColumnCell(const std::string& text, size_t width)
{
	std::string cell =
		HoldsRightToLeft(text) ? kFirstStrongIsolate + text + kPopDirectionalIsolate : text;
	size_t shown = DisplayWidth(text);
	if (shown < width)
		cell.append(width - shown, ' ');
	return cell;
}
