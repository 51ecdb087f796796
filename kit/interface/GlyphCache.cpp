#include "GlyphCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace BPrivate {

namespace {

// Glyphs larger than this go through Cairo: few, and costly to keep.
const int32 kMaxCachedGlyph = 256;
// Bounds on what a thread keeps; past them a store starts again.
const size_t kMaxCachedGlyphs = 4096;
const size_t kMaxMappedCharacters = 16384;
const size_t kMaxShapedTexts = 256;
// A ticker needs one mask per headline on screen and one for the headline
// changing size; a few dozen are plenty and stay small.
const size_t kMaxMasks = 32;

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
		if (fSurface == nullptr) {
			fSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, kMaxCachedGlyph,
				kMaxCachedGlyph);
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
	uint64 fGeneration = 0;
	cairo_surface_t* fSurface = nullptr;
	cairo_t* fCr = nullptr;
};

thread_local GlyphStore tGlyphs;

thread_local std::unordered_map<std::string, ShapedText> tShaped;
// The look-up key, kept so that its storage is reused from string to string.
thread_local std::string tShapedKey;
// The texts holding a mask, oldest first, each with the serial of the mask
// it held when noted.
thread_local std::deque<std::pair<ShapedText*, uint64>> tMasks;
thread_local uint64 tNextMaskSerial = 1;

// The code point of the valid UTF-8 sequence at text and its length.
uint32 decode(const unsigned char* text, int32* bytes)
{
	unsigned char lead = text[0];
	if (lead < 0x80) {
		*bytes = 1;
		return lead;
	}
	int32 length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
	uint32 code = lead & (0xff >> (length + 1));
	for (int32 i = 1; i < length; i++)
		code = (code << 6) | (text[i] & 0x3f);
	*bytes = length;
	return code;
}

// Each character mapped on its own, as Cairo maps a string (its FreeType
// fonts have no shaping of their own), and each glyph's advance from the
// glyph store: a string met at a new size costs no trip through Cairo.
bool shape_by_character(cairo_scaled_font_t* font, const char* utf8, size_t length,
	ShapedText* shaped)
{
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
	for (size_t i = 0; i < length;) {
		int32 sequence = 1;
		uint32 code = decode(bytes + i, &sequence);
		if (i + size_t(sequence) > length)
			return false;
		unsigned long index = 0;
		if (!tGlyphs.IndexFor(font, code, utf8 + i, sequence, &index))
			return false;
		const CachedGlyph* glyph = tGlyphs.Find(font, index);
		if (glyph == nullptr)
			return false;
		shaped->indices.push_back(index);
		shaped->xAdvances.push_back(glyph->xAdvance);
		shaped->yAdvances.push_back(glyph->yAdvance);
		i += size_t(sequence);
	}
	return true;
}

bool shape_through_cairo(cairo_scaled_font_t* font, const char* utf8, size_t length,
	ShapedText* shaped)
{
	cairo_glyph_t* glyphs = nullptr;
	int count = 0;
	if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8, int(length), &glyphs, &count,
			nullptr, nullptr, nullptr)
		!= CAIRO_STATUS_SUCCESS) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		cairo_glyph_t one = {glyphs[i].index, 0, 0};
		cairo_text_extents_t extents;
		cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
		shaped->indices.push_back(glyphs[i].index);
		shaped->xAdvances.push_back(extents.x_advance);
		shaped->yAdvances.push_back(extents.y_advance);
	}
	cairo_glyph_free(glyphs);
	return true;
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

ShapedText* find_shaped_text(cairo_scaled_font_t* font, const char* utf8, size_t length)
{
	std::string& key = tShapedKey;
	key.assign(reinterpret_cast<const char*>(&font), sizeof(font));
	key.append(utf8, length);
	auto found = tShaped.find(key);
	if (found != tShaped.end())
		return &found->second;
	if (tShaped.size() >= kMaxShapedTexts) {
		tShaped.clear();
		tMasks.clear();
	}
	ShapedText shaped;
	if (!shape_by_character(font, utf8, length, &shaped)) {
		shaped = ShapedText();
		if (!shape_through_cairo(font, utf8, length, &shaped))
			return nullptr;
	}
	return &tShaped.emplace(key, std::move(shaped)).first->second;
}

void keep_mask(ShapedText* text)
{
	text->mask.serial = tNextMaskSerial++;
	tMasks.emplace_back(text, text->mask.serial);
	while (tMasks.size() > kMaxMasks) {
		auto [oldest, serial] = tMasks.front();
		tMasks.pop_front();
		// A text whose mask was made anew since is noted again further on.
		if (oldest != text && oldest->mask.serial == serial) {
			oldest->mask = TextMask();
		}
	}
}

}  // namespace BPrivate
