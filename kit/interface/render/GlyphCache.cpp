#include "GlyphCache.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "GlyphStore.h"
#include "UTF8.h"

namespace BPrivate {

namespace {

// Bounds on what a thread keeps; past them a pool starts over.
const size_t kMaxShapedTexts = 256;
// A ticker needs one mask per headline on screen and one for the headline
// changing size; a few dozen are plenty and stay small.
const size_t kMaxMasks = 32;
// Room made for the glyphs of one call's shaping; a longer string takes
// more, and the store starts again at the next string.
const size_t kShapedAtOnce = 512;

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
	GlyphStore& glyphs = GlyphStore::ForThread();
	size_t i = shaped->nextByte;
	size_t expected = std::min(length - i, kShapedAtOnce);
	// Room first, so that every picture found below stays valid; those found
	// before for the same text are valid only if the store kept them.
	glyphs.MakeRoom(expected);
	bool kept = shaped->indices.empty()
				|| (shaped->picturesKept && shaped->picturesGeneration == glyphs.Generation());
	if (shaped->indices.empty())
		shaped->allPictured = true;
	// At most one glyph per byte: one allocation each instead of a dozen.
	shaped->indices.reserve(shaped->indices.size() + expected);
	shaped->xAdvances.reserve(shaped->xAdvances.size() + expected);
	shaped->yAdvances.reserve(shaped->yAdvances.size() + expected);
	shaped->pictures.reserve(shaped->pictures.size() + expected);
	AsciiGlyphs& ascii = glyphs.AsciiFor(font);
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
			else if (!glyphs.IndexFor(font, code, utf8 + i, sequence, &index))
				return false;
			glyph = glyphs.Find(font, index);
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
	shaped->picturesGeneration = glyphs.Generation();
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

}  // namespace

void glyph_store_make_room(size_t count)
{
	GlyphStore::ForThread().MakeRoom(count);
}

uint64 glyph_store_generation()
{
	return GlyphStore::ForThread().Generation();
}

const CachedGlyph* find_glyph(cairo_scaled_font_t* font, unsigned long index)
{
	return GlyphStore::ForThread().Find(font, index);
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
	GlyphStore& glyphs = GlyphStore::ForThread();
	for (double advance : text.xAdvances)
		x += advance;
	if (text.complete)
		return x;
	// The rest of the string does not show: its advances without pictures.
	AsciiGlyphs& ascii = glyphs.AsciiFor(font);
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
		else if (glyphs.IndexFor(font, code, utf8 + i, sequence, &index))
			x += glyphs.AdvanceOf(font, index);
		i += size_t(sequence);
	}
	return x;
}

double glyph_ink_reach(cairo_scaled_font_t* font)
{
	return GlyphStore::ForThread().InkReach(font);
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
