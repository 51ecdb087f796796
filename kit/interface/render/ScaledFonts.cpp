#include "ScaledFonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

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
		size = BFont().Size();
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

float text_advance(const BFont& font, const char* utf8)
{
	cairo_text_extents_t extents;
	cairo_scaled_font_text_extents(scaled_font_for(font), utf8, &extents);
	return float(extents.x_advance);
}

void get_font_height(const BFont& font, font_height* height)
{
	cairo_font_extents_t extents;
	cairo_scaled_font_extents(scaled_font_for(font), &extents);
	height->ascent = float(extents.ascent);
	height->descent = float(extents.descent);
	float leading = float(extents.height - extents.ascent - extents.descent);
	height->leading = leading > 0.0f ? leading : 0.0f;
}

}  // namespace BPrivate
