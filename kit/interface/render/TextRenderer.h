#pragma once

// Drawing text into a Canvas: which glyphs go where, and which way their
// coverage is made. A string is shaped once (TextShaper: bidi, script and
// font runs through HarfBuzz, in ems), placed once per size (GlyphCache
// keeps its glyphs with their scaled fonts, advances and offsets, and each
// glyph's coverage picture) and drawn the first of these ways that applies:
//  - its kept coverage mask, when it is drawn again at an origin with the
//    same fractions (a headline one pixel higher, its erase): no glyph is
//    placed at all;
//  - a new mask, its glyph pictures added up at the whole pixels Cairo puts
//    them at, when no glyph lies on a half-pixel rounding tie;
//  - an A8 scratch of the string's ink box, the pictures added into it at
//    positions rounded there as Cairo rounds them, or Cairo's own glyph
//    compositing into it when a glyph has no picture (too large to keep).
// The coverage then reaches the pixels through canvas_write_coverage. In
// B_OP_COPY each covered pixel becomes mix(low, high, coverage), opaque,
// and the other pixels are left alone: Cairo has no such operator (SOURCE
// through a glyph mask still blends with the destination), and it makes
// drawing the same string again in the low colour erase it exactly, which
// the ticker relies on. Other modes blend the high colour over the pixels.
//
// Without cached glyphs (SetCachedGlyphs(false)) every string, shaped the
// same, goes through Cairo's glyph compositing: the reference the tests
// compare the other ways with, byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "Canvas.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "ScaledFonts.h"

struct _cairo_scaled_font;

namespace BPrivate {

struct CoverageColors;
struct GlyphRange;
struct ScratchRun;
struct ShapedText;
struct TextMask;

class TextRenderer {
public:
	TextRenderer();
	// Draws text with its baseline origin at where (canvas pixels) and returns
	// the advance.
	float Draw(Canvas& canvas, BRect clip, BPoint where, const char* text, int32 length,
		const BFont& font, rgb_color high, rgb_color low, drawing_mode mode);
	// Glyph pictures are kept per thread and added by hand; without them every
	// string goes through Cairo's glyph compositing, which draws the same.
	void SetCachedGlyphs(bool cached) { fCachedGlyphs = cached; }

private:
	_cairo_scaled_font* _ScaledFont(const BFont& font);
	// The blend table for the colour pair, from a small cache: the ticker
	// erases in black and draws in greys, pink and red, one grey new in
	// each frame.
	const uint32* _Table(color_space space, rgb_color high, rgb_color low);
	CoverageColors _Colors(color_space space, rgb_color high, rgb_color low, drawing_mode mode);
	float _DrawShaped(Canvas& canvas, BRect clip, BPoint where, std::string_view utf8,
		const BFont& font, rgb_color high, rgb_color low, drawing_mode mode);
	// The string placed in the font, from the few this renderer drew last
	// without a look-up by the whole string, else from the thread's store;
	// placed at least as far as right (see find_shaped_text).
	ShapedText* _Shaped(const BFont& font, std::string_view utf8, double right);
	// The placed string through its coverage mask, made anew when its glyph
	// offsets differ; false when it must be added up in the scratch.
	bool _DrawMask(Canvas& canvas, BRect clip, ShapedText* shaped, const GlyphRange& range,
		BPoint where, const CoverageColors& colors);
	void _WriteMask(Canvas& canvas, BRect clip, int32 originX, int32 originY, const TextMask& mask,
		const CoverageColors& colors);
	// The placed glyphs of the range (each in its font, at size) added up in
	// the A8 scratch, from their pictures or, without a text, by Cairo.
	void _DrawScratch(Canvas& canvas, BRect clip, double size, ShapedText* shaped,
		_cairo_scaled_font* const* fonts, const GlyphRange& range, const CoverageColors& colors);
	// The run's coverage added up in the A8 scratch and written.
	void _ScratchCoverage(Canvas& canvas, BRect clip, double size, const ScratchRun& run,
		const CoverageColors& colors);
	// The run's colour glyphs painted in the ARGB32 scratch and written.
	void _ScratchColours(Canvas& canvas, BRect clip, double size, const ScratchRun& run,
		const CoverageColors& colors);

	struct Table {
		bool valid = false;
		color_space space = B_NO_COLOR_SPACE;
		rgb_color high = {0, 0, 0, 0};
		rgb_color low = {0, 0, 0, 0};
		uint64 lastUse = 0;
		uint32 entries[256];
	};
	static const int kTables = 8;
	Table fTables[kTables];
	uint64 fUses;

	// The scaled fonts last used, without the program-wide lock.
	struct KeptFont {
		BFont font;
		_cairo_scaled_font* scaled = nullptr;
	};
	static const int kFonts = 4;
	KeptFont fFonts[kFonts];
	int fNextFont;

	// The strings drawn last, by their slot in the thread's store.
	struct RecentText {
		const _cairo_scaled_font* font = nullptr;
		size_t length = 0;
		int32 slot = -1;
		uint64 serial = 0;
	};
	static const int kRecent = 16;
	RecentText fRecent[kRecent];
	int fNextRecent;
	bool fCachedGlyphs;
};

}  // namespace BPrivate
