#include "Font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "TextRenderer.h"
#include "UTF8.h"

// The faces are matched through fontconfig once per style and kept; scaled
// fonts are kept per style and size, since a fontconfig match or a new face
// per string costs several times the drawing itself.

namespace {

const float kDefaultSize = 12.0f;

std::mutex sFontLock;

cairo_font_face_t* face_for(bool bold, bool fixed)
{
	static cairo_font_face_t* sFaces[2][2] = {};
	cairo_font_face_t*& face = sFaces[bold][fixed];
	if (face != nullptr)
		return face;

	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY,
		reinterpret_cast<const FcChar8*>(fixed ? "monospace" : "sans-serif"));
	FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	if (match != nullptr) {
		face = cairo_ft_font_face_create_for_pattern(match);
		FcPatternDestroy(match);
		if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
			cairo_font_face_destroy(face);
			face = nullptr;
		}
	}
	if (face == nullptr) {
		face = cairo_toy_font_face_create(fixed ? "monospace" : "sans-serif",
			CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
	}
	return face;
}

}  // namespace

namespace BPrivate {

cairo_scaled_font_t* scaled_font_for(const BFont& font)
{
	static std::map<std::pair<int32, int32>, cairo_scaled_font_t*> sCache;
	// Sizes are kept to 1/64 pixel; closer ones look the same.
	float size = font.Size();
	if (!(size > 0.0f))
		size = kDefaultSize;
	if (size > 10000.0f)
		size = 10000.0f;
	int32 key = int32(std::lround(size * 64.0f));
	bool bold = (font.Face() & B_BOLD_FACE) != 0;
	int32 style = (bold ? 1 : 0) | (font.IsFixed() ? 2 : 0);

	std::lock_guard<std::mutex> lock(sFontLock);
	auto found = sCache.find({style, key});
	if (found != sCache.end())
		return found->second;

	cairo_font_face_t* face = face_for(bold, font.IsFixed());
	cairo_matrix_t fontMatrix;
	cairo_matrix_init_scale(&fontMatrix, key / 64.0, key / 64.0);
	cairo_matrix_t identity;
	cairo_matrix_init_identity(&identity);
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
	cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
	cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
	cairo_font_options_destroy(options);
	sCache[{style, key}] = scaled;
	return scaled;
}

}  // namespace BPrivate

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
	cairo_text_extents_t extents;
	cairo_scaled_font_text_extents(BPrivate::scaled_font_for(*this), text.c_str(), &extents);
	return float(extents.x_advance);
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	cairo_font_extents_t extents;
	cairo_scaled_font_extents(BPrivate::scaled_font_for(*this), &extents);
	height->ascent = float(extents.ascent);
	height->descent = float(extents.descent);
	float leading = float(extents.height - extents.ascent - extents.descent);
	height->leading = leading > 0.0f ? leading : 0.0f;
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
