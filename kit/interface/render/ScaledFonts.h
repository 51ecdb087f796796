#pragma once

// The faces behind a BFont and their scaled fonts. A style (plain or bold,
// sans-serif or monospace) is not one face but the list fontconfig ranks for
// it, best first: the first is the one the style is drawn in, the others
// stand in for the characters it lacks (a CJK face for Chinese, an Arabic
// one for Urdu, an emoji face). Each face is opened three ways, each once:
// its character map (fontconfig's), its HarfBuzz font for shaping, and
// Cairo's font face (over a FreeType face that reads the file as it needs
// it, not a mapping of it), whose scaled fonts are kept per face and size
// for the program's life, since a fontconfig match or a new face per string
// costs several times the drawing itself. Thread-safe.

#include "Font.h"

struct _cairo_scaled_font;
struct hb_font_t;

namespace BPrivate {

// Which face list a font draws from: 0 to 3.
int32 font_style(const BFont& font);
// The size the font's glyphs are made at: its size kept to 1/64 pixel (closer
// ones look the same), within 1/64 and 10,000.
double font_pixel_size(const BFont& font);

// How many faces the style has (0 only when fontconfig knows no font at all).
int32 count_faces(int32 style);
// Whether the face has a glyph for the character.
bool face_has_character(int32 style, int32 face, uint32 code);
// The first face of the style that has the character, -1 when none has it.
int32 first_face_with(int32 style, uint32 code);
// The first face of the style with colour glyphs (an emoji face) that has
// the character, -1 when none has it.
int32 first_colour_face_with(int32 style, uint32 code);
// The face's font for shaping, its scale its units per em; nullptr when the
// face's file cannot be read.
hb_font_t* shaping_font(int32 style, int32 face);

// The scaled font of the style's first face at the font's size.
_cairo_scaled_font* scaled_font_for(const BFont& font);
// The scaled font of one face of the font's style, at the font's size.
_cairo_scaled_font* scaled_font_for(const BFont& font, int32 face);

// Whether Cairo emboldens the scaled font's face itself (a fallback face with
// no bold of its own in a bold style): its glyphs ink past the boxes Cairo
// gives them by amounts that depend on where they land, so only Cairo can
// draw them as Cairo does.
bool cairo_emboldens(_cairo_scaled_font* font);

void get_font_height(const BFont& font, font_height* height);

}  // namespace BPrivate
