#include "Font.h"

#include <cstring>
#include <string>

#include "DeviceGeometry.h"
#include "DisplayScale.h"
#include "ScaledFonts.h"
#include "UTF8.h"

namespace {

const float kDefaultSize = 12.0f;

}  // namespace

BFont::BFont() : fSize(kDefaultSize), fFace(B_REGULAR_FACE), fFixed(false) {}

BFont::BFont(const BFont& font) = default;

BFont::BFont(const BFont* font) : BFont()
{
	if (font != nullptr)
		*this = *font;
}

BFont& BFont::operator=(const BFont& font) = default;

void BFont::SetSize(float size)
{
	if (size > 0.0f)
		fSize = size;
}

float BFont::Size() const
{
	return fSize;
}

void BFont::SetFace(uint16 face)
{
	fFace = face;
}

uint16 BFont::Face() const
{
	return fFace;
}

bool BFont::IsFixed() const
{
	return fFixed;
}

float BFont::StringWidth(const char* string) const
{
	if (string == nullptr)
		return 0.0f;
	return StringWidth(string, int32(strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0.0f;
	std::string text = utf8_sanitize(string, size_t(length));
	// Measured as it is drawn, at its size in device pixels (where hinting
	// rounds each advance), and told in logical units.
	float scale = BPrivate::display_scale();
	return BPrivate::text_advance(BPrivate::device_font(*this, scale), text.c_str()) / scale;
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	float scale = BPrivate::display_scale();
	BPrivate::get_font_height(BPrivate::device_font(*this, scale), height);
	height->ascent /= scale;
	height->descent /= scale;
	height->leading /= scale;
}

BFont BFont::_Make(float size, uint16 face, bool fixed)
{
	BFont font;
	font.fSize = size;
	font.fFace = face;
	font.fFixed = fixed;
	return font;
}

bool BFont::operator==(const BFont& other) const
{
	return fSize == other.fSize && fFace == other.fFace && fFixed == other.fFixed;
}

namespace {

const BFont sPlainFont = BFont::_Make(kDefaultSize, B_REGULAR_FACE, false);
const BFont sBoldFont = BFont::_Make(kDefaultSize, B_BOLD_FACE, false);
const BFont sFixedFont = BFont::_Make(kDefaultSize, B_REGULAR_FACE, true);

}  // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;
