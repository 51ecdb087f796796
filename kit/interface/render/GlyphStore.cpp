#include "GlyphStore.h"

#include <cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ScaledFonts.h"

namespace BPrivate {

namespace {

// Glyphs larger than this go through Cairo: few, and costly to keep.
const int32 kMaxCachedGlyph = 256;
// Bounds on what a thread keeps; past them a store starts again.
const size_t kMaxCachedGlyphs = 4096;
// Twice the bound: an open-addressed index stays short when half full.
const size_t kIndexSlots = 2 * kMaxCachedGlyphs;
const size_t kMaxFonts = 1024;
// Colour pictures take four bytes a pixel: a few thousand emoji at a
// ticker's sizes.
const size_t kMaxColourBytes = size_t(16) << 20;
// A glyph larger than this is not drawn to be told apart: in a face with
// colour glyphs it is taken for one.
const int32 kMaxToldGlyph = 4 * kMaxCachedGlyph;

thread_local GlyphStore tGlyphs;

// The face's bounding box holds every glyph's ink relative to its origin;
// an em more and two pixels cover hinting and antialiased edges.
double face_ink_reach(cairo_scaled_font_t* font)
{
	if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT)
		return HUGE_VAL;
	cairo_matrix_t scale;
	cairo_scaled_font_get_scale_matrix(font, &scale);
	double em = std::max(std::fabs(scale.xx), std::fabs(scale.yy));
	FT_Face face = cairo_ft_scaled_font_lock_face(font);
	if (face == nullptr)
		return HUGE_VAL;
	// A face of bitmaps only (colour emoji) is scaled to the em by Cairo.
	double reach = 2.0 * em + 2.0;
	if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
		double extent =
			std::max(std::fabs(double(face->bbox.xMin)), std::fabs(double(face->bbox.xMax)));
		reach = (extent / face->units_per_EM + 1.0) * em + 2.0;
	}
	cairo_ft_scaled_font_unlock_face(font);
	return reach;
}

bool face_has_colour(cairo_scaled_font_t* font)
{
	if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT)
		return false;
	FT_Face face = cairo_ft_scaled_font_lock_face(font);
	if (face == nullptr)
		return false;
	bool colour = FT_HAS_COLOR(face);
	cairo_ft_scaled_font_unlock_face(font);
	return colour;
}

}  // namespace

GlyphStore& GlyphStore::ForThread()
{
	return tGlyphs;
}

GlyphStore::GlyphStore() : fIndex(kIndexSlots) {}

GlyphStore::~GlyphStore()
{
	if (fCr != nullptr)
		cairo_destroy(fCr);
	if (fSurface != nullptr)
		cairo_surface_destroy(fSurface);
	if (fColourSurface != nullptr)
		cairo_surface_destroy(fColourSurface);
}

void GlyphStore::MakeRoom(size_t count)
{
	if (fGlyphs.size() + count > kMaxCachedGlyphs || fColourBytes > kMaxColourBytes) {
		_Clear();
		fGeneration++;
	}
}

void GlyphStore::_Clear()
{
	fGlyphs.clear();
	fColourBytes = 0;
	fIndex.assign(kIndexSlots, Slot());
}

GlyphStore::Slot& GlyphStore::_SlotFor(const void* font, unsigned long index)
{
	const size_t mask = fIndex.size() - 1;
	uint64 hash = (uint64(reinterpret_cast<uintptr_t>(font)) >> 4) * 0x9e3779b97f4a7c15ull
				  ^ uint64(index) * 0xff51afd7ed558ccdull;
	for (size_t i = size_t(hash >> 32) & mask;; i = (i + 1) & mask) {
		Slot& slot = fIndex[i];
		if (slot.glyph == nullptr || (slot.font == font && slot.index == index))
			return slot;
	}
}

const CachedGlyph* GlyphStore::Find(cairo_scaled_font_t* font, unsigned long index)
{
	Slot* slot = &_SlotFor(font, index);
	if (slot->glyph != nullptr)
		return slot->glyph;
	CachedGlyph glyph;
	if (!_Render(font, index, &glyph))
		return nullptr;
	// The index stays at most half full; glyphs found without MakeRoom may
	// take the store past its bound until the next string's MakeRoom.
	if (2 * (fGlyphs.size() + 1) > fIndex.size()) {
		std::vector<Slot> old(fIndex.size() * 2);
		old.swap(fIndex);
		for (const Slot& kept : old) {
			if (kept.glyph != nullptr)
				_SlotFor(kept.font, kept.index) = kept;
		}
		slot = &_SlotFor(font, index);
	}
	fColourBytes += glyph.colours.size() * sizeof(uint32);
	fGlyphs.push_back(std::move(glyph));
	*slot = Slot{font, index, &fGlyphs.back()};
	return slot->glyph;
}

bool GlyphStore::_Render(cairo_scaled_font_t* font, unsigned long index, CachedGlyph* glyph)
{
	cairo_glyph_t one = {index, 0, 0};
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
	if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
		return false;
	glyph->xAdvance = extents.x_advance;
	glyph->yAdvance = extents.y_advance;
	glyph->pictured = true;
	// Nothing to draw (a space).
	if (extents.width <= 0 || extents.height <= 0)
		return true;
	if (HasColour(font) && _Colour(font, index, extents, glyph))
		return true;
	glyph->pictured = !cairo_emboldens(font) && _Picture(font, index, extents, glyph);
	return true;
}

bool GlyphStore::_Colour(cairo_scaled_font_t* font, unsigned long index,
	const cairo_text_extents_t& extents, CachedGlyph* glyph)
{
	const int32 margin = 4;
	int32 left = int32(std::floor(extents.x_bearing)) - margin;
	int32 top = int32(std::floor(extents.y_bearing)) - margin;
	int32 width = int32(std::ceil(extents.x_bearing + extents.width)) + margin - left;
	int32 height = int32(std::ceil(extents.y_bearing + extents.height)) + margin - top;
	if (width > kMaxToldGlyph || height > kMaxToldGlyph) {
		glyph->colour = true;
		glyph->pictured = false;
		return true;
	}
	// Side by side, once from a black source and once from a white one: a
	// colour glyph comes out the same both times.
	if (fColourSurface == nullptr || cairo_image_surface_get_width(fColourSurface) < 2 * width
		|| cairo_image_surface_get_height(fColourSurface) < height) {
		if (fColourSurface != nullptr)
			cairo_surface_destroy(fColourSurface);
		fColourSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
			std::max(2 * width, 2 * kMaxCachedGlyph), std::max(height, kMaxCachedGlyph));
	}
	if (cairo_surface_status(fColourSurface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(fColourSurface);
		fColourSurface = nullptr;
		return false;
	}
	cairo_t* cr = cairo_create(fColourSurface);
	cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
	cairo_paint(cr);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	cairo_set_scaled_font(cr, font);
	for (int side = 0; side < 2; side++) {
		cairo_save(cr);
		cairo_rectangle(cr, side * width, 0, width, height);
		cairo_clip(cr);
		cairo_set_source_rgba(cr, side, side, side, 1);
		cairo_glyph_t one = {index, double(side * width - left), double(-top)};
		cairo_show_glyphs(cr, &one, 1);
		cairo_restore(cr);
	}
	cairo_status_t status = cairo_status(cr);
	cairo_destroy(cr);
	cairo_surface_flush(fColourSurface);
	if (status != CAIRO_STATUS_SUCCESS)
		return false;
	const uint8* data = cairo_image_surface_get_data(fColourSurface);
	int32 stride = cairo_image_surface_get_stride(fColourSurface);
	int32 x0 = width, y0 = height, x1 = -1, y1 = -1;
	for (int32 y = 0; y < height; y++) {
		const uint32* row = reinterpret_cast<const uint32*>(data + size_t(y) * stride);
		for (int32 x = 0; x < width; x++) {
			if (row[x] != row[x + width])
				return false;
			if (row[x] != 0) {
				x0 = std::min(x0, x);
				x1 = std::max(x1, x);
				y0 = std::min(y0, y);
				y1 = std::max(y1, y);
			}
		}
	}
	// Nothing drawn tells nothing: an outline would have shown both times.
	if (x1 < 0)
		return false;
	glyph->colour = true;
	// Colours touching the margin may have been cut: let Cairo draw them.
	glyph->pictured = width <= kMaxCachedGlyph && height <= kMaxCachedGlyph && x0 > 0 && y0 > 0
					  && x1 < width - 1 && y1 < height - 1;
	if (!glyph->pictured)
		return true;
	glyph->left = left + x0;
	glyph->top = top + y0;
	glyph->width = x1 - x0 + 1;
	glyph->height = y1 - y0 + 1;
	glyph->stride = glyph->width;
	glyph->colours.resize(size_t(glyph->width) * glyph->height);
	for (int32 y = 0; y < glyph->height; y++) {
		memcpy(glyph->colours.data() + size_t(y) * glyph->width,
			data + size_t(y0 + y) * stride + size_t(x0) * 4, size_t(glyph->width) * 4);
	}
	return true;
}

bool GlyphStore::_Picture(cairo_scaled_font_t* font, unsigned long index,
	const cairo_text_extents_t& extents, CachedGlyph* glyph)
{
	// A margin around the outline's box catches antialiased edges.
	const int32 margin = 4;
	int32 left = int32(std::floor(extents.x_bearing)) - margin;
	int32 top = int32(std::floor(extents.y_bearing)) - margin;
	int32 right = int32(std::ceil(extents.x_bearing + extents.width)) + margin;
	int32 bottom = int32(std::ceil(extents.y_bearing + extents.height)) + margin;
	int32 width = right - left, height = bottom - top;
	if (width > kMaxCachedGlyph || height > kMaxCachedGlyph)
		return false;
	if (!_Draw(font, index, left, top, width, height))
		return false;
	if (!_Keep(cairo_image_surface_get_data(fSurface), cairo_image_surface_get_stride(fSurface),
			left, top, width, height, glyph)) {
		return false;
	}
	// Cairo cuts a glyph's coverage to its box at the glyph's unrounded
	// position. A hinted glyph's box is whole pixels and holds its coverage,
	// but a glyph Cairo emboldens itself (a fallback face with no bold of its
	// own) or scales from a bitmap (colour emoji), or one whose antialiased
	// edge bleeds out, has coverage outside the whole pixels inside its box,
	// which is cut differently at each fraction: only Cairo can draw it.
	// The box comes back from font space, a hair off its whole pixels.
	const double slack = 1e-6;
	return glyph->width == 0
		   || (glyph->left >= std::ceil(extents.x_bearing - slack)
			   && glyph->top >= std::ceil(extents.y_bearing - slack)
			   && glyph->left + glyph->width
					  <= std::floor(extents.x_bearing + extents.width + slack)
			   && glyph->top + glyph->height
					  <= std::floor(extents.y_bearing + extents.height + slack));
}

bool GlyphStore::_Draw(cairo_scaled_font_t* font, unsigned long index, int32 left, int32 top,
	int32 width, int32 height)
{
	if (fSurface == nullptr) {
		fSurface =
			cairo_image_surface_create(CAIRO_FORMAT_A8, 2 * kMaxCachedGlyph, kMaxCachedGlyph);
		fCr = cairo_create(fSurface);
	}
	if (cairo_status(fCr) != CAIRO_STATUS_SUCCESS)
		return false;
	uint8* data = cairo_image_surface_get_data(fSurface);
	int32 stride = cairo_image_surface_get_stride(fSurface);
	cairo_surface_flush(fSurface);
	for (int32 y = 0; y < height; y++) {
		memset(data + size_t(y) * stride, 0, width);
		memset(data + size_t(y) * stride + kMaxCachedGlyph, 0, width);
	}
	cairo_surface_mark_dirty(fSurface);
	// Cairo cuts the coverage to the glyph's box at its unrounded position.
	// Drawn a hair right of and below its pixel, and again a hair left of
	// and above it, the glyph lands on the same pixels both times, and each
	// time the box reaches one pixel further out on two sides: the two
	// together hold all of its coverage.
	const double hair = 0.49;
	cairo_glyph_t glyphs[2] = {{index, -left + hair, -top + hair},
		{index, kMaxCachedGlyph - left - hair, -top - hair}};
	cairo_save(fCr);
	cairo_rectangle(fCr, 0, 0, width, height);
	cairo_rectangle(fCr, kMaxCachedGlyph, 0, width, height);
	cairo_clip(fCr);
	cairo_set_operator(fCr, CAIRO_OPERATOR_ADD);
	cairo_set_source_rgba(fCr, 0, 0, 0, 1);
	cairo_set_scaled_font(fCr, font);
	cairo_show_glyphs(fCr, &glyphs[0], 1);
	cairo_show_glyphs(fCr, &glyphs[1], 1);
	cairo_restore(fCr);
	cairo_surface_flush(fSurface);
	for (int32 y = 0; y < height; y++) {
		uint8* row = data + size_t(y) * stride;
		for (int32 x = 0; x < width; x++)
			row[x] = std::max(row[x], row[x + kMaxCachedGlyph]);
	}
	return true;
}

bool GlyphStore::_Keep(const uint8* data, int32 stride, int32 left, int32 top, int32 width,
	int32 height, CachedGlyph* glyph)
{
	// Kept trimmed to the covered pixels.
	int32 x0 = width, y0 = height, x1 = -1, y1 = -1;
	for (int32 y = 0; y < height; y++) {
		const uint8* row = data + size_t(y) * stride;
		for (int32 x = 0; x < width; x++) {
			if (row[x] != 0) {
				x0 = std::min(x0, x);
				x1 = std::max(x1, x);
				y0 = std::min(y0, y);
				y1 = std::max(y1, y);
			}
		}
	}
	if (x1 < 0)
		return true;
	// Coverage touching the margin may have been cut: let Cairo draw it.
	if (x0 == 0 || y0 == 0 || x1 == width - 1 || y1 == height - 1)
		return false;
	glyph->left = left + x0;
	glyph->top = top + y0;
	glyph->width = x1 - x0 + 1;
	glyph->height = y1 - y0 + 1;
	glyph->stride = (glyph->width + 15) & ~15;
	glyph->coverage.assign(size_t(glyph->stride) * glyph->height, 0);
	for (int32 y = 0; y < glyph->height; y++) {
		memcpy(glyph->coverage.data() + size_t(y) * glyph->stride,
			data + size_t(y0 + y) * stride + x0, glyph->width);
	}
	return true;
}

const GlyphStore::FontInfo& GlyphStore::_Info(cairo_scaled_font_t* font)
{
	auto found = fFonts.find(font);
	if (found != fFonts.end())
		return found->second;
	if (fFonts.size() >= kMaxFonts)
		fFonts.clear();
	return fFonts.emplace(font, FontInfo{face_ink_reach(font), face_has_colour(font)})
		.first->second;
}

double GlyphStore::InkReach(cairo_scaled_font_t* font)
{
	return _Info(font).inkReach;
}

bool GlyphStore::HasColour(cairo_scaled_font_t* font)
{
	return _Info(font).colour;
}

}  // namespace BPrivate
