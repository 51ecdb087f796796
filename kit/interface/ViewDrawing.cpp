#include "View.h"

#include <algorithm>
#include <cstring>

#include "Bitmap.h"
#include "Canvas.h"
#include "DeviceGeometry.h"
#include "TextRenderer.h"
#include "Window.h"

// A view's drawing state (colours, pen, font, the state stack) and its
// drawing: straight into the pixels of its window (or bitmap), clipped to
// the part of the view that shows, through Canvas and TextRenderer. Each
// call tells the window what it drew, so that the window shows it.
//
// Everything is given in logical units and drawn in device pixels, at the
// scale of the window (or bitmap) the view is in: each call maps its own
// rectangles, points and pen here, where it hands them to the canvas, and a
// string is drawn with the font at its device size. BFont measures the same
// way (at the display's scale), so a width is the width drawn.

using BPrivate::Canvas;
using BPrivate::device_rect;

namespace {

bool same_pattern(const pattern& a, const pattern& b)
{
	return memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

}  // namespace

// #pragma mark - state

void BView::SetViewColor(rgb_color color)
{
	if (color == fViewColor)
		return;
	fViewColor = color;
	Invalidate();
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(make_color(red, green, blue, alpha));
}

rgb_color BView::ViewColor() const
{
	return fViewColor;
}

void BView::SetHighColor(rgb_color color)
{
	fState.high = color;
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetHighColor(make_color(red, green, blue, alpha));
}

rgb_color BView::HighColor() const
{
	return fState.high;
}

void BView::SetLowColor(rgb_color color)
{
	fState.low = color;
}

void BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetLowColor(make_color(red, green, blue, alpha));
}

rgb_color BView::LowColor() const
{
	return fState.low;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fState.mode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fState.mode;
}

void BView::SetPenSize(float size)
{
	fState.penSize = size;
}

float BView::PenSize() const
{
	return fState.penSize;
}

void BView::MovePenTo(BPoint where)
{
	fState.pen = where;
}

void BView::MovePenTo(float x, float y)
{
	fState.pen = BPoint(x, y);
}

BPoint BView::PenLocation() const
{
	return fState.pen;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	if ((mask & B_FONT_ALL) == B_FONT_ALL) {
		fState.font = *font;
		return;
	}
	if ((mask & B_FONT_SIZE) != 0)
		fState.font.SetSize(font->Size());
	if ((mask & (B_FONT_FACE | B_FONT_FAMILY_AND_STYLE)) != 0)
		fState.font.SetFace(font->Face());
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fState.font;
}

void BView::SetFontSize(float size)
{
	fState.font.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fState.font.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fState.font.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fState.font.StringWidth(string, length);
}

void BView::PushState()
{
	fStateStack.push_back(fState);
}

void BView::PopState()
{
	if (fStateStack.empty())
		return;
	fState = fStateStack.back();
	fStateStack.pop_back();
}
// #pragma mark - drawing

bool BView::_BeginDrawing(BRect* clip, BPoint* origin)
{
	if (fWindow == nullptr || IsHidden())
		return false;
	Canvas* canvas = fWindow->_Canvas();
	if (canvas == nullptr || !canvas->IsValid())
		return false;
	*origin = _Origin();
	BRect visible = _VisibleRect();
	BRect updateClip;
	if (fWindow->_InUpdate(&updateClip))
		visible = visible & updateClip;
	if (!visible.IsValid())
		return false;
	visible = device_rect(visible, fWindow->_Scale()) & canvas->Rect();
	if (!visible.IsValid())
		return false;
	*clip = visible;
	fWindow->_WillDraw();
	return true;
}

void BView::_EndDrawing(BRect drawnInWindow)
{
	if (drawnInWindow.IsValid())
		fWindow->_DrawingDone(drawnInWindow);
}

rgb_color BView::_PatternColor(const pattern& fill) const
{
	if (same_pattern(fill, B_SOLID_LOW))
		return fState.low;
	if (same_pattern(fill, B_SOLID_HIGH))
		return fState.high;
	// Other patterns are drawn in the average of the two colours.
	int32 set = 0;
	for (uint8 byte : fill.data)
		set += __builtin_popcount(byte);
	auto channel = [set](uint8 high, uint8 low) {
		return uint8((high * set + low * (64 - set) + 32) / 64);
	};
	return make_color(channel(fState.high.red, fState.low.red),
		channel(fState.high.green, fState.low.green), channel(fState.high.blue, fState.low.blue),
		channel(fState.high.alpha, fState.low.alpha));
}

void BView::_FillShape(int shape, BRect rect, const pattern& fill, bool stroke)
{
	BRect clip;
	BPoint origin;
	if (!_BeginDrawing(&clip, &origin))
		return;
	float scale = fWindow->_Scale();
	BPrivate::ShapeDrawing drawing;
	drawing.shape = BPrivate::Shape(shape);
	drawing.rect = device_rect(rect.OffsetByCopy(origin.x, origin.y), scale);
	drawing.stroke = stroke;
	drawing.penSize = BPrivate::device_pen(fState.penSize, scale);
	BPrivate::canvas_draw_shape(*fWindow->_Canvas(), clip, drawing, _PatternColor(fill),
		fState.mode);
	BRect drawn = drawing.rect;
	drawn.InsetBy(-1, -1);
	_EndDrawing(drawn & clip);
}

void BView::DrawString(const char* string, BPoint where, escapement_delta* /*delta*/)
{
	if (string != nullptr)
		_DrawText(string, int32(strlen(string)), where);
}

void BView::DrawString(const char* string, escapement_delta* /*delta*/)
{
	if (string != nullptr)
		_DrawText(string, int32(strlen(string)), fState.pen);
}

void BView::DrawString(const char* string, int32 length, BPoint where, escapement_delta* /*delta*/)
{
	if (string != nullptr)
		_DrawText(string, int32(strnlen(string, std::max<int32>(length, 0))), where);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* /*delta*/)
{
	if (string != nullptr)
		_DrawText(string, int32(strnlen(string, std::max<int32>(length, 0))), fState.pen);
}

void BView::_DrawText(const char* string, int32 length, BPoint where)
{
	BRect clip;
	BPoint origin;
	float advance;
	if (_BeginDrawing(&clip, &origin)) {
		// The one place text meets the scale: drawn at the font's device
		// size from the nearest device pixel, its advance told in logical
		// units again.
		float scale = fWindow->_Scale();
		advance =
			fText->Draw(*fWindow->_Canvas(), clip, BPrivate::device_point(where + origin, scale),
				string, length, BPrivate::device_font(fState.font, scale), fState.high, fState.low,
				fState.mode)
			/ scale;
		_EndDrawing(clip);
	} else
		advance = fState.font.StringWidth(string, length);
	fState.pen = BPoint(where.x + advance, where.y);
}

void BView::StrokeLine(BPoint start, BPoint end, pattern fill)
{
	fState.pen = end;
	BRect clip;
	BPoint origin;
	if (!_BeginDrawing(&clip, &origin))
		return;
	float scale = fWindow->_Scale();
	float pen = fState.penSize;
	start += origin;
	end += origin;
	if (scale != 1.0f)
		_DeviceLine(scale, &start, &end, &pen);
	BPrivate::canvas_stroke_line(*fWindow->_Canvas(), clip, start, end, pen, _PatternColor(fill),
		fState.mode);
	BRect drawn(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
		std::max(start.y, end.y));
	drawn.InsetBy(-pen - 1, -pen - 1);
	_EndDrawing(drawn & clip);
}

// A line's ends and pen in device pixels. A straight line covers whole
// logical pixels along its length and the pen's width in device pixels
// across, from the edge of its logical pixel, as a stroked rectangle's side
// does; a slanted one runs between the middles of its end pixels.
void BView::_DeviceLine(float scale, BPoint* start, BPoint* end, float* pen) const
{
	float devicePen = BPrivate::device_pen(*pen, scale);
	if (start->x == end->x || start->y == end->y) {
		BRect covered = device_rect(BRect(std::min(start->x, end->x), std::min(start->y, end->y),
										std::max(start->x, end->x), std::max(start->y, end->y)),
			scale);
		bool across = start->y == end->y;
		*start = covered.LeftTop();
		*end = across ? covered.RightTop() : covered.LeftBottom();
	} else {
		*start = BPrivate::device_center(*start, scale);
		*end = BPrivate::device_center(*end, scale);
	}
	*pen = devicePen;
}

void BView::StrokeLine(BPoint end, pattern fill)
{
	StrokeLine(fState.pen, end, fill);
}

void BView::StrokeRect(BRect rect, pattern fill)
{
	_FillShape(int(BPrivate::Shape::Rect), rect, fill, true);
}

void BView::FillRect(BRect rect, pattern fill)
{
	_FillShape(int(BPrivate::Shape::Rect), rect, fill, false);
}

void BView::StrokeEllipse(BRect rect, pattern fill)
{
	_FillShape(int(BPrivate::Shape::Ellipse), rect, fill, true);
}

void BView::StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern fill)
{
	StrokeEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
					  center.y + yRadius),
		fill);
}

void BView::FillEllipse(BRect rect, pattern fill)
{
	_FillShape(int(BPrivate::Shape::Ellipse), rect, fill, false);
}

void BView::FillEllipse(BPoint center, float xRadius, float yRadius, pattern fill)
{
	FillEllipse(BRect(center.x - xRadius, center.y - yRadius, center.x + xRadius,
					center.y + yRadius),
		fill);
}

void BView::BeginLineArray(int32 count)
{
	fInLineArray = true;
	fLineArray.clear();
	fLineColors.clear();
	if (count > 0) {
		fLineArray.reserve(count);
		fLineColors.reserve(count);
	}
}

void BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
	if (!fInLineArray)
		return;
	fLineArray.emplace_back(start, end);
	fLineColors.push_back(color);
}

void BView::EndLineArray()
{
	if (!fInLineArray)
		return;
	fInLineArray = false;
	rgb_color saved = fState.high;
	for (size_t i = 0; i < fLineArray.size(); i++) {
		fState.high = fLineColors[i];
		StrokeLine(fLineArray[i].first, fLineArray[i].second);
	}
	fState.high = saved;
	fLineArray.clear();
	fLineColors.clear();
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr)
		return;
	BRect bounds = bitmap->Bounds();
	_DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fState.pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	if (bitmap != nullptr)
		_DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap != nullptr)
		_DrawBitmap(bitmap, source, destination);
}

void BView::_DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	Canvas* sourceCanvas = bitmap->_Canvas();
	if (sourceCanvas == nullptr || !sourceCanvas->IsValid())
		return;
	BRect clip;
	BPoint origin;
	if (!_BeginDrawing(&clip, &origin))
		return;
	// Bitmap coordinates start at its bounds' left-top. Each side in its own
	// device pixels: a bitmap of the window's scale is copied pixel for
	// pixel, one of another scale is stretched.
	source.OffsetBy(-bitmap->Bounds().left, -bitmap->Bounds().top);
	source = device_rect(source, bitmap->_Scale());
	destination = device_rect(destination.OffsetByCopy(origin.x, origin.y), fWindow->_Scale());
	// Only what was written needs showing: after the first frame of a
	// bitmap drawn at the same place, what changed in it.
	BRect written = BPrivate::canvas_draw_canvas(*fWindow->_Canvas(), clip, *sourceCanvas, source,
		destination, fState.mode);
	_EndDrawing(written);
}
