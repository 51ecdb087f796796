#include "RadioButton.h"

#include <algorithm>
#include <cmath>

#include "Window.h"

namespace {

const float kLabelGap = 5.0f;
const float kVerticalInset = 2.0f;

} // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fPressed(false), fInside(false)
{
	float width, height;
	GetPreferredSize(&width, &height);
	GrowToHeight(height);
}

BRadioButton::~BRadioButton() = default;

float BRadioButton::_BoxSize() const
{
	return std::max(8.0f, std::round(LineHeight() * 0.8f));
}

void BRadioButton::Draw(BRect)
{
	rgb_color panel = PanelColor();
	SetHighColor(panel);
	FillRect(Bounds());

	float box = _BoxSize();
	float top = kVerticalInset + std::floor((LineHeight() - box) / 2);
	BRect circle(1, top, box, top + box - 1);

	rgb_color background = ui_color(B_CONTROL_BACKGROUND_COLOR);
	if (!IsEnabled())
		background = tint_color(panel, B_LIGHTEN_1_TINT);
	else if (fPressed && fInside)
		background = tint_color(panel, B_LIGHTEN_2_TINT);
	SetHighColor(background);
	FillEllipse(circle);
	SetHighColor(IsEnabled() ? ui_color(B_CONTROL_BORDER_COLOR)
	                         : tint_color(panel, B_DARKEN_2_TINT));
	StrokeEllipse(circle);

	if (Value() != B_CONTROL_OFF) {
		SetHighColor(IsEnabled() ? ui_color(B_CONTROL_MARK_COLOR)
		                         : tint_color(panel, B_DARKEN_2_TINT));
		float inset = std::max(2.0f, std::floor(box / 4));
		FillEllipse(circle.InsetByCopy(inset, inset));
	}

	float labelLeft = circle.right + kLabelGap;
	float baseline = kVerticalInset + Ascent();
	SetHighColor(TextColor());
	SetLowColor(panel);
	DrawString(Label(), BPoint(labelLeft, baseline));
	DrawFocusMark(labelLeft, labelLeft + StringWidth(Label()), baseline);
}

void BRadioButton::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	fPressed = true;
	fInside = true;
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void BRadioButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fPressed)
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fInside) {
		fInside = inside;
		Invalidate();
	}
}

void BRadioButton::MouseUp(BPoint where)
{
	if (!fPressed)
		return;
	fPressed = false;
	if (Bounds().Contains(where))
		_SwitchOn();
	Invalidate();
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (IsEnabled() && numBytes == 1 && bytes[0] == B_SPACE) {
		_SwitchOn();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BRadioButton::_SwitchOn()
{
	SetValue(B_CONTROL_ON);
	Invoke();
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	if (width != NULL)
		*width = std::ceil(1 + _BoxSize() + kLabelGap + StringWidth(Label()) + 2);
	if (height != NULL)
		*height = LineHeight() + 2 * kVerticalInset;
}

void BRadioButton::SetValue(int32 value)
{
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	if (value == Value())
		return;
	BControl::SetValue(value);
	if (value == B_CONTROL_OFF)
		return;

	// The group: every radio button beside this one under the same parent.
	BView* parent = Parent();
	BWindow* window = Window();
	int32 count =
	    parent != NULL ? parent->CountChildren() : (window != NULL ? window->CountChildren() : 0);
	for (int32 i = 0; i < count; i++) {
		BView* sibling = parent != NULL ? parent->ChildAt(i) : window->ChildAt(i);
		BRadioButton* button = dynamic_cast<BRadioButton*>(sibling);
		if (button != NULL && button != this)
			button->BControl::SetValue(B_CONTROL_OFF);
	}
}
