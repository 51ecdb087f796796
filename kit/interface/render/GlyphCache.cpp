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
#include "ScaledFonts.h"

namespace BPrivate {

namespace {

// Bounds on what a thread keeps; past them a pool starts over.
const size_t kMaxShapedTexts = 256;
// A ticker needs one mask per headline on screen and one for the headline
// changing size; a few dozen are plenty. Their bytes are bounded apart from
// their number (kMaskBudget): a mask is as large as its glyphs are tall.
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
// The storage all of the thread's masks hold, in bytes.
thread_local size_t tMaskBytes = 0;
// Shared by all threads: a serial names one content of one mask for good,
// which is what lets a canvas recognise a text drawn again unchanged.
std::atomic<uint64> sNextMaskSerial(1);

// Places the line's glyphs at the text's size, going on where the placing
// stopped, up to the first glyph whose pen position lies past reach: each
// glyph's scaled font, advance and offsets, and its picture from the glyph
// store, so that a string met at a new size costs no trip through HarfBuzz.
bool place_glyphs(ShapedText* shaped, double reach)
{
	GlyphStore& glyphs = GlyphStore::ForThread();
	const std::vector<LineGlyph>& line = shaped->line->glyphs;
	size_t i = shaped->nextGlyph;
	size_t expected = std::min(line.size() - i, kShapedAtOnce);
	// Room first, so that every picture found below stays valid; those found
	// before for the same text are valid only if the store kept them.
	glyphs.MakeRoom(expected);
	bool kept = shaped->indices.empty()
				|| (shaped->picturesKept && shaped->picturesGeneration == glyphs.Generation());
	if (shaped->indices.empty())
		shaped->allPictured = true;
	size_t room = shaped->indices.size() + expected;
	shaped->indices.reserve(room);
	shaped->fonts.reserve(room);
	shaped->xAdvances.reserve(room);
	shaped->xOffsets.reserve(room);
	shaped->yOffsets.reserve(room);
	shaped->pictures.reserve(room);
	double size = shaped->size;
	double limit = reach + shaped->inkReach;
	for (; i < line.size() && (shaped->indices.empty() || shaped->pen <= limit); i++) {
		const LineGlyph& glyph = line[i];
		cairo_scaled_font_t* font = shaped->faceFonts[glyph.face];
		const CachedGlyph* picture = glyphs.Find(font, glyph.index);
		if (picture == nullptr)
			return false;
		double advance = glyph_advance(glyph, size);
		shaped->indices.push_back(glyph.index);
		shaped->fonts.push_back(font);
		shaped->xAdvances.push_back(advance);
		shaped->xOffsets.push_back(double(glyph.xOffset) * size);
		shaped->yOffsets.push_back(double(glyph.yOffset) * size);
		shaped->pictures.push_back(picture);
		shaped->allPictured = shaped->allPictured && picture->pictured;
		shaped->anyColour = shaped->anyColour || picture->colour;
		shaped->pen += advance;
	}
	shaped->nextGlyph = i;
	shaped->complete = i >= line.size();
	shaped->shapedReach = reach;
	shaped->picturesGeneration = glyphs.Generation();
	shaped->picturesKept = kept;
	return true;
}

// The line and the scaled fonts of the faces it uses, at the font's size.
void prepare(ShapedText* shaped, const BFont& font, std::string_view utf8)
{
	int32 style = font_style(font);
	shaped->line = shape_line(style, utf8);
	shaped->size = font_pixel_size(font);
	shaped->faceFonts.assign(size_t(std::max(count_faces(style), 1)), nullptr);
	shaped->inkReach = 0;
	GlyphStore& glyphs = GlyphStore::ForThread();
	for (uint16 face : shaped->line->faces) {
		cairo_scaled_font_t* scaled = scaled_font_for(font, face);
		shaped->faceFonts[face] = scaled;
		shaped->inkReach = std::max(shaped->inkReach, glyphs.InkReach(scaled));
	}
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

ShapedText* find_shaped_text(const BFont& font, const char* utf8, size_t length, double right)
{
	return find_shaped_text(font, scaled_font_for(font), utf8, length, right);
}

ShapedText* find_shaped_text(const BFont& font, cairo_scaled_font_t* first, const char* utf8,
	size_t length, double right)
{
	uint64 hash = text_hash(first, utf8, length);
	for (size_t i = hash & (kIndexSize - 1); tIndex[i].slotPlusOne != 0;
		 i = (i + 1) & (kIndexSize - 1)) {
		if (tIndex[i].hash != hash)
			continue;
		ShapedText& shaped = tSlots[size_t(tIndex[i].slotPlusOne - 1)];
		if (shaped_text_is(shaped, first, utf8, length))
			return shape_to_reach(&shaped, right) ? &shaped : nullptr;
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
	// The key begins with the font's address itself, the bytes of the pointer.
	// NOLINTNEXTLINE(bugprone-sizeof-expression)
	shaped.key.assign(reinterpret_cast<const char*>(&first), sizeof(first));
	shaped.key.append(utf8, length);
	shaped.keyHash = hash;
	shaped.serial = tNextSlotSerial++;
	prepare(&shaped, font, std::string_view(utf8, length));
	if (!place_glyphs(&shaped, right)) {
		// The slot stays free for the next string.
		shaped.Reset();
		shaped.key.clear();
		shaped.serial = 0;
		return nullptr;
	}
	index_insert(hash, int32(slot));
	shaped.slot = int32(slot);
	return &shaped;
}

bool shape_to_reach(ShapedText* text, double right)
{
	if (text->complete || text->shapedReach >= right)
		return true;
	return place_glyphs(text, right);
}

double shaped_text_end(const ShapedText& text, double x)
{
	for (double advance : text.xAdvances)
		x += advance;
	// The rest of the line does not show: its advances without pictures.
	const std::vector<LineGlyph>& line = text.line->glyphs;
	for (size_t i = text.nextGlyph; i < line.size(); i++)
		x += glyph_advance(line[i], text.size);
	return x;
}

double glyph_ink_reach(cairo_scaled_font_t* font)
{
	return GlyphStore::ForThread().InkReach(font);
}

bool font_has_colour(cairo_scaled_font_t* font)
{
	return GlyphStore::ForThread().HasColour(font);
}

bool shaped_text_is(const ShapedText& text, cairo_scaled_font_t* font, const char* utf8,
	size_t length)
{
	// The key's first bytes are the font pointer's own (see above).
	const std::string& key = text.key;
	// NOLINTNEXTLINE(bugprone-sizeof-expression)
	const size_t fontBytes = sizeof(font);
	return key.size() == fontBytes + length && memcmp(key.data(), &font, fontBytes) == 0
		   && memcmp(key.data() + fontBytes, utf8, length) == 0;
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

namespace {

size_t mask_storage(const TextMask& mask)
{
	return mask.coverage.capacity() + mask.offsets.capacity() * sizeof(int32)
		   + mask.colours.capacity() * sizeof(uint32);
}

// Lets the mask's storage go; no text finds it again (no text holds the
// serial 0).
void release_mask(TextMask* mask)
{
	tMaskBytes -= mask_storage(*mask);
	std::vector<uint8>().swap(mask->coverage);
	std::vector<int32>().swap(mask->offsets);
	std::vector<uint32>().swap(mask->colours);
	mask->valid = false;
	mask->serial = 0;
}

}  // namespace

TextMask* new_mask(ShapedText* text, size_t coverageBytes, size_t glyphs, size_t colourPixels)
{
	size_t offsets = 2 * glyphs;
	TextMask* mask = kept_mask(text);
	if (coverageBytes + offsets * sizeof(int32) + colourPixels * sizeof(uint32) > kMaskBudget) {
		// Its old content no longer serves the text either.
		if (mask != nullptr)
			release_mask(mask);
		text->maskSlot = -1;
		text->maskSerial = 0;
		return nullptr;
	}
	if (mask == nullptr) {
		text->maskSlot = int32(tNextMask);
		tNextMask = (tNextMask + 1) % kMaxMasks;
		mask = &tMasks[text->maskSlot];
	}

	// Storage kept from far larger content is let go rather than held on to.
	if (mask->coverage.capacity() > 2 * coverageBytes || mask->offsets.capacity() > 2 * offsets
		|| mask->colours.capacity() > 2 * colourPixels) {
		release_mask(mask);
	}
	size_t held = mask_storage(*mask);
	auto needed = [&] {
		return std::max(mask->coverage.capacity(), coverageBytes)
			   + std::max(mask->offsets.capacity(), offsets) * sizeof(int32)
			   + std::max(mask->colours.capacity(), colourPixels) * sizeof(uint32);
	};
	// The masks served longest ago go first, in the order the pool takes
	// them over; this one's own storage last.
	for (size_t i = 0; i < kMaxMasks && tMaskBytes - held + needed() > kMaskBudget; i++) {
		TextMask* other = &tMasks[(tNextMask + i) % kMaxMasks];
		if (other != mask)
			release_mask(other);
	}
	if (tMaskBytes - held + needed() > kMaskBudget) {
		release_mask(mask);
		held = 0;
	}
	tMaskBytes -= held;
	mask->coverage.assign(coverageBytes, 0);
	mask->offsets.assign(offsets, 0);
	mask->colours.assign(colourPixels, 0);
	tMaskBytes += mask_storage(*mask);

	// A new serial even for the text's own mask: its content is about to change.
	mask->serial = text->maskSerial = sNextMaskSerial.fetch_add(1, std::memory_order_relaxed);
	mask->valid = false;
	return mask;
}

size_t mask_bytes()
{
	return tMaskBytes;
}

}  // namespace BPrivate
