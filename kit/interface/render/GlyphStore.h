#pragma once

// The glyphs a thread keeps, per scaled font: each glyph's advance and
// coverage picture, and how far the font's glyphs may ink. Bounded: a store
// that grows past its bounds starts again.

#include <cairo.h>

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <vector>

#include "GlyphCache.h"

namespace BPrivate {

class GlyphStore {
public:
	GlyphStore();
	~GlyphStore();

	// The store of the calling thread.
	static GlyphStore& ForThread();

	// Called before the glyphs of a string are looked up: starts the store
	// again when they might not fit, so that no picture found for the string
	// goes while it is drawn.
	void MakeRoom(size_t count);

	// Changes whenever pictures already handed out are let go.
	uint64 Generation() const { return fGeneration; }

	// See glyph_ink_reach.
	double InkReach(cairo_scaled_font_t* font);
	// See font_has_colour.
	bool HasColour(cairo_scaled_font_t* font);

	// The glyph's advance and picture; nullptr only when Cairo fails.
	const CachedGlyph* Find(cairo_scaled_font_t* font, unsigned long index);

private:
	bool _Render(cairo_scaled_font_t* font, unsigned long index, CachedGlyph* glyph);

	bool _Picture(cairo_scaled_font_t* font, unsigned long index,
		const cairo_text_extents_t& extents, CachedGlyph* glyph);

	// Whether the glyph of a face with colour glyphs is one, and if so its
	// picture in colours: Cairo draws a colour glyph the same whatever the
	// source, an outline in the source's colour.
	bool _Colour(cairo_scaled_font_t* font, unsigned long index,
		const cairo_text_extents_t& extents, CachedGlyph* glyph);

	// Draws the glyph alone into the zeroed left-top width x height of the
	// surface, with the box's left-top at left, top of its own coordinates.
	bool _Draw(cairo_scaled_font_t* font, unsigned long index, int32 left, int32 top, int32 width,
		int32 height);

	// Keeps the drawn picture (width x height at data) trimmed to its covered
	// pixels; false when the coverage may have been cut.
	static bool _Keep(const uint8* data, int32 stride, int32 left, int32 top, int32 width,
		int32 height, CachedGlyph* glyph);

	// The glyphs, which never move while kept, and an open-addressed index
	// of them: a look-up reads one slot where a map's would chase a bucket
	// and a node, each a miss after the ticker's sleep.
	struct Slot {
		const void* font = nullptr;
		unsigned long index = 0;
		CachedGlyph* glyph = nullptr;
	};
	void _Clear();
	Slot& _SlotFor(const void* font, unsigned long index);

	std::deque<CachedGlyph> fGlyphs;
	std::vector<Slot> fIndex;
	struct FontInfo {
		double inkReach;
		bool colour;
	};
	const FontInfo& _Info(cairo_scaled_font_t* font);
	std::unordered_map<const void*, FontInfo> fFonts;
	uint64 fGeneration = 0;
	// The bytes the colour pictures hold: four a pixel, they bound the
	// store as well as the glyphs' number.
	size_t fColourBytes = 0;
	cairo_surface_t* fSurface = nullptr;
	cairo_t* fCr = nullptr;
	cairo_surface_t* fColourSurface = nullptr;
};

}  // namespace BPrivate
