// BTextControl: the label, the field and its text, the caret and how keys
// edit and move, and the drawing. The selection, and the clipboard it goes
// through, are in TextControlSelection.cpp.

#include "TextControl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Message.h"
#include "TextCarets.h"
#include "UTF8.h"
#include "Window.h"

namespace {

// Between the label's text and the field.
const float kLabelGap = 6.0f;
// Inside the field's one-pixel border.
const float kTextInsetX = 3.0f;
const float kTextInsetY = 2.0f;

// What a line of text takes: no C0 or C1 control character (line breaks
// among them), no line or paragraph separator.
bool is_line_character(uint32 code)
{
	return code >= 0x20 && !(code >= 0x7f && code <= 0x9f) && code != 0x2028 && code != 0x2029;
}

// Where the caret may stand in the text as the view draws it: at grapheme
// cluster boundaries, so that moving and deleting never split a letter from
// its marks, an emoji sequence or a conjunct's parts.
std::vector<BPrivate::CaretStop> caret_stops_of(const BView* view, const std::string& text)
{
	BFont font;
	view->GetFont(&font);
	std::vector<BPrivate::CaretStop> stops;
	BPrivate::caret_stops(font, text.c_str(), int32(text.size()), &stops);
	return stops;
}

// The stop at or last before offset.
const BPrivate::CaretStop& stop_at(const std::vector<BPrivate::CaretStop>& stops, int32 offset)
{
	size_t i = 0;
	while (i + 1 < stops.size() && stops[i + 1].offset <= offset)
		i++;
	return stops[i];
}

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
	BMessage* message, uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags), fCaret(0), fAnchor(0),
	  fSelecting(false), fScroll(0), fDivider(0)
{
	if (label != nullptr && label[0] != '\0')
		fDivider = std::ceil(StringWidth(label)) + kLabelGap;
	GrowToHeight(_FieldHeight());
	SetText(text);
}

BTextControl::~BTextControl() = default;

float BTextControl::_FieldHeight() const
{
	return LineHeight() + 2 * (1 + kTextInsetY);
}

float BTextControl::_TextLeft() const
{
	return fDivider + 1 + kTextInsetX;
}

float BTextControl::_TextRight() const
{
	return Bounds().right - 1 - kTextInsetX;
}

float BTextControl::_Baseline() const
{
	return 1 + kTextInsetY + Ascent();
}

BRect BTextControl::FieldFrame() const
{
	return BRect(fDivider, 0, Bounds().right, _FieldHeight() - 1);
}

float BTextControl::LabelEnd() const
{
	return StringWidth(Label());
}

float BTextControl::TextScroll() const
{
	return fScroll;
}

float BTextControl::CaretX() const
{
	return _OffsetX(fCaret);
}

// Where the caret stop at offset lies in the view.
float BTextControl::_OffsetX(int32 offset) const
{
	return _TextLeft() - fScroll + stop_at(caret_stops_of(this, fText), offset).x;
}

int32 BTextControl::CaretOffset() const
{
	return fCaret;
}

void BTextControl::Draw(BRect)
{
	rgb_color panel = PanelColor();
	BRect bounds = Bounds();
	BRect field = FieldFrame();
	rgb_color background =
		IsEnabled() ? ui_color(B_DOCUMENT_BACKGROUND_COLOR) : tint_color(panel, B_LIGHTEN_1_TINT);
	rgb_color textColor =
		IsEnabled() ? ui_color(B_DOCUMENT_TEXT_COLOR) : tint_color(panel, B_DISABLED_LABEL_TINT);

	// The text first, then everything around the text area over it: that
	// cuts off whatever part of the scrolled text lies outside the field.
	SetHighColor(background);
	FillRect(field.InsetByCopy(1, 1));
	_DrawText(textColor, background);

	SetHighColor(panel);
	if (fDivider > 0)
		FillRect(BRect(bounds.left, bounds.top, fDivider - 1, bounds.bottom));
	if (field.bottom < bounds.bottom)
		FillRect(BRect(fDivider, field.bottom + 1, bounds.right, bounds.bottom));
	SetHighColor(TextColor());
	SetLowColor(panel);
	DrawString(Label(), BPoint(0, _Baseline()));

	SetHighColor(background);
	FillRect(BRect(field.left + 1, field.top + 1, _TextLeft() - 1, field.bottom - 1));
	FillRect(BRect(_TextRight() + 1, field.top + 1, field.right - 1, field.bottom - 1));

	rgb_color border = ui_color(B_CONTROL_BORDER_COLOR);
	if (!IsEnabled())
		border = tint_color(panel, B_DARKEN_2_TINT);
	else if (IsFocus())
		border = ui_color(B_KEYBOARD_NAVIGATION_COLOR);
	SetHighColor(border);
	StrokeRect(field);

	if (IsFocus() && IsEnabled() && !_HasSelection()) {
		float x = std::floor(CaretX());
		SetHighColor(textColor);
		StrokeLine(BPoint(x, field.top + 2), BPoint(x, field.bottom - 2));
	}
}

// The text before, in and after the selection: the selected part on the
// highlight, each part with the low colour it is drawn on.
void BTextControl::_DrawText(rgb_color textColor, rgb_color background)
{
	BPoint origin(_TextLeft() - fScroll, _Baseline());
	SetHighColor(textColor);
	SetLowColor(background);
	if (!_HasSelection() || !IsFocus() || !IsEnabled()) {
		DrawString(fText.c_str(), origin);
		return;
	}
	int32 start = _SelectionStart();
	int32 end = _SelectionEnd();
	float startX = _OffsetX(start);
	float endX = _OffsetX(end);
	BRect field = FieldFrame();
	DrawString(fText.c_str(), start, origin);
	rgb_color highlight = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	SetHighColor(highlight);
	FillRect(BRect(std::floor(startX), field.top + 2, std::ceil(endX) - 1, field.bottom - 2));
	SetHighColor(ui_color(B_LIST_SELECTED_ITEM_TEXT_COLOR));
	SetLowColor(highlight);
	DrawString(fText.c_str() + start, end - start, BPoint(startX, origin.y));
	SetHighColor(textColor);
	SetLowColor(background);
	DrawString(fText.c_str() + end, int32(fText.size()) - end, BPoint(endX, origin.y));
}

uint32 BTextControl::_Modifiers() const
{
	int32 modifiers = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
	return uint32(modifiers);
}

void BTextControl::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	MakeFocus(true);
	if (where.x >= fDivider)
		_Press(where);
	Invalidate();
}

void BTextControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (!IsEnabled() || numBytes <= 0)
		return;
	uint32 modifiers = _Modifiers();
	bool shortcut = (modifiers & (B_CONTROL_KEY | B_COMMAND_KEY)) != 0;
	if (shortcut && numBytes == 1 && _Shortcut(bytes[0]))
		return;
	if (_EditKey(static_cast<unsigned char>(bytes[0]), modifiers))
		return;

	// Control keys and other shortcuts are not text.
	unsigned char first = static_cast<unsigned char>(bytes[0]);
	if (first < 0x20 || first == 0x7f || shortcut) {
		BControl::KeyDown(bytes, numBytes);
		return;
	}
	_Insert(bytes, numBytes);
}

// The keys that edit or move; false for everything else. With Shift the
// moves take the selection's end along.
bool BTextControl::_EditKey(unsigned char key, uint32 modifiers)
{
	int32 length = int32(fText.size());
	bool extend = (modifiers & B_SHIFT_KEY) != 0;
	switch (key) {
		case B_BACKSPACE:
			if (!_DeleteSelection() && fCaret > 0) {
				int32 start = _PreviousBoundary(fCaret);
				fText.erase(start, fCaret - start);
				_MoveCaret(start, false);
			}
			break;
		case B_DELETE:
			if (!_DeleteSelection() && fCaret < length)
				fText.erase(fCaret, _NextBoundary(fCaret) - fCaret);
			break;
		case B_LEFT_ARROW:
			// Without Shift a selection collapses to its start.
			_MoveCaret(_HasSelection() && !extend ? _SelectionStart() : _PreviousBoundary(fCaret),
				extend);
			break;
		case B_RIGHT_ARROW:
			_MoveCaret(_HasSelection() && !extend ? _SelectionEnd() : _NextBoundary(fCaret),
				extend);
			break;
		case B_HOME:
			_MoveCaret(0, extend);
			break;
		case B_END:
			_MoveCaret(length, extend);
			break;
		case B_ENTER:
			if (Message() != nullptr)
				Invoke();
			return true;
		default:
			return false;
	}
	_Changed();
	if (extend)
		_OfferPrimary();
	return true;
}

int32 BTextControl::_PreviousBoundary(int32 offset) const
{
	int32 previous = 0;
	for (const BPrivate::CaretStop& stop : caret_stops_of(this, fText)) {
		if (stop.offset >= offset)
			break;
		previous = stop.offset;
	}
	return previous;
}

int32 BTextControl::_NextBoundary(int32 offset) const
{
	for (const BPrivate::CaretStop& stop : caret_stops_of(this, fText)) {
		if (stop.offset > offset)
			return stop.offset;
	}
	return int32(fText.size());
}

// Puts the caret at offset; extend keeps the selection's other end, else
// nothing stays selected.
void BTextControl::_MoveCaret(int32 offset, bool extend)
{
	fCaret = offset;
	if (!extend)
		fAnchor = offset;
}

// Typed or pasted text, in place of the selection.
void BTextControl::_Insert(const char* bytes, int32 numBytes)
{
	// Only whole, well-formed characters of a line get into the text, so that
	// caret movement by characters always finds their boundaries.
	std::string accepted;
	for (int32 i = 0; i < numBytes;) {
		uint32 code;
		int32 length;
		bool valid = utf8_decode(bytes + i, size_t(numBytes - i), &code, &length);
		if (valid && is_line_character(code))
			accepted.append(bytes + i, length);
		i += length;
	}
	if (accepted.empty())
		return;
	_DeleteSelection();
	fText.insert(fCaret, accepted);
	_MoveCaret(fCaret + int32(accepted.size()), false);
	_Changed();
}

void BTextControl::_Changed()
{
	_ScrollToCaret();
	Invalidate();
}

// The caret stop nearest to x (view coordinates), the earlier one of two as
// near. In right-to-left text stops further on lie further left, so every
// stop is looked at.
int32 BTextControl::_OffsetAt(float x) const
{
	int32 best = 0;
	float bestDistance = -1;
	for (const BPrivate::CaretStop& stop : caret_stops_of(this, fText)) {
		float distance = std::fabs(_TextLeft() - fScroll + stop.x - x);
		if (bestDistance < 0 || distance < bestDistance) {
			best = stop.offset;
			bestDistance = distance;
		}
	}
	return best;
}

// The start of the character under x: the boundary left of x.
int32 BTextControl::_CharacterAt(float x) const
{
	int32 offset = _OffsetAt(x);
	if (offset > 0 && _OffsetX(offset) > x)
		offset = _PreviousBoundary(offset);
	return offset;
}

void BTextControl::_ScrollToCaret()
{
	float visible = _TextRight() - _TextLeft();
	float caret = stop_at(caret_stops_of(this, fText), fCaret).x;
	float total = StringWidth(fText.c_str());
	if (visible <= 0) {
		fScroll = std::floor(caret);
		return;
	}
	if (caret - fScroll > visible)
		fScroll = std::ceil(caret - visible);
	if (caret - fScroll < 0)
		fScroll = std::floor(caret);
	// Deleting at the end pulls the text back in, so no room is wasted.
	if (fScroll > 0 && total - fScroll < visible)
		fScroll = std::max(0.0f, std::ceil(total - visible));
}

void BTextControl::MakeFocus(bool focus)
{
	if (focus && !IsEnabled())
		return;
	bool wasFocus = IsFocus();
	BControl::MakeFocus(focus);
	if (focus && !wasFocus) {
		_MoveCaret(int32(fText.size()), false);
		_ScrollToCaret();
	}
	if (!focus) {
		_MoveCaret(fCaret, false);
		fSelecting = false;
	}
	Invalidate();
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = std::max(Bounds().Width(), fDivider + 40);
	if (height != nullptr)
		*height = _FieldHeight();
}

void BTextControl::FrameResized(float newWidth, float newHeight)
{
	BControl::FrameResized(newWidth, newHeight);
	_ScrollToCaret();
	Invalidate();
}

void BTextControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	Invalidate();
}

void BTextControl::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
	_MoveCaret(int32(fText.size()), false);
	// An unfocused field shows the beginning of its text.
	fScroll = 0;
	if (IsFocus())
		_ScrollToCaret();
	Invalidate();
}

const char* BTextControl::Text() const
{
	return fText.c_str();
}

float BTextControl::Divider() const
{
	return fDivider;
}
