#include "GlyphCache.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "UTF8.h"

namespace BPrivate {

namespace {

// Glyphs larger than this go through Cairo: few, and costly to keep.
const int32 kMaxCachedGlyph = 256;
// Bounds on what a thread keeps; past them a store starts again.
const size_t kMaxCachedGlyphs = 4096;
const size_t kMaxMappedCharacters = 16384;
const size_t kMaxShapedTexts = 256;
const size_t kMaxAsciiFonts = 256;
// A ticker needs one mask per headline on screen and one for the headline
// changing size; a few dozen are plenty and stay small.
const size_t kMaxMasks = 32;
// Room made for the glyphs of one call's shaping; a longer string takes
// more, and the store starts again at the next string.
const size_t kShapedAtOnce = 512;

struct GlyphKey {
	const void* font;
	unsigned long index;
	bool operator==(const GlyphKey& other) const
	{
		return font == other.font && index == other.index;
	}
};

struct GlyphKeyHash {
	size_t operator()(const GlyphKey& key) const
	{
		return std::hash<const void*>()(key.font) ^ (std::hash<unsigned long>()(key.index) * 31);
	}
};

struct CharacterKey {
	const void* font;
	uint32 code;
	bool operator==(const CharacterKey& other) const
	{
		return font == other.font && code == other.code;
	}
};

struct CharacterKeyHash {
	size_t operator()(const CharacterKey& key) const
	{
		return std::hash<const void*>()(key.font) ^ (std::hash<uint32>()(key.code) * 131);
	}
};

// The ASCII characters of one font, straight from an array: most text is
// ASCII, and a string met at a new size then costs no hash look-up per
// character.
struct AsciiGlyphs {
	unsigned long index[128];
	bool mapped[128];
	// Valid while the store's generation is the one noted. The advances and
	// whether there is a picture are copied here: shaping a string reads
	// these few lines instead of every glyph's own, which a ticker's new
	// size finds cold.
	const CachedGlyph* glyph[128];
	double xAdvance[128];
	double yAdvance[128];
	bool pictured[128];
	uint64 generation = 0;
	// glyph_ink_reach, once worked out.
	double inkReach = -1;
};

class GlyphStore {
public:
	~GlyphStore()
	{
		if (fCr != nullptr)
			cairo_destroy(fCr);
		if (fSurface != nullptr)
			cairo_surface_destroy(fSurface);
	}

	void MakeRoom(size_t count)
	{
		if (fGlyphs.size() + count > kMaxCachedGlyphs) {
			fGlyphs.clear();
			fGeneration++;
		}
	}

	uint64 Generation() const { return fGeneration; }

	AsciiGlyphs& AsciiFor(cairo_scaled_font_t* font)
	{
		auto found = fAscii.find(font);
		if (found == fAscii.end()) {
			if (fAscii.size() >= kMaxAsciiFonts)
				fAscii.clear();
			found = fAscii.emplace(font, AsciiGlyphs()).first;
			memset(found->second.mapped, 0, sizeof(found->second.mapped));
			found->second.generation = fGeneration + 1;
		}
		AsciiGlyphs& ascii = found->second;
		if (ascii.generation != fGeneration) {
			memset(ascii.glyph, 0, sizeof(ascii.glyph));
			ascii.generation = fGeneration;
		}
		return ascii;
	}

	const CachedGlyph* Find(cairo_scaled_font_t* font, unsigned long index)
	{
		GlyphKey key = {font, index};
		auto found = fGlyphs.find(key);
		if (found != fGlyphs.end())
			return &found->second;
		CachedGlyph glyph;
		if (!_Render(font, index, &glyph))
			return nullptr;
		return &fGlyphs.emplace(key, std::move(glyph)).first->second;
	}

	// The glyph's advance, without making its picture: for text that does
	// not show.
	double AdvanceOf(cairo_scaled_font_t* font, unsigned long index)
	{
		auto found = fGlyphs.find(GlyphKey{font, index});
		if (found != fGlyphs.end())
			return found->second.xAdvance;
		cairo_glyph_t one = {index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		return extents.x_advance;
	}

	// The glyph Cairo gives the character (its UTF-8 bytes) in the font.
	bool IndexFor(cairo_scaled_font_t* font, uint32 code, const char* utf8, int32 bytes,
		unsigned long* index)
	{
		CharacterKey key = {font, code};
		auto found = fCharacters.find(key);
		if (found != fCharacters.end()) {
			*index = found->second;
			return true;
		}
		cairo_glyph_t* glyphs = nullptr;
		int count = 0;
		if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8, bytes, &glyphs, &count, nullptr,
				nullptr, nullptr)
			!= CAIRO_STATUS_SUCCESS) {
			return false;
		}
		bool one = count == 1;
		if (one)
			*index = glyphs[0].index;
		cairo_glyph_free(glyphs);
		if (!one)
			return false;
		if (fCharacters.size() >= kMaxMappedCharacters)
			fCharacters.clear();
		fCharacters.emplace(key, *index);
		return true;
	}

private:
	bool _Render(cairo_scaled_font_t* font, unsigned long index, CachedGlyph* glyph)
	{
		cairo_glyph_t one = {index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
			return false;
		glyph->xAdvance = extents.x_advance;
		glyph->yAdvance = extents.y_advance;
		glyph->pictured = true;
		// Nothing to draw (a space).
		if (extents.width <= 0 || extents.height <= 0)
			return true;
		glyph->pictured = _Picture(font, index, extents, glyph);
		return true;
	}

	bool _Picture(cairo_scaled_font_t* font, unsigned long index,
		const cairo_text_extents_t& extents, CachedGlyph* glyph)
	{
		// A margin around the outline's box catches antialiased edges.
		const int32 margin = 4;
		int32 left = int32(std::floor(extents.x_bearing)) - margin;
		int32 top = int32(std::floor(extents.y_bearing)) - margin;
		int32 right = int32(std::ceil(extents.x_bearing + extents.width)) + margin;
		int32 bottom = int32(std::ceil(extents.y_bearing + extents.height)) + margin;
		int32 width = right - left, height = bottom - top;
		if (width > kMaxCachedGlyph || height > kMaxCachedGlyph)
			return false;
		if (!_Draw(font, index, left, top, width, height))
			return false;
		return _Keep(cairo_image_surface_get_data(fSurface),
			cairo_image_surface_get_stride(fSurface), left, top, width, height, glyph);
	}

	// Draws the glyph alone into the zeroed left-top width x height of the
	// surface, with the box's left-top at left, top of its own coordinates.
	bool _Draw(cairo_scaled_font_t* font, unsigned long index, int32 left, int32 top, int32 width,
		int32 height)
	{
		if (fSurface == nullptr) {
			fSurface =
				cairo_image_surface_create(CAIRO_FORMAT_A8, kMaxCachedGlyph, kMaxCachedGlyph);
			fCr = cairo_create(fSurface);
		}
		if (cairo_status(fCr) != CAIRO_STATUS_SUCCESS)
			return false;
		uint8* data = cairo_image_surface_get_data(fSurface);
		int32 stride = cairo_image_surface_get_stride(fSurface);
		cairo_surface_flush(fSurface);
		for (int32 y = 0; y < height; y++)
			memset(data + size_t(y) * stride, 0, width);
		cairo_surface_mark_dirty(fSurface);
		cairo_glyph_t one = {index, double(-left), double(-top)};
		cairo_save(fCr);
		cairo_rectangle(fCr, 0, 0, width, height);
		cairo_clip(fCr);
		cairo_set_operator(fCr, CAIRO_OPERATOR_ADD);
		cairo_set_source_rgba(fCr, 0, 0, 0, 1);
		cairo_set_scaled_font(fCr, font);
		cairo_show_glyphs(fCr, &one, 1);
		cairo_restore(fCr);
		cairo_surface_flush(fSurface);
		return true;
	}

	// Keeps the drawn picture (width x height at data) trimmed to its covered
	// pixels; false when the coverage may have been cut.
	static bool _Keep(const uint8* data, int32 stride, int32 left, int32 top, int32 width,
		int32 height, CachedGlyph* glyph)
	{
		// Kept trimmed to the covered pixels.
		int32 x0 = width, y0 = height, x1 = -1, y1 = -1;
		for (int32 y = 0; y < height; y++) {
			const uint8* row = data + size_t(y) * stride;
			for (int32 x = 0; x < width; x++) {
				if (row[x] != 0) {
					x0 = std::min(x0, x);
					x1 = std::max(x1, x);
					y0 = std::min(y0, y);
					y1 = std::max(y1, y);
				}
			}
		}
		if (x1 < 0)
			return true;
		// Coverage touching the margin may have been cut: let Cairo draw it.
		if (x0 == 0 || y0 == 0 || x1 == width - 1 || y1 == height - 1)
			return false;
		glyph->left = left + x0;
		glyph->top = top + y0;
		glyph->width = x1 - x0 + 1;
		glyph->height = y1 - y0 + 1;
		glyph->stride = (glyph->width + 15) & ~15;
		glyph->coverage.assign(size_t(glyph->stride) * glyph->height, 0);
		for (int32 y = 0; y < glyph->height; y++) {
			memcpy(glyph->coverage.data() + size_t(y) * glyph->stride,
				data + size_t(y0 + y) * stride + x0, glyph->width);
		}
		return true;
	}

	std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> fGlyphs;
	std::unordered_map<CharacterKey, unsigned long, CharacterKeyHash> fCharacters;
	std::unordered_map<const void*, AsciiGlyphs> fAscii;
	uint64 fGeneration = 0;
	cairo_surface_t* fSurface = nullptr;
	cairo_t* fCr = nullptr;
};

thread_local GlyphStore tGlyphs;

// The strings shaped, in a pool of slots taken over oldest first once all
// are in use: the storage of a slot is reused by the string that takes it
// over, so the memory stays level instead of being handed back and fetched
// again, and a slot's serial tells a kept reference whether it still holds
// the same string.
thread_local std::vector<ShapedText> tSlots;
// Which slot holds a string: open addressing over a small flat array, twice
// as long as there are slots, so that a look-up costs a line or two and no
// node or string of its own to fetch from memory. An empty entry holds 0.
const size_t kIndexSize = 2 * kMaxShapedTexts;
struct IndexEntry {
	uint64 hash;
	int32 slotPlusOne;
};
thread_local IndexEntry tIndex[kIndexSize];
thread_local size_t tNextSlot = 0;
thread_local uint64 tNextSlotSerial = 1;

uint64 text_hash(cairo_scaled_font_t* font, const char* utf8, size_t length)
{
	return std::hash<std::string_view>()(std::string_view(utf8, length))
		   ^ (uint64(reinterpret_cast<uintptr_t>(font)) * 0x9e3779b97f4a7c15ull);
}

void index_insert(uint64 hash, int32 slot)
{
	size_t i = hash & (kIndexSize - 1);
	while (tIndex[i].slotPlusOne != 0)
		i = (i + 1) & (kIndexSize - 1);
	tIndex[i] = IndexEntry{hash, slot + 1};
}

// Removes the slot's entry and moves up the entries after it that would
// otherwise no longer be found from their home position.
void index_erase(uint64 hash, int32 slot)
{
	const size_t mask = kIndexSize - 1;
	size_t i = hash & mask;
	while (tIndex[i].slotPlusOne != slot + 1) {
		if (tIndex[i].slotPlusOne == 0)
			return;
		i = (i + 1) & mask;
	}
	size_t j = i;
	for (;;) {
		j = (j + 1) & mask;
		if (tIndex[j].slotPlusOne == 0)
			break;
		size_t home = tIndex[j].hash & mask;
		bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
		if (!reachable) {
			tIndex[i] = tIndex[j];
			i = j;
		}
	}
	tIndex[i] = IndexEntry{0, 0};
}

thread_local TextMask tMasks[kMaxMasks];
thread_local size_t tNextMask = 0;
// Shared by all threads: a serial names one content of one mask for good,
// which is what lets a canvas recognise a text drawn again unchanged.
std::atomic<uint64> sNextMaskSerial(1);

void remember_ascii(AsciiGlyphs* ascii, uint32 code, unsigned long index, const CachedGlyph* glyph)
{
	ascii->index[code] = index;
	ascii->mapped[code] = true;
	ascii->glyph[code] = glyph;
	ascii->xAdvance[code] = glyph->xAdvance;
	ascii->yAdvance[code] = glyph->yAdvance;
	ascii->pictured[code] = glyph->pictured;
}

// Each character mapped on its own, as Cairo maps a string (its FreeType
// fonts have no shaping of their own), and each glyph's advance from the
// glyph store: a string met at a new size costs no trip through Cairo.
// Goes on where the text's shaping stopped, up to the first glyph whose
// origin lies past reach.
bool shape_by_character(cairo_scaled_font_t* font, const char* utf8, size_t length,
	ShapedText* shaped, double reach)
{
	size_t i = shaped->nextByte;
	size_t expected = std::min(length - i, kShapedAtOnce);
	// Room first, so that every picture found below stays valid; those found
	// before for the same text are valid only if the store kept them.
	tGlyphs.MakeRoom(expected);
	bool kept = shaped->indices.empty()
				|| (shaped->picturesKept && shaped->picturesGeneration == tGlyphs.Generation());
	if (shaped->indices.empty())
		shaped->allPictured = true;
	// At most one glyph per byte: one allocation each instead of a dozen.
	shaped->indices.reserve(shaped->indices.size() + expected);
	shaped->xAdvances.reserve(shaped->xAdvances.size() + expected);
	shaped->yAdvances.reserve(shaped->yAdvances.size() + expected);
	shaped->pictures.reserve(shaped->pictures.size() + expected);
	AsciiGlyphs& ascii = tGlyphs.AsciiFor(font);
	while (i < length && (shaped->indices.empty() || shaped->pen <= reach)) {
		uint32 code;
		int32 sequence;
		if (!utf8_decode(utf8 + i, length - i, &code, &sequence))
			return false;
		const CachedGlyph* glyph = nullptr;
		unsigned long index = 0;
		if (code < 128 && ascii.mapped[code] && ascii.glyph[code] != nullptr) {
			index = ascii.index[code];
			glyph = ascii.glyph[code];
		} else {
			if (code < 128 && ascii.mapped[code])
				index = ascii.index[code];
			else if (!tGlyphs.IndexFor(font, code, utf8 + i, sequence, &index))
				return false;
			glyph = tGlyphs.Find(font, index);
			if (glyph == nullptr)
				return false;
			if (code < 128)
				remember_ascii(&ascii, code, index, glyph);
		}
		shaped->indices.push_back(index);
		shaped->xAdvances.push_back(glyph->xAdvance);
		shaped->yAdvances.push_back(glyph->yAdvance);
		shaped->pictures.push_back(glyph);
		shaped->allPictured = shaped->allPictured && glyph->pictured;
		shaped->pen += glyph->xAdvance;
		i += size_t(sequence);
	}
	shaped->nextByte = i;
	shaped->complete = i >= length;
	shaped->shapedReach = reach;
	shaped->picturesGeneration = tGlyphs.Generation();
	shaped->picturesKept = kept;
	return true;
}

bool shape_through_cairo(cairo_scaled_font_t* font, const char* utf8, size_t length,
	ShapedText* shaped)
{
	cairo_glyph_t* glyphs = nullptr;
	int count = 0;
	if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8, int(length), &glyphs, &count, nullptr,
			nullptr, nullptr)
		!= CAIRO_STATUS_SUCCESS) {
		return false;
	}
	shaped->indices.reserve(size_t(std::max(count, 0)));
	shaped->xAdvances.reserve(size_t(std::max(count, 0)));
	shaped->yAdvances.reserve(size_t(std::max(count, 0)));
	for (int i = 0; i < count; i++) {
		cairo_glyph_t one = {glyphs[i].index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		shaped->indices.push_back(glyphs[i].index);
		shaped->xAdvances.push_back(extents.x_advance);
		shaped->yAdvances.push_back(extents.y_advance);
		shaped->pen += extents.x_advance;
	}
	cairo_glyph_free(glyphs);
	shaped->nextByte = length;
	shaped->complete = true;
	return true;
}

// The face's bounding box holds every glyph's ink relative to its origin;
// an em more and two pixels cover hinting and antialiased edges.
double face_ink_reach(cairo_scaled_font_t* font)
{
	if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT)
		return HUGE_VAL;
	cairo_matrix_t scale;
	cairo_scaled_font_get_scale_matrix(font, &scale);
	double em = std::max(std::fabs(scale.xx), std::fabs(scale.yy));
	FT_Face face = cairo_ft_scaled_font_lock_face(font);
	if (face == nullptr)
		return HUGE_VAL;
	double reach = HUGE_VAL;
	if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
		double extent =
			std::max(std::fabs(double(face->bbox.xMin)), std::fabs(double(face->bbox.xMax)));
		reach = (extent / face->units_per_EM + 1.0) * em + 2.0;
	}
	cairo_ft_scaled_font_unlock_face(font);
	return reach;
}

}  // namespace

void glyph_store_make_room(size_t count)
{
	tGlyphs.MakeRoom(count);
}

uint64 glyph_store_generation()
{
	return tGlyphs.Generation();
}

const CachedGlyph* find_glyph(cairo_scaled_font_t* font, unsigned long index)
{
	return tGlyphs.Find(font, index);
}

ShapedText* find_shaped_text(cairo_scaled_font_t* font, const char* utf8, size_t length,
	double reach)
{
	uint64 hash = text_hash(font, utf8, length);
	for (size_t i = hash & (kIndexSize - 1); tIndex[i].slotPlusOne != 0;
		 i = (i + 1) & (kIndexSize - 1)) {
		if (tIndex[i].hash != hash)
			continue;
		ShapedText& shaped = tSlots[size_t(tIndex[i].slotPlusOne - 1)];
		if (shaped_text_is(shaped, font, utf8, length))
			return shape_to_reach(font, &shaped, reach) ? &shaped : nullptr;
	}

	size_t slot;
	if (tSlots.size() < kMaxShapedTexts) {
		// Never moved: a text found stays where it is while it is drawn.
		tSlots.reserve(kMaxShapedTexts);
		slot = tSlots.size();
		tSlots.emplace_back();
	} else {
		slot = tNextSlot;
		tNextSlot = (tNextSlot + 1) % kMaxShapedTexts;
		if (!tSlots[slot].key.empty())
			index_erase(tSlots[slot].keyHash, int32(slot));
	}
	ShapedText& shaped = tSlots[slot];
	shaped.Reset();
	shaped.key.assign(reinterpret_cast<const char*>(&font), sizeof(font));
	shaped.key.append(utf8, length);
	shaped.keyHash = hash;
	shaped.serial = tNextSlotSerial++;
	if (!shape_by_character(font, utf8, length, &shaped, reach)) {
		shaped.Reset();
		if (!shape_through_cairo(font, utf8, length, &shaped)) {
			// The slot stays free for the next string.
			shaped.key.clear();
			shaped.serial = 0;
			return nullptr;
		}
	}
	index_insert(hash, int32(slot));
	shaped.slot = int32(slot);
	return &shaped;
}

bool shape_to_reach(cairo_scaled_font_t* font, ShapedText* text, double reach)
{
	if (text->complete || text->shapedReach >= reach)
		return true;
	const char* utf8 = text->key.data() + sizeof(font);
	size_t length = text->key.size() - sizeof(font);
	if (shape_by_character(font, utf8, length, text, reach))
		return true;
	text->Reset();
	return shape_through_cairo(font, utf8, length, text);
}

double shaped_text_end(cairo_scaled_font_t* font, const ShapedText& text, double x)
{
	for (double advance : text.xAdvances)
		x += advance;
	if (text.complete)
		return x;
	// The rest of the string does not show: its advances without pictures.
	AsciiGlyphs& ascii = tGlyphs.AsciiFor(font);
	const char* utf8 = text.key.data() + sizeof(font);
	size_t length = text.key.size() - sizeof(font);
	for (size_t i = text.nextByte; i < length;) {
		uint32 code;
		int32 sequence;
		unsigned long index = 0;
		if (!utf8_decode(utf8 + i, length - i, &code, &sequence))
			break;
		if (code < 128 && ascii.mapped[code])
			x += ascii.xAdvance[code];
		else if (tGlyphs.IndexFor(font, code, utf8 + i, sequence, &index))
			x += tGlyphs.AdvanceOf(font, index);
		i += size_t(sequence);
	}
	return x;
}

double glyph_ink_reach(cairo_scaled_font_t* font)
{
	AsciiGlyphs& ascii = tGlyphs.AsciiFor(font);
	if (ascii.inkReach < 0)
		ascii.inkReach = face_ink_reach(font);
	return ascii.inkReach;
}

bool shaped_text_is(const ShapedText& text, cairo_scaled_font_t* font, const char* utf8,
	size_t length)
{
	const std::string& key = text.key;
	return key.size() == sizeof(font) + length && memcmp(key.data(), &font, sizeof(font)) == 0
		   && memcmp(key.data() + sizeof(font), utf8, length) == 0;
}

ShapedText* kept_shaped_text(int32 slot, uint64 serial)
{
	if (slot < 0 || size_t(slot) >= tSlots.size() || tSlots[size_t(slot)].serial != serial)
		return nullptr;
	return &tSlots[size_t(slot)];
}

TextMask* kept_mask(const ShapedText* text)
{
	if (text->maskSlot < 0)
		return nullptr;
	TextMask* mask = &tMasks[text->maskSlot];
	return mask->serial == text->maskSerial ? mask : nullptr;
}

TextMask* new_mask(ShapedText* text)
{
	TextMask* mask = kept_mask(text);
	if (mask == nullptr) {
		text->maskSlot = int32(tNextMask);
		tNextMask = (tNextMask + 1) % kMaxMasks;
		mask = &tMasks[text->maskSlot];
	}
	// A new serial even for the text's own mask: its content is about to change.
	mask->serial = text->maskSerial = sNextMaskSerial.fetch_add(1, std::memory_order_relaxed);
	mask->valid = false;
	return mask;
}

}  // namespace BPrivate
