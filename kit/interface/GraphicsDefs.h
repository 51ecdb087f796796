#pragma once

#include "SupportDefs.h"

// Colours, colour spaces, drawing modes and patterns shared by views and bitmaps.

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	bool operator==(const rgb_color& other) const
	{
		return red == other.red && green == other.green && blue == other.blue
			   && alpha == other.alpha;
	}
	bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	rgb_color color = {red, green, blue, alpha};
	return color;
}

// A view colour of this value means "do not paint the background".
extern const rgb_color B_TRANSPARENT_COLOR;
#define B_TRANSPARENT_32_BIT B_TRANSPARENT_COLOR

// Pixel formats. B_RGB16 is 5-6-5 in a native-endian 16-bit word; B_RGB32 and
// B_RGBA32 are native-endian 32-bit words 0xAARRGGBB (alpha ignored in B_RGB32).
enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_GRAY8 = 0x0002,
	B_CMAP8 = 0x0004,
	B_RGB16 = 0x0005,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_RGB15 = 0x0010,
};

// How drawn pixels combine with what is there. B_OP_COPY writes the high colour
// opaquely; text in B_OP_COPY is blended against the low colour, not against
// the pixels below it. B_OP_OVER blends with the pixels below (anti-aliased
// edges, text); B_OP_ALPHA also honours the high colour's alpha. The other
// modes are accepted and drawn as B_OP_OVER.
enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

// An 8x8 bit pattern: set bits take the high colour, clear bits the low colour.
struct pattern {
	uint8 data[8];
};

extern const pattern B_SOLID_HIGH;
extern const pattern B_SOLID_LOW;
extern const pattern B_MIXED_COLORS;
