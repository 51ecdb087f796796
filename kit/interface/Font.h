#pragma once

#include "SupportDefs.h"

// A font: a size on the system's sans-serif face (found through fontconfig),
// plain or bold. Measuring is thread-safe; the faces and their scaled fonts are
// shared and cached per size.

struct font_height {
	float ascent;
	float descent;
	float leading;
};

// Extra space added after each character when drawing (unused by the kit's
// text drawing; kept for the signatures).
struct escapement_delta {
	float nonspace;
	float space;
};

enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

// Which parts of a font SetFont takes.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000FF,
};

class BFont {
public:
	BFont();
	BFont(const BFont& font);
	explicit BFont(const BFont* font);
	BFont& operator=(const BFont& font);

	void SetSize(float size);
	float Size() const;
	// B_REGULAR_FACE or B_BOLD_FACE (other bits are kept but not drawn).
	void SetFace(uint16 face);
	uint16 Face() const;
	// "monospace" for the fixed font, else the sans-serif face.
	bool IsFixed() const;

	// Width of the text's advance in logical units, as drawn at the display's
	// scale (UTF-8, length in bytes).
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetHeight(font_height* height) const;
	// Whether the text's paragraph reads right to left, as the bidirectional
	// algorithm finds it from its first strong character (Arabic, Hebrew):
	// where such a line starts is its right end.
	bool IsRightToLeft(const char* string) const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// For the kit: how be_fixed_font is made.
	static BFont _Make(float size, uint16 face, bool fixed);

private:
	float fSize;
	uint16 fFace;
	bool fFixed;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
