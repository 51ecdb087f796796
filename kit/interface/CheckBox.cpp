#include "CheckBox.h"

#include <algorithm>
#include <cmath>

namespace {

const float kLabelGap = 5.0f;
// Room above and below the text for the focus mark.
const float kVerticalInset = 2.0f;

} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fPressed(false), fInside(false)
{
	float width, height;
	GetPreferredSize(&width, &height);
	GrowToHeight(height);
}

BCheckBox::~BCheckBox() = default;

float BCheckBox::_BoxSize() const
{
	return std::max(8.0f, std::round(LineHeight() * 0.8f));
}

void BCheckBox::Draw(BRect)
{
	rgb_color panel = PanelColor();
	SetHighColor(panel);
	FillRect(Bounds());

	float box = _BoxSize();
	float top = kVerticalInset + std::floor((LineHeight() - box) / 2);
	BRect boxRect(1, top, box, top + box - 1);

	rgb_color background = ui_color(B_CONTROL_BACKGROUND_COLOR);
	if (!IsEnabled())
		background = tint_color(panel, B_LIGHTEN_1_TINT);
	else if (fPressed && fInside)
		background = tint_color(panel, B_LIGHTEN_2_TINT);
	SetHighColor(background);
	FillRect(boxRect);
	SetHighColor(IsEnabled() ? ui_color(B_CONTROL_BORDER_COLOR)
	                         : tint_color(panel, B_DARKEN_2_TINT));
	StrokeRect(boxRect);

	if (Value() != B_CONTROL_OFF) {
		SetHighColor(IsEnabled() ? ui_color(B_CONTROL_MARK_COLOR)
		                         : tint_color(panel, B_DARKEN_2_TINT));
		float oldPen = PenSize();
		SetPenSize(2);
		BRect mark = boxRect.InsetByCopy(2.5f, 2.5f);
		BPoint knee(mark.left + mark.Width() * 0.4f, mark.bottom);
		StrokeLine(BPoint(mark.left, mark.top + mark.Height() * 0.55f), knee);
		StrokeLine(knee, BPoint(mark.right, mark.top));
		SetPenSize(oldPen);
	}

	float labelLeft = boxRect.right + kLabelGap;
	float baseline = kVerticalInset + Ascent();
	SetHighColor(TextColor());
	SetLowColor(panel);
	DrawString(Label(), BPoint(labelLeft, baseline));
	DrawFocusMark(labelLeft, labelLeft + StringWidth(Label()), baseline);
}

void BCheckBox::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	fPressed = true;
	fInside = true;
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fPressed)
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fInside) {
		fInside = inside;
		Invalidate();
	}
}

void BCheckBox::MouseUp(BPoint where)
{
	if (!fPressed)
		return;
	fPressed = false;
	if (Bounds().Contains(where)) {
		SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
		Invoke();
	}
	Invalidate();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	if (IsEnabled() && numBytes == 1 && bytes[0] == B_SPACE) {
		SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
		Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	if (width != NULL)
		*width = std::ceil(1 + _BoxSize() + kLabelGap + StringWidth(Label()) + 2);
	if (height != NULL)
		*height = LineHeight() + 2 * kVerticalInset;
}

void BCheckBox::SetValue(int32 value)
{
	BControl::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
}
