/*
 * Turns a line of text into the places a caret can stand, each a byte offset paired with an x.
 * caret_stops replaces invalid bytes, splits the result into grapheme clusters with
 * grapheme_starts, and shapes that same string, so cluster offsets and grapheme offsets can be
 * compared directly. cluster_boxes reduces the shaped glyphs to one span per run of same-cluster
 * glyphs, and stop_x looks each grapheme up in those spans. Offsets are mapped back to the
 * caller's bytes last, since everything before works on the sanitized form.
 */
#include "TextCarets.h"

#include <hb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ScaledFonts.h"
#include "TextShaper.h"
#include "UTF8.h"

namespace BPrivate {

namespace {

// The grapheme break properties the rules below look at.
enum class Break { Other, CR, LF, Control, Extend, ZWJ, SpacingMark, Regional, L, V, T, LV, LVT };

// Extended pictographic characters, by their blocks: what an emoji
// sequence joined by ZWJ is made of.
bool pictographic(uint32 code)
{
	return (code >= 0x1F000 && code <= 0x1FAFF) || (code >= 0x2600 && code <= 0x27BF)
		   || (code >= 0x2300 && code <= 0x23FF) || (code >= 0x2B00 && code <= 0x2BFF)
		   || code == 0x00A9 || code == 0x00AE || code == 0x203C || code == 0x2049 || code == 0x2122
		   || code == 0x2139 || (code >= 0x2194 && code <= 0x21AA) || code == 0x3030
		   || code == 0x303D || code == 0x3297 || code == 0x3299;
}

Break hangul(uint32 code)
{
	if ((code >= 0x1100 && code <= 0x115F) || (code >= 0xA960 && code <= 0xA97C))
		return Break::L;
	if ((code >= 0x1160 && code <= 0x11A7) || (code >= 0xD7B0 && code <= 0xD7C6))
		return Break::V;
	if ((code >= 0x11A8 && code <= 0x11FF) || (code >= 0xD7CB && code <= 0xD7FB))
		return Break::T;
	// Precomposed syllables come in groups of 28, the first of each without a trailing consonant:
	// 0xAC00 and 0xAC1C (28 further) are LV, 0xAC01 is LVT.
	if (code >= 0xAC00 && code <= 0xD7A3)
		return (code - 0xAC00) % 28 == 0 ? Break::LV : Break::LVT;
	return Break::Other;
}

Break break_property(hb_unicode_funcs_t* unicode, uint32 code)
{
	if (code == '\r')
		return Break::CR;
	if (code == '\n')
		return Break::LF;
	if (code == 0x200D)
		return Break::ZWJ;
	// Tested ahead of the general category: U+200C and the tag characters are format characters,
	// which the switch below would turn into Control and so into a break, and the skin tone
	// modifiers would come out as Other.
	if (code == 0x200C || (code >= 0x1F3FB && code <= 0x1F3FF)
		|| (code >= 0xE0020 && code <= 0xE007F))
		return Break::Extend;
	if (code >= 0x1F1E6 && code <= 0x1F1FF)
		return Break::Regional;
	Break syllable = hangul(code);
	if (syllable != Break::Other)
		return syllable;
	switch (hb_unicode_general_category(unicode, code)) {
		case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
			return Break::Extend;
		case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
			return Break::SpacingMark;
		case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
		case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
		case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
		case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
			return Break::Control;
		default:
			return Break::Other;
	}
}

// Whether the Hangul syllable rules keep before and after together.
bool joins_syllable(Break before, Break after)
{
	if (before == Break::L)
		return after == Break::L || after == Break::V || after == Break::LV || after == Break::LVT;
	if (before == Break::LV || before == Break::V)
		return after == Break::V || after == Break::T;
	if (before == Break::LVT || before == Break::T)
		return after == Break::T;
	return false;
}

// Where the glyphs of one cluster lie on the line.
struct ClusterBox {
	uint32 start;
	double left;
	double right;
	bool rtl;
};

// Walks the glyphs with a pen that starts at 0, so the edges are relative to the drawing origin.
// Neighbouring glyphs of one cluster (a base and its mark) widen one box. Right-to-left runs give
// clusters in falling order, so the boxes are sorted by start at the end; stop_x's binary search
// depends on that.
void cluster_boxes(const ShapedLine& line, double size, std::vector<ClusterBox>* boxes)
{
	boxes->clear();
	double pen = 0;
	for (const LineGlyph& glyph : line.glyphs) {
		double advance = glyph_advance(glyph, size);
		if (!boxes->empty() && boxes->back().start == glyph.cluster) {
			boxes->back().left = std::min(boxes->back().left, pen);
			boxes->back().right = std::max(boxes->back().right, pen + advance);
		} else
			boxes->push_back(ClusterBox{glyph.cluster, pen, pen + advance, glyph.rtl});
		pen += advance;
	}
	std::stable_sort(boxes->begin(), boxes->end(),
		[](const ClusterBox& a, const ClusterBox& b) { return a.start < b.start; });
}

// Where a caret at a grapheme start shows: the leading edge of its cluster,
// moved on by the graphemes before it in the cluster (a ligature).
float stop_x(const std::vector<ClusterBox>& boxes, const std::vector<int32>& starts, size_t which,
	size_t length)
{
	int32 offset = starts[which];
	auto after = std::upper_bound(boxes.begin(), boxes.end(), uint32(offset),
		[](uint32 value, const ClusterBox& box) { return value < box.start; });
	if (after == boxes.begin())
		return 0.0f;
	const ClusterBox& box = *(after - 1);
	size_t end = after == boxes.end() ? length : after->start;
	size_t first = which, last = which;
	// Finds the graphemes that start inside this box. The range holds at least which itself, so
	// the division below is never by zero. With three graphemes in a ligature 12 pixels wide, the
	// second has a share of 1/3 and stands 4 pixels from the left edge, or from the right edge in
	// a right-to-left box.
	while (first > 0 && uint32(starts[first - 1]) >= box.start)
		first--;
	while (last + 1 < starts.size() && size_t(starts[last + 1]) < end)
		last++;
	double share = double(which - first) / double(last - first + 1);
	double width = box.right - box.left;
	return float(box.rtl ? box.right - width * share : box.left + width * share);
}

// The offset in the text of each character's offset in its sanitized form
// (a U+FFFD there stands for the invalid bytes it replaced).
void original_offsets(const char* text, size_t length, std::vector<int32>* offsets)
{
	offsets->clear();
	for (size_t i = 0; i < length && text[i] != '\0';) {
		uint32 code;
		int32 bytes;
		bool valid = utf8_decode(text + i, length - i, &code, &bytes);
		// U+FFFD takes three bytes in UTF-8, so an invalid sequence gets three entries, all
		// holding the offset where it began. If one bad byte stands between a and b, the entries
		// are 0, 1, 1, 1, 2.
		int32 sanitized = valid ? bytes : 3;
		for (int32 k = 0; k < sanitized; k++)
			offsets->push_back(int32(i));
		i += size_t(bytes);
	}
}

}  // namespace

void grapheme_starts(std::string_view utf8, std::vector<int32>* starts)
{
	starts->clear();
	hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
	Break previous = Break::Other;
	bool pictographicBefore = false;
	// Length of the run of regional indicators just before the current character. An odd run has
	// one still unpaired, so of four in a row the second and fourth join and the third starts a
	// new flag.
	int regionals = 0;
	for (size_t i = 0; i < utf8.size();) {
		uint32 code;
		int32 bytes;
		utf8_decode(utf8.data() + i, utf8.size() - i, &code, &bytes);
		Break current = break_property(unicode, code);
		bool joins = false;
		if (i > 0) {
			// Must come before the next test, which breaks around every CR and LF and would split
			// the pair.
			if (previous == Break::CR && current == Break::LF)
				joins = true;
			else if (previous == Break::CR || previous == Break::LF || previous == Break::Control
					 || current == Break::CR || current == Break::LF || current == Break::Control)
				joins = false;
			else if (joins_syllable(previous, current))
				joins = true;
			else if (current == Break::Extend || current == Break::ZWJ
					 || current == Break::SpacingMark)
				joins = true;
			else if (previous == Break::ZWJ && pictographicBefore && pictographic(code))
				joins = true;
			else if (previous == Break::Regional && current == Break::Regional)
				joins = regionals % 2 == 1;
		}
		if (!joins)
			starts->push_back(int32(i));
		// An emoji sequence: a pictograph, then marks and ZWJs.
		if (pictographic(code))
			pictographicBefore = true;
		else if (current != Break::Extend && current != Break::ZWJ)
			pictographicBefore = false;
		// Updated only after the decision above, which needs the state as it was before this
		// character.
		regionals = current == Break::Regional ? regionals + 1 : 0;
		previous = current;
		i += size_t(bytes);
	}
}

void caret_stops(const BFont& font, const char* text, int32 length, std::vector<CaretStop>* stops)
{
	stops->clear();
	std::string storage;
	std::string_view utf8 = text != nullptr && length > 0
								? utf8_sanitized_view(text, size_t(length), &storage)
								: std::string_view();
	std::vector<int32> starts;
	grapheme_starts(utf8, &starts);
	std::shared_ptr<const ShapedLine> line = shape_line(font_style(font), utf8);
	std::vector<ClusterBox> boxes;
	cluster_boxes(*line, font_pixel_size(font), &boxes);

	std::vector<int32> original;
	// A view that still points at text means nothing was replaced, and offsets pass through
	// unchanged.
	bool sanitized = utf8.data() != text && !utf8.empty();
	if (sanitized)
		original_offsets(text, size_t(length), &original);
	auto offset_of = [&](size_t offset) {
		if (!sanitized)
			return int32(offset);
		// The end of the sanitized text is one past the table's last entry, so it maps to the
		// original's length, up to a NUL.
		return offset < original.size() ? original[offset] : int32(strnlen(text, size_t(length)));
	};
	for (size_t i = 0; i < starts.size(); i++)
		stops->push_back(
			CaretStop{offset_of(size_t(starts[i])), stop_x(boxes, starts, i, utf8.size())});
	// The last box is last in byte order, not always rightmost: in a right-to-left run the text
	// ends at its left edge. Without boxes the end stays at 0.
	float end = 0.0f;
	if (!boxes.empty())
		end = float(boxes.back().rtl ? boxes.back().left : boxes.back().right);
	stops->push_back(CaretStop{offset_of(utf8.size()), end});
}

}  // namespace BPrivate
