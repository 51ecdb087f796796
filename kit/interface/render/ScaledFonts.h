#pragma once

// The Cairo side of fonts: each style's face, matched through fontconfig
// once and kept, and its scaled fonts, kept per style and size for the
// program's life, since a fontconfig match or a new face per string costs
// several times the drawing itself. Thread-safe.

#include "Font.h"

struct _cairo_scaled_font;

namespace BPrivate {

_cairo_scaled_font* scaled_font_for(const BFont& font);

// The advance of the text (valid UTF-8, NUL-terminated) as Cairo measures it.
float text_advance(const BFont& font, const char* utf8);
void get_font_height(const BFont& font, font_height* height);

}  // namespace BPrivate
