#pragma once

// What the text renderer keeps per thread so that a string drawn again and
// again (a ticker's headline, a control's label) costs neither HarfBuzz's,
// Cairo's nor FreeType's time: each glyph's coverage picture and advance per
// scaled font (GlyphStore), and each string placed at a size, its glyphs with
// their fonts, advances and offsets, as far as the string can show in the
// canvas it is drawn into; the string's shaping itself is kept once for all
// sizes (TextShaper).
// Everything is per thread, so no lock is taken; every store is bounded and
// starts again when full.
//
// Cairo 1.16 puts every glyph at a whole pixel and renders it the same
// wherever it lands, so one picture per glyph and font is exact, for every
// glyph whose coverage stays inside the whole pixels of its box; the others
// are left to Cairo (see GlyphStore).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Font.h"
#include "SupportDefs.h"
#include "TextShaper.h"

struct _cairo_scaled_font;

namespace BPrivate {

struct CachedGlyph {
	double xAdvance = 0;
	double yAdvance = 0;
	// False when the glyph is too large to keep or its coverage may have been
	// cut: Cairo must draw a string that holds it.
	bool pictured = false;
	// The picture's left-top relative to the glyph's rounded origin; an empty
	// picture (a space) has a width of 0.
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	// Rows are padded with zeros to whole 16-byte blocks, so that an
	// unclipped glyph is added a block at a time.
	int32 stride = 0;
	std::vector<uint8> coverage;
	// A glyph in colours of its own (a colour emoji), which Cairo draws
	// whatever the source: its picture is premultiplied ARGB, rows width
	// apart, in colours instead of coverage. Cairo puts it at whole pixels
	// and scales it from its bitmap the same wherever it lands, so one
	// picture is exact; one too large to keep, or cut by its margin, is
	// left to Cairo.
	bool colour = false;
	std::vector<uint32> colours;
};

// The coverage of a whole string as its glyph pictures add up, for one
// pattern of whole-pixel glyph offsets; a string drawn again at whole-pixel
// steps (a rising headline, the erase of what was drawn) reuses it as is.
struct TextMask {
	bool valid = false;
	// Each glyph's pixel (x, y) relative to the first glyph's.
	std::vector<int32> offsets;
	// The box of the coverage relative to the first glyph's pixel.
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	int32 stride = 0;
	std::vector<uint8> coverage;
	// The string's colour glyphs, which the coverage leaves out: their
	// pictures painted over one another (premultiplied ARGB), the box
	// relative to the first glyph's pixel, rows colourWidth apart; a
	// colourWidth of 0 when the string has none.
	int32 colourLeft = 0;
	int32 colourTop = 0;
	int32 colourWidth = 0;
	int32 colourHeight = 0;
	std::vector<uint32> colours;
	// The glyphs in the mask: first to last (excluded). A string reaching far
	// past its canvas has a mask of the glyphs that can show there only: the
	// others have their origins at coverLeft or before, or at coverRight or
	// after (relative to the string's origin, in pixels), so the mask serves
	// any origin from which no pixel closer than the ink reach to the canvas
	// lies outside (coverLeft, coverRight).
	size_t first = 0;
	size_t last = 0;
	double coverLeft = 0;
	double coverRight = 0;
	// The fractions of the origin the mask was made at. Its glyphs lie clear
	// of the rounding ties by far more than the arithmetic can move them, so
	// the same string drawn at any origin with the same fractions has the
	// same offsets between its glyphs and reuses the mask as it is.
	double fractionX = 0;
	double fractionY = 0;
	// Which text the mask belongs to now, and which content: masks are a
	// small pool, each taken over by the next text that needs one once the
	// others are newer, and every build takes a serial never used before.
	uint64 serial = 0;
};

// A string placed at one size: its glyphs (as its ShapedLine lays them out)
// with their scaled fonts, advances and offsets in pixels, as far as the
// string can show in the canvas it is drawn into.
struct ShapedText {
	// Empties the text for another string, keeping the storage.
	void Reset()
	{
		line.reset();
		faceFonts.clear();
		indices.clear();
		fonts.clear();
		xAdvances.clear();
		xOffsets.clear();
		yOffsets.clear();
		pictures.clear();
		picturesKept = false;
		allPictured = false;
		anyColour = false;
		maskSlot = -1;
		maskSerial = 0;
		advanceKept = false;
		complete = false;
		shapedReach = 0;
		nextGlyph = 0;
		pen = 0;
		inkReach = 0;
	}

	// The first face's scaled font and the string, as looked up, and its hash.
	std::string key;
	uint64 keyHash = 0;
	// Changes whenever the slot takes another string.
	uint64 serial = 0;
	int32 slot = -1;
	// The string laid out in ems, and the size it is placed at.
	std::shared_ptr<const ShapedLine> line;
	double size = 0;
	// The scaled font of each face of the style at that size, for the faces
	// the line uses; the others are nullptr.
	std::vector<_cairo_scaled_font*> faceFonts;
	std::vector<unsigned long> indices;
	std::vector<_cairo_scaled_font*> fonts;
	std::vector<double> xAdvances;
	std::vector<double> xOffsets;
	std::vector<double> yOffsets;
	// The glyphs' pictures as last found, valid while the glyph store's
	// generation is the one noted.
	std::vector<const CachedGlyph*> pictures;
	uint64 picturesGeneration = 0;
	bool picturesKept = false;
	// Every glyph has a picture: the string can be drawn without Cairo.
	bool allPictured = false;
	// Some glyph placed is a colour glyph.
	bool anyColour = false;
	// The mask in the pool that was made for this text, while it still is.
	int32 maskSlot = -1;
	uint64 maskSerial = 0;
	// The advance as last worked out, for the origin's x it was worked out at.
	bool advanceKept = false;
	double advanceOrigin = 0;
	float advance = 0;
	// A string is placed as far as it can show: up to the first glyph whose
	// pen position lies past shapedReach and the ink reach (pixels from the
	// string's origin), where nextGlyph is and the pen has got to, unless it
	// is complete. Advances never run backwards (a font's advance widths are
	// unsigned), so none of the glyphs after that one comes back nearer.
	bool complete = false;
	double shapedReach = 0;
	size_t nextGlyph = 0;
	double pen = 0;
	// How far from its origin a glyph of the faces the string uses may ink.
	double inkReach = 0;
};

// Called before the glyphs of a string are looked up, so that pictures
// already found stay valid while the string is drawn.
void glyph_store_make_room(size_t count);
// Changes whenever pictures already handed out are let go.
uint64 glyph_store_generation();
// The glyph's advance and picture; nullptr only when Cairo fails.
const CachedGlyph* find_glyph(_cairo_scaled_font* font, unsigned long index);

// How far from its origin a glyph of the font may ink, in pixels: from the
// bounding box of the font's face, with a margin; infinite when the face
// does not say.
double glyph_ink_reach(_cairo_scaled_font* font);
// Whether the font's face has glyphs in colours of their own (colour emoji).
bool font_has_colour(_cairo_scaled_font* font);

// The string (valid UTF-8) laid out and placed in the font, kept for the
// thread, with at least every glyph whose pen position lies within right
// pixels and the ink reach right of the string's origin (and always its
// first). The pointer stays valid until the next call; nullptr only when
// Cairo fails.
ShapedText* find_shaped_text(const BFont& font, const char* utf8, size_t length,
	double right = HUGE_VAL);
// The same, with the font's first scaled font already at hand.
ShapedText* find_shaped_text(const BFont& font, _cairo_scaled_font* first, const char* utf8,
	size_t length, double right);
// Places the text further when it does not yet reach that far; false when
// Cairo fails.
bool shape_to_reach(ShapedText* text, double right);
// Where the pen ends after the whole string drawn at x: its placed glyphs'
// advances added to x one after another, then those of the rest of the line.
double shaped_text_end(const ShapedText& text, double x);
// The text in the slot when it is still the one with the serial, else nullptr.
ShapedText* kept_shaped_text(int32 slot, uint64 serial);
// Whether the text is the string placed in the font (its first scaled font).
bool shaped_text_is(const ShapedText& text, _cairo_scaled_font* first, const char* utf8,
	size_t length);

// What the masks of a thread may hold together, in bytes. A ticker keeps a
// mask for each headline on screen, each at most its window's width and a
// line tall: across a full screen of 3840 pixels (a 1920 pixel wide one at
// scale 2) with 60 pixel glyphs (30 at scale 2), the eleven headlines of
// ten lines, each wider than the screen, need 3 MB.
const size_t kMaskBudget = size_t(8) << 20;

// The mask made for the text, nullptr when it has been taken over since.
TextMask* kept_mask(const ShapedText* text);
// A mask from the pool for the text, taken from the text it served longest
// ago, with its coverage zeroed to coverageBytes, its colours to
// colourPixels and room for the offsets of glyphs glyphs; its storage is reused, so masks cost no
// allocation once warm. While the masks would hold more than kMaskBudget, those served longest ago
// let go of their storage first. nullptr when this mask alone would be larger than that: the text
// is drawn without a mask kept.
TextMask* new_mask(ShapedText* text, size_t coverageBytes, size_t glyphs, size_t colourPixels = 0);
// The bytes the masks of the calling thread hold.
size_t mask_bytes();

}  // namespace BPrivate
