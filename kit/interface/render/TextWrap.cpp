#include "TextWrap.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "TextCarets.h"
#include "UTF8.h"

namespace BPrivate {

namespace {

struct Character {
	size_t offset;
	uint32 code;
};

// A place where a line may end: the text up to end is the line (the spaces
// before the break left out), the next line starts at next.
struct Break {
	size_t end;
	size_t next;
};

bool is_space(uint32 code)
{
	return code == ' ' || code == '\t' || code == 0x1680 || (code >= 0x2000 && code <= 0x2006)
		   || (code >= 0x2008 && code <= 0x200a) || code == 0x205f || code == 0x3000;
}

// Scripts written without spaces between words, each character a word of
// its own for breaking: the CJK ideographs, kana, their punctuation and
// full-width forms.
bool is_ideographic(uint32 code)
{
	return (code >= 0x2e80 && code <= 0x9fff) || (code >= 0xf900 && code <= 0xfaff)
		   || (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xffef)
		   || (code >= 0x20000 && code <= 0x3ffff);
}

// Closing marks, stops and the small kana that belong to what is before
// them, never at the start of a line.
bool no_break_before(uint32 code)
{
	static const uint32 kClosing[] = {0x3001, 0x3002, 0x3009, 0x300b, 0x300d, 0x300f, 0x3011,
		0x3015, 0x3017, 0x3019, 0x301b, 0x301e, 0x301f, 0x30fb, 0x30fc, 0x3005, 0x309d, 0x309e,
		0x30fd, 0x30fe, 0xff01, 0xff09, 0xff0c, 0xff0e, 0xff1a, 0xff1b, 0xff1f, 0xff3d, 0xff5d,
		0xff60, 0xff61, 0xff63, 0xff64, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083,
		0x3085, 0x3087, 0x308e, 0x30a1, 0x30a3, 0x30a5, 0x30a7, 0x30a9, 0x30c3, 0x30e3, 0x30e5,
		0x30e7, 0x30ee, 0x30f5, 0x30f6};
	for (uint32 closing : kClosing) {
		if (code == closing)
			return true;
	}
	return false;
}

// Opening marks, which belong to what follows them.
bool no_break_after(uint32 code)
{
	static const uint32 kOpening[] = {0x3008, 0x300a, 0x300c, 0x300e, 0x3010, 0x3014, 0x3016,
		0x3018, 0x301a, 0x301d, 0xff08, 0xff3b, 0xff5b, 0xff5f, 0xff62};
	for (uint32 opening : kOpening) {
		if (code == opening)
			return true;
	}
	return false;
}

bool is_letter(uint32 code)
{
	switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), code)) {
		case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
		case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
		case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
		case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
		case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
			return true;
		default:
			return false;
	}
}

std::vector<Character> decode(std::string_view text)
{
	std::vector<Character> characters;
	for (size_t i = 0; i < text.size();) {
		uint32 code = 0;
		int32 bytes = 1;
		utf8_decode(text.data() + i, text.size() - i, &code, &bytes);
		characters.push_back(Character{i, code});
		i += size_t(bytes);
	}
	return characters;
}

std::vector<Break> find_breaks(const std::vector<Character>& characters)
{
	std::vector<Break> breaks;
	size_t spacesFrom = 0;
	bool inSpaces = false;
	for (size_t i = 0; i + 1 < characters.size(); i++) {
		const Character& at = characters[i];
		const Character& next = characters[i + 1];
		if (is_space(at.code)) {
			if (!inSpaces)
				spacesFrom = at.offset;
			inSpaces = true;
			if (!is_space(next.code) && spacesFrom > 0)
				breaks.push_back(Break{spacesFrom, next.offset});
			continue;
		}
		inSpaces = false;
		bool after = false;
		if (at.code == 0x200b)
			after = true;
		else if ((at.code == '-' || at.code == 0x2010) && i > 0 && is_letter(next.code)
				 && is_letter(characters[i - 1].code))
			after = true;
		else if ((is_ideographic(at.code) || is_ideographic(next.code)) && !is_space(next.code))
			after = !no_break_after(at.code) && !no_break_before(next.code);
		if (after)
			breaks.push_back(Break{next.offset, next.offset});
	}
	return breaks;
}

class LineFitter {
public:
	LineFitter(const BFont& font, std::string_view text, float width)
		: fFont(font), fText(text), fWidth(width)
	{
	}

	bool Fits(size_t start, size_t end) const
	{
		return fFont.StringWidth(fText.data() + start, int32(end - start)) <= fWidth;
	}

	// The last of the candidate ends (ascending) that fits after start,
	// or -1. The widths grow with the ends: the search gallops from the
	// first end until one does not fit, then halves what lies between, so
	// it measures no more than about twice the line however long the text.
	template <typename End> int64 LastFitting(size_t start, size_t count, End end) const
	{
		int64 low = 0, high = int64(count) - 1, found = -1;
		for (int64 step = 1; low <= high; step *= 2) {
			int64 probe = std::min(high, low + step - 1);
			if (!Fits(start, end(size_t(probe)))) {
				high = probe - 1;
				break;
			}
			found = probe;
			low = probe + 1;
		}
		while (low <= high) {
			int64 middle = (low + high) / 2;
			if (Fits(start, end(size_t(middle)))) {
				found = middle;
				low = middle + 1;
			} else
				high = middle - 1;
		}
		return found;
	}

private:
	const BFont& fFont;
	std::string_view fText;
	float fWidth;
};

// The text from start to end, spaces at its end left out.
size_t trimmed_end(const std::vector<Character>& characters, size_t start, size_t end)
{
	size_t trimmed = end;
	for (size_t i = characters.size(); i-- > 0;) {
		if (characters[i].offset >= end)
			continue;
		if (characters[i].offset < start || !is_space(characters[i].code))
			break;
		trimmed = characters[i].offset;
	}
	return trimmed;
}

}  // namespace

std::vector<std::string> wrap_paragraph(const BFont& font, std::string_view text, float width,
	size_t maxLines)
{
	std::vector<std::string> lines;
	std::vector<Character> characters = decode(text);
	std::vector<Break> breaks = find_breaks(characters);
	LineFitter fitter(font, text, width);
	// The spaces at the paragraph's end show on no line.
	size_t paragraphEnd = trimmed_end(characters, 0, text.size());
	size_t start = 0;
	size_t first = 0;
	while (lines.size() < maxLines) {
		while (first < breaks.size() && breaks[first].next <= start)
			first++;
		size_t textEnd = std::max(start, paragraphEnd);
		if (fitter.Fits(start, textEnd)) {
			lines.emplace_back(text.substr(start, textEnd - start));
			break;
		}
		size_t count = breaks.size() - first;
		int64 fitting = fitter.LastFitting(start, count,
			[&](size_t k) { return std::max(start, breaks[first + k].end); });
		if (fitting >= 0 && breaks[first + size_t(fitting)].end > start) {
			const Break& at = breaks[first + size_t(fitting)];
			lines.emplace_back(text.substr(start, at.end - start));
			start = at.next;
			continue;
		}
		// The first word alone is too wide: as many of its grapheme clusters
		// as fit, one at least.
		size_t wordEnd = first < breaks.size() ? breaks[first].end : textEnd;
		if (wordEnd <= start)
			wordEnd = textEnd;
		std::string_view word = text.substr(start, wordEnd - start);
		std::vector<int32> starts;
		grapheme_starts(word, &starts);
		// Ends after the first cluster, up to the word's end.
		std::vector<size_t> ends;
		for (size_t i = 1; i < starts.size(); i++)
			ends.push_back(start + size_t(starts[i]));
		ends.push_back(wordEnd);
		int64 cut = fitter.LastFitting(start, ends.size(), [&](size_t k) { return ends[k]; });
		size_t end = ends[size_t(std::max<int64>(cut, 0))];
		lines.emplace_back(text.substr(start, end - start));
		start = end;
		if (start >= text.size())
			break;
	}
	return lines;
}

bool paragraph_is_rtl(std::string_view text)
{
	std::vector<Character> characters = decode(text);
	std::vector<FriBidiChar> codes;
	codes.reserve(characters.size());
	for (const Character& character : characters)
		codes.push_back(character.code);
	std::vector<FriBidiCharType> types(codes.size());
	fribidi_get_bidi_types(codes.data(), FriBidiStrIndex(codes.size()), types.data());
	return fribidi_get_par_direction(types.data(), FriBidiStrIndex(types.size()))
		   == FRIBIDI_PAR_RTL;
}

std::string directed_line(const std::string& line, bool rtl)
{
	// U+200F RIGHT-TO-LEFT MARK, U+200E LEFT-TO-RIGHT MARK.
	return (rtl ? "\xe2\x80\x8f" : "\xe2\x80\x8e") + line;
}

}  // namespace BPrivate
