#include "Font.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "DeviceGeometry.h"
#include "DisplayScale.h"
#include "ScaledFonts.h"
#include "TextShaper.h"
#include "UTF8.h"

namespace {

const float kDefaultSize = 12.0f;

}  // namespace

BFont::BFont() : fSize(kDefaultSize), fFace(B_REGULAR_FACE), fFixed(false) {}

BFont::BFont(const BFont& font) = default;

BFont::BFont(const BFont* font) : BFont()
{
	// A null font leaves the defaults set by the delegated constructor.
	if (font != nullptr)
		*this = *font;
}

BFont& BFont::operator=(const BFont& font) = default;

void BFont::SetSize(float size)
{
	// Zero, negative and NaN sizes fail this test and leave the old size in place.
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
	// Measured as it is drawn: shaped, with every invalid sequence as one
	// U+FFFD, at its size in device pixels (where hinting rounds each
	// advance), and told in logical units.
	std::string storage;
	std::string_view text = utf8_sanitized_view(string, size_t(length), &storage);
	// Read once, so that scaling up and dividing back use the same value: a line ending at 150
	// device pixels at scale 2 is 75 units wide.
	float scale = BPrivate::display_scale();
	BFont device = BPrivate::device_font(*this, scale);
	std::shared_ptr<const BPrivate::ShapedLine> line =
		BPrivate::shape_line(BPrivate::font_style(device), text);
	return float(BPrivate::line_end(*line, BPrivate::font_pixel_size(device), 0.0)) / scale;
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

bool BFont::IsRightToLeft(const char* string) const
{
	if (string == nullptr || *string == '\0')
		return false;
	// The line as it is drawn, so that the answer is the drawing's own; the
	// shaping is kept for the drawing that follows on the same thread.
	std::string storage;
	std::string_view text = utf8_sanitized_view(string, strlen(string), &storage);
	BFont device = BPrivate::device_font(*this, BPrivate::display_scale());
	return BPrivate::shape_line(BPrivate::font_style(device), text)->rtl;
}

BFont BFont::_Make(float size, uint16 face, bool fixed)
{
	// The flag has no setter; a font becomes fixed here or by copying a fixed one. The size is
	// stored unchecked, unlike in SetSize.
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
