#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Canvas.h"
#include "Message.h"
#include "TextRenderer.h"
#include "Window.h"

// Views keep their state here and draw through Canvas and TextRenderer into the
// pixels of their window (Window.cpp decides when those are shown). A view's
// position in the window's pixels is the sum of its ancestors' frame offsets;
// it is computed per drawing call, which costs a few additions for the shallow
// trees of this program.

using BPrivate::Canvas;

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};

bool same_pattern(const pattern& a, const pattern& b)
{
	return memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fWindow(nullptr), fParent(nullptr), fFrame(frame), fScroll(0, 0),
	  fResizingMode(resizingMode), fFlags(flags), fHideLevel(0), fEventMask(0),
	  fViewColor(kWhite), fState{kBlack, kWhite, B_OP_COPY, 1.0f, BPoint(0, 0), *be_plain_font},
	  fInLineArray(false), fText(std::make_unique<BPrivate::TextRenderer>())
{
	// Frames sit on whole pixels, as on the original platform.
	fFrame.left = std::round(fFrame.left);
	fFrame.top = std::round(fFrame.top);
	fFrame.right = std::round(fFrame.right);
	fFrame.bottom = std::round(fFrame.bottom);
}

BView::~BView()
{
	RemoveSelf();
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
}

// #pragma mark - hooks

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::Pulse() {}
void BView::WindowActivated(bool) {}

void BView::MakeFocus(bool focus)
{
	if (fWindow != nullptr)
		fWindow->_SetFocus(this, focus);
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// #pragma mark - the tree

void BView::AddChild(BView* child, BView* before)
{
	if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	child->fParent = this;
	if (fWindow != nullptr) {
		child->_Attach(fWindow);
		child->_CallAttached();
		child->_CallAllAttached();
		child->Invalidate();
	}
}

bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr) {
		BRect area = child->_VisibleRect();
		child->_CallDetached();
		child->_CallAllDetached();
		child->_Detach();
		if (area.IsValid())
			fWindow->_ViewInvalidated(area);
	}
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	child->fParent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	if (fParent == nullptr)
		return false;
	return fParent->RemoveChild(this);
}

int32 BView::CountChildren() const
{
	return int32(fChildren.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fChildren.size())
		return nullptr;
	return fChildren[index];
}

BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || ++it == siblings.end())
		return nullptr;
	return *it;
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || it == siblings.begin())
		return nullptr;
	return *(it - 1);
}

BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BView::Parent() const
{
	if (fParent != nullptr && fWindow != nullptr && fParent == fWindow->_TopView())
		return nullptr;
	return fParent;
}

BWindow* BView::Window() const
{
	return fWindow;
}

void BView::_Attach(BWindow* window)
{
	fWindow = window;
	window->AddHandler(this);
	// Unhandled messages climb to the parent, and from a top-level view to
	// the window.
	if (fParent != nullptr && fParent != window->_TopView())
		SetNextHandler(fParent);
	else
		SetNextHandler(window);
	for (BView* child : fChildren)
		child->_Attach(window);
}

void BView::_Detach()
{
	for (BView* child : fChildren)
		child->_Detach();
	if (fWindow != nullptr) {
		fWindow->_ViewRemoved(this);
		fWindow->RemoveHandler(this);
	}
	SetNextHandler(nullptr);
	fWindow = nullptr;
}

void BView::_CallAttached()
{
	AttachedToWindow();
	// A hook may remove children; walk a copy.
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAttached();
	}
}

void BView::_CallAllAttached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAllAttached();
	}
	AllAttached();
}

void BView::_CallDetached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallDetached();
	}
	DetachedFromWindow();
}

void BView::_CallAllDetached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAllDetached();
	}
	AllDetached();
}

// #pragma mark - geometry

BRect BView::Bounds() const
{
	return BRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

BRect BView::Frame() const
{
	return fFrame;
}

BPoint BView::LeftTop() const
{
	return fScroll;
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	x = std::round(x);
	y = std::round(y);
	if (x == fFrame.left && y == fFrame.top)
		return;
	_MoveResize(BRect(x, y, x + fFrame.Width(), y + fFrame.Height()));
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::ResizeTo(float width, float height)
{
	width = std::round(width);
	height = std::round(height);
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	_MoveResize(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

void BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BView::_MoveResize(BRect newFrame)
{
	BRect oldArea = fWindow != nullptr ? _VisibleRect() : BRect();
	BRect oldFrame = fFrame;
	fFrame = newFrame;
	float dx = newFrame.Width() - oldFrame.Width();
	float dy = newFrame.Height() - oldFrame.Height();
	if (dx != 0 || dy != 0) {
		for (BView* child : fChildren)
			child->_ParentResized(dx, dy);
	}
	if (fWindow != nullptr) {
		if (oldArea.IsValid())
			fWindow->_ViewInvalidated(oldArea);
		Invalidate();
	}
	if ((fFlags & B_FRAME_EVENTS) != 0) {
		if (oldFrame.LeftTop() != newFrame.LeftTop())
			FrameMoved(newFrame.LeftTop());
		if (dx != 0 || dy != 0)
			FrameResized(newFrame.Width(), newFrame.Height());
	}
}

void BView::_ParentResized(float dx, float dy)
{
	BRect frame = fFrame;
	switch (fResizingMode & 0x000f) {
		case B_FOLLOW_RIGHT & 0x000f:
			frame.OffsetBy(dx, 0);
			break;
		case B_FOLLOW_LEFT_RIGHT & 0x000f:
			frame.right += dx;
			break;
		case B_FOLLOW_H_CENTER & 0x000f:
			frame.OffsetBy(std::round(dx / 2), 0);
			break;
		default:
			break;
	}
	switch (fResizingMode & 0x00f0) {
		case B_FOLLOW_BOTTOM & 0x00f0:
			frame.OffsetBy(0, dy);
			break;
		case B_FOLLOW_TOP_BOTTOM & 0x00f0:
			frame.bottom += dy;
			break;
		case B_FOLLOW_V_CENTER & 0x00f0:
			frame.OffsetBy(0, std::round(dy / 2));
			break;
		default:
			break;
	}
	if (frame != fFrame)
		_MoveResize(frame);
}

void BView::ScrollTo(BPoint where)
{
	if (where == fScroll)
		return;
	fScroll = where;
	Invalidate();
}

void BView::ConvertToParent(BPoint* point) const
{
	point->x += fFrame.left - fScroll.x;
	point->y += fFrame.top - fScroll.y;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertToParent(BRect* rect) const
{
	rect->OffsetBy(fFrame.left - fScroll.x, fFrame.top - fScroll.y);
}

BRect BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

void BView::ConvertFromParent(BPoint* point) const
{
	point->x -= fFrame.left - fScroll.x;
	point->y -= fFrame.top - fScroll.y;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void BView::ConvertFromParent(BRect* rect) const
{
	rect->OffsetBy(fScroll.x - fFrame.left, fScroll.y - fFrame.top);
}

BRect BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

BPoint BView::_Origin() const
{
	BPoint origin(0, 0);
	for (const BView* view = this; view != nullptr; view = view->fParent)
		origin += BPoint(view->fFrame.left - view->fScroll.x, view->fFrame.top - view->fScroll.y);
	return origin;
}

BRect BView::_VisibleRect() const
{
	BRect visible = Bounds();
	visible.OffsetBy(_Origin());
	for (const BView* view = fParent; view != nullptr; view = view->fParent) {
		BRect bounds = view->Bounds();
		bounds.OffsetBy(view->_Origin());
		visible = visible & bounds;
	}
	return visible;
}

void BView::ConvertToScreen(BPoint* point) const
{
	*point += _Origin();
	if (fWindow != nullptr)
		fWindow->ConvertToScreen(point);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
	BPoint leftTop = ConvertToScreen(rect->LeftTop());
	rect->OffsetTo(leftTop);
}

BRect BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void BView::ConvertFromScreen(BPoint* point) const
{
	if (fWindow != nullptr)
		fWindow->ConvertFromScreen(point);
	*point -= _Origin();
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BView::ConvertFromScreen(BRect* rect) const
{
	BPoint leftTop = ConvertFromScreen(rect->LeftTop());
	rect->OffsetTo(leftTop);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}

void BView::SetFlags(uint32 flags)
{
	fFlags = flags;
}

uint32 BView::Flags() const
{
	return fFlags;
}

uint32 BView::ResizingMode() const
{
	return fResizingMode;
}

void BView::Show()
{
	if (fHideLevel == 0)
		return;
	if (--fHideLevel == 0)
		Invalidate();
}

void BView::Hide()
{
	if (fHideLevel++ == 0 && fWindow != nullptr) {
		BRect area = _VisibleRect();
		if (area.IsValid())
			fWindow->_ViewInvalidated(area);
		if (fWindow->CurrentFocus() == this)
			MakeFocus(false);
	}
}

bool BView::IsHidden() const
{
	return IsHidden(nullptr);
}

bool BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fHideLevel > 0)
			return true;
	}
	return false;
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

status_t BView::SetEventMask(uint32 mask, uint32 /*options*/)
{
	fEventMask = mask;
	if ((mask & B_POINTER_EVENTS) != 0 && fWindow != nullptr)
		fWindow->_SetMouseOwner(this);
	return B_OK;
}

uint32 BView::EventMask() const
{
	return fEventMask;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 /*options*/)
{
	if (fWindow == nullptr)
		return B_ERROR;
	if ((mask & B_POINTER_EVENTS) != 0)
		fWindow->_SetMouseOwner(this);
	return B_OK;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool /*checkMessageQueue*/)
{
	BPoint where(0, 0);
	uint32 held = 0;
	if (fWindow != nullptr) {
		where = fWindow->_LastMousePosition() - _Origin();
		held = fWindow->_LastButtons();
	}
	if (location != nullptr)
		*location = where;
	if (buttons != nullptr)
		*buttons = held;
}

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
	BRect visible = _VisibleRect() & canvas->Rect();
	BRect updateClip;
	if (fWindow->_InUpdate(&updateClip))
		visible = visible & updateClip;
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
	BPrivate::ShapeDrawing drawing;
	drawing.shape = BPrivate::Shape(shape);
	drawing.rect = rect.OffsetByCopy(origin.x, origin.y);
	drawing.stroke = stroke;
	drawing.penSize = fState.penSize;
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
		advance = fText->Draw(*fWindow->_Canvas(), clip, where + origin, string, length,
			fState.font, fState.high, fState.low, fState.mode);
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
	BPrivate::canvas_stroke_line(*fWindow->_Canvas(), clip, start + origin, end + origin,
		fState.penSize, _PatternColor(fill), fState.mode);
	BRect drawn(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
		std::max(start.y, end.y));
	drawn.OffsetBy(origin);
	drawn.InsetBy(-fState.penSize - 1, -fState.penSize - 1);
	_EndDrawing(drawn & clip);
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
	// Bitmap coordinates start at its bounds' left-top.
	source.OffsetBy(-bitmap->Bounds().left, -bitmap->Bounds().top);
	destination.OffsetBy(origin);
	// Only what was written needs showing: after the first frame of a
	// bitmap drawn at the same place, what changed in it.
	BRect written = BPrivate::canvas_draw_canvas(*fWindow->_Canvas(), clip, *sourceCanvas, source,
		destination, fState.mode);
	_EndDrawing(written);
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || fWindow->_IsOffscreen() || IsHidden())
		return;
	rect.OffsetBy(_Origin());
	rect = rect & _VisibleRect();
	if (rect.IsValid())
		fWindow->_ViewInvalidated(rect);
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}

void BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}
