#include "TextShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "ScaledFonts.h"
#include "UTF8.h"

namespace BPrivate {

namespace {

// What the line's characters are found to be, one entry per code point.
struct Character {
	uint32 code;
	uint32 offset;
	uint32 bytes;
	// As Unicode gives it, and with common and inherited characters (spaces,
	// digits, punctuation, marks) given the script of the text around them.
	hb_script_t script;
	hb_script_t resolved;
	FriBidiLevel level;
	uint16 face;
};

struct Run {
	size_t first;
	size_t last;
};

// Lines a thread keeps: a ticker's headlines and info texts, a window's
// labels. Past this many the store starts again.
const size_t kMaxLines = 512;

thread_local std::unordered_map<std::string, std::shared_ptr<const ShapedLine>> tLines;
thread_local std::vector<Character> tCharacters;
thread_local std::vector<FriBidiChar> tCodes;
thread_local std::vector<FriBidiCharType> tTypes;
thread_local std::vector<FriBidiBracketType> tBrackets;
thread_local std::vector<FriBidiLevel> tLevels;

struct BufferHolder {
	hb_buffer_t* buffer = hb_buffer_create();
	~BufferHolder() { hb_buffer_destroy(buffer); }
};
thread_local BufferHolder tBuffer;

bool weak_script(hb_script_t script)
{
	return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED
		   || script == HB_SCRIPT_UNKNOWN;
}

void decode(std::string_view utf8, std::vector<Character>* characters)
{
	hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
	characters->clear();
	for (size_t i = 0; i < utf8.size();) {
		Character character = {};
		int32 bytes = 1;
		utf8_decode(utf8.data() + i, utf8.size() - i, &character.code, &bytes);
		character.offset = uint32(i);
		character.bytes = uint32(bytes);
		character.script = hb_unicode_script(unicode, character.code);
		characters->push_back(character);
		i += size_t(bytes);
	}
}

// The embedding levels of the bidirectional algorithm, with the direction
// of the paragraph from its first strong character, and the line's trailing
// white space and separators back at the paragraph's level.
bool resolve_levels(std::vector<Character>& characters)
{
	size_t count = characters.size();
	tCodes.resize(count);
	tTypes.resize(count);
	tBrackets.resize(count);
	tLevels.resize(count);
	for (size_t i = 0; i < count; i++)
		tCodes[i] = characters[i].code;
	fribidi_get_bidi_types(tCodes.data(), FriBidiStrIndex(count), tTypes.data());
	fribidi_get_bracket_types(tCodes.data(), FriBidiStrIndex(count), tTypes.data(),
		tBrackets.data());
	FriBidiParType direction = FRIBIDI_PAR_ON;
	if (fribidi_get_par_embedding_levels_ex(tTypes.data(), tBrackets.data(), FriBidiStrIndex(count),
			&direction, tLevels.data())
		== 0) {
		std::fill(tLevels.begin(), tLevels.end(), FriBidiLevel(0));
		direction = FRIBIDI_PAR_LTR;
	}
	FriBidiLevel base = direction == FRIBIDI_PAR_RTL ? 1 : 0;
	bool trailing = true;
	for (size_t i = count; i-- > 0;) {
		FriBidiCharType type = tTypes[i];
		if (FRIBIDI_IS_SEPARATOR(type)) {
			tLevels[i] = base;
			trailing = true;
		} else if (trailing && (FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(type) || FRIBIDI_IS_ISOLATE(type)))
			tLevels[i] = base;
		else
			trailing = false;
	}
	for (size_t i = 0; i < count; i++)
		characters[i].level = tLevels[i];
	return base == 1;
}

void resolve_scripts(std::vector<Character>& characters)
{
	hb_script_t current = HB_SCRIPT_COMMON;
	for (Character& character : characters) {
		if (!weak_script(character.script))
			current = character.script;
		character.resolved = current;
	}
	// The weak characters before the first strong one take its script.
	current = HB_SCRIPT_COMMON;
	for (size_t i = characters.size(); i-- > 0;) {
		if (!weak_script(characters[i].script))
			current = characters[i].script;
		else if (weak_script(characters[i].resolved))
			characters[i].resolved = current;
	}
}

// The face for a run of one script: the first that has all its characters,
// else the first of those that have the most. Spaces and punctuation do not
// count, so that a face is not chosen for its digits. A face is left at its
// first miss while one that has them all may still come, so that a long run
// costs a look-up per character in the face that has it and hardly any in
// those that lack its script.
uint16 run_face(int32 style, const std::vector<Character>& characters, const Run& run)
{
	size_t strong = 0;
	for (size_t i = run.first; i < run.last; i++)
		strong += weak_script(characters[i].script) ? 0 : 1;
	auto counts = [&](size_t i) { return strong == 0 || !weak_script(characters[i].script); };
	int32 faces = count_faces(style);
	for (int32 face = 0; face < faces; face++) {
		size_t i = run.first;
		while (i < run.last && (!counts(i) || face_has_character(style, face, characters[i].code)))
			i++;
		if (i == run.last)
			return uint16(face);
	}
	int32 best = 0;
	size_t bestCount = 0;
	for (int32 face = 0; face < faces; face++) {
		size_t count = 0;
		for (size_t i = run.first; i < run.last; i++)
			count += counts(i) && face_has_character(style, face, characters[i].code) ? 1 : 0;
		if (count > bestCount) {
			best = face;
			bestCount = count;
		}
	}
	return uint16(best);
}

// Characters that belong with the one before them whatever their script:
// marks, joiners, variation selectors, emoji modifiers and tags.
bool clings(const Character& character, uint32 previous)
{
	uint32 code = character.code;
	return character.script == HB_SCRIPT_INHERITED || previous == 0x200D
		   || (code >= 0x200B && code <= 0x200F) || (code >= 0xFE00 && code <= 0xFE0F)
		   || (code >= 0x1F3FB && code <= 0x1F3FF) || (code >= 0xE0000 && code <= 0xE01EF);
}

// The characters Unicode shows as emoji unless asked for text
// (Emoji_Presentation): first and last of each range.
const uint32 kEmojiPresentation[][2] = {{0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
	{0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
	{0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
	{0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
	{0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
	{0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
	{0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
	{0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
	{0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
	{0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F320},
	{0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
	{0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
	{0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
	{0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
	{0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
	{0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
	{0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F978}, {0x1F97A, 0x1F9CB},
	{0x1F9CD, 0x1F9FF}, {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7A}, {0x1FA80, 0x1FA86},
	{0x1FA90, 0x1FAA8}, {0x1FAB0, 0x1FAB6}, {0x1FAC0, 0x1FAC2}, {0x1FAD0, 0x1FAD6}};

// Whether the character is to be shown as an emoji: by default, or asked
// for with VS16 after it; VS15 asks for text.
bool shown_as_emoji(const std::vector<Character>& characters, size_t i)
{
	uint32 code = characters[i].code;
	uint32 next = i + 1 < characters.size() ? characters[i + 1].code : 0;
	if (next == 0xFE0F)
		return true;
	if (next == 0xFE0E || code < 0x231A)
		return false;
	for (const auto& range : kEmojiPresentation) {
		if (code < range[0])
			return false;
		if (code <= range[1])
			return true;
	}
	return false;
}

uint16 character_face(int32 style, const std::vector<Character>& characters, size_t i,
	uint16 preferred)
{
	const Character& character = characters[i];
	bool hasPrevious = i > 0;
	uint16 previous = hasPrevious ? characters[i - 1].face : preferred;
	if (hasPrevious && clings(character, characters[i - 1].code)
		&& face_has_character(style, previous, character.code)) {
		return previous;
	}
	// An emoji from the emoji face, in colour, even where the text's own
	// face has a drawing of it in outline.
	if (shown_as_emoji(characters, i)) {
		int32 colour = first_colour_face_with(style, character.code);
		if (colour >= 0)
			return uint16(colour);
	}
	if (face_has_character(style, preferred, character.code))
		return preferred;
	if (hasPrevious && weak_script(character.script)
		&& face_has_character(style, previous, character.code)) {
		return previous;
	}
	int32 face = first_face_with(style, character.code);
	// No face has it: the run's face draws its box.
	return face >= 0 ? uint16(face) : preferred;
}

void choose_faces(int32 style, std::vector<Character>& characters)
{
	for (size_t first = 0; first < characters.size();) {
		size_t last = first + 1;
		while (last < characters.size() && characters[last].resolved == characters[first].resolved)
			last++;
		uint16 preferred = run_face(style, characters, Run{first, last});
		for (size_t i = first; i < last; i++)
			characters[i].face = character_face(style, characters, i, preferred);
		first = last;
	}
}

// Runs of one level, script and face, in visual order: each level from the
// highest down to the lowest odd one reverses the sequences of runs at that
// level or higher.
std::vector<Run> visual_runs(const std::vector<Character>& characters)
{
	std::vector<Run> runs;
	for (size_t first = 0; first < characters.size();) {
		const Character& start = characters[first];
		size_t last = first + 1;
		while (last < characters.size() && characters[last].level == start.level
			   && characters[last].resolved == start.resolved
			   && characters[last].face == start.face) {
			last++;
		}
		runs.push_back(Run{first, last});
		first = last;
	}
	int highest = 0, lowestOdd = 1000;
	for (const Run& run : runs) {
		int level = characters[run.first].level;
		highest = std::max(highest, level);
		if ((level & 1) != 0)
			lowestOdd = std::min(lowestOdd, level);
	}
	for (int level = highest; level >= lowestOdd; level--) {
		for (size_t i = 0; i < runs.size();) {
			if (characters[runs[i].first].level < level) {
				i++;
				continue;
			}
			size_t end = i;
			while (end < runs.size() && characters[runs[end].first].level >= level)
				end++;
			std::reverse(runs.begin() + long(i), runs.begin() + long(end));
			i = end;
		}
	}
	return runs;
}

void shape_run(int32 style, std::string_view utf8, const std::vector<Character>& characters,
	const Run& run, ShapedLine* line)
{
	const Character& start = characters[run.first];
	const Character& end = characters[run.last - 1];
	uint16 face = start.face;
	hb_font_t* font = shaping_font(style, face);
	if (font == nullptr && face != 0) {
		face = 0;
		font = shaping_font(style, 0);
	}
	if (font == nullptr)
		return;
	bool rtl = (start.level & 1) != 0;
	hb_buffer_t* buffer = tBuffer.buffer;
	hb_buffer_clear_contents(buffer);
	// The whole string goes in as context, so that a run joins or kerns with
	// what stands around it as it would unbroken.
	hb_buffer_add_utf8(buffer, utf8.data(), int(utf8.size()), start.offset,
		int(end.offset + end.bytes - start.offset));
	hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
	hb_buffer_set_script(buffer, start.resolved);
	hb_buffer_set_language(buffer, hb_language_get_default());
	hb_buffer_set_flags(buffer,
		hb_buffer_flags_t((run.first == 0 ? HB_BUFFER_FLAG_BOT : 0)
						  | (run.last == characters.size() ? HB_BUFFER_FLAG_EOT : 0)));
	hb_shape(font, buffer, nullptr, 0);

	unsigned count = 0;
	const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
	const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
	float em = 1.0f / float(hb_face_get_upem(hb_font_get_face(font)));
	for (unsigned i = 0; i < count; i++) {
		LineGlyph glyph;
		glyph.index = infos[i].codepoint;
		glyph.face = face;
		glyph.rtl = rtl;
		glyph.cluster = infos[i].cluster;
		glyph.xAdvance = float(positions[i].x_advance) * em;
		glyph.xOffset = float(positions[i].x_offset) * em;
		glyph.yOffset = -float(positions[i].y_offset) * em;
		line->glyphs.push_back(glyph);
	}
	if (std::find(line->faces.begin(), line->faces.end(), face) == line->faces.end())
		line->faces.push_back(face);
}

std::shared_ptr<const ShapedLine> lay_out(int32 style, std::string_view utf8)
{
	auto line = std::make_shared<ShapedLine>();
	std::vector<Character>& characters = tCharacters;
	decode(utf8, &characters);
	if (characters.empty())
		return line;
	line->rtl = resolve_levels(characters);
	resolve_scripts(characters);
	choose_faces(style, characters);
	line->glyphs.reserve(characters.size());
	for (const Run& run : visual_runs(characters))
		shape_run(style, utf8, characters, run, line.get());
	return line;
}

}  // namespace

std::shared_ptr<const ShapedLine> shape_line(int32 style, std::string_view utf8)
{
	std::string key;
	key.reserve(utf8.size() + 1);
	key.push_back(char('0' + (style & 3)));
	key.append(utf8);
	auto found = tLines.find(key);
	if (found != tLines.end())
		return found->second;
	std::shared_ptr<const ShapedLine> line = lay_out(style, utf8);
	if (tLines.size() >= kMaxLines)
		tLines.clear();
	tLines.emplace(std::move(key), line);
	return line;
}

double line_end(const ShapedLine& line, double size, double x)
{
	for (const LineGlyph& glyph : line.glyphs)
		x += glyph_advance(glyph, size);
	return x;
}

}  // namespace BPrivate
