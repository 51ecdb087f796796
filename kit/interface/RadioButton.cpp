/*
 * Draws a radio button and keeps its group exclusive: a click goes through SetValue, which turns
 * the sibling buttons off before the message is invoked.
 */
#include "RadioButton.h"

#include <algorithm>
#include <cmath>

#include "Window.h"

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
	float width, height;
	GetPreferredSize(&width, &height);
	GrowToHeight(height);
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::Draw(BRect)
{
	BRect circle = DrawMarkFrame(true);
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(MarkColor());
		// A quarter of the circle's pixel width, but at least 2: a Width() of 12 gives floor(13 /
		// 4) = 3 on each side.
		float inset = std::max(2.0f, std::floor((circle.Width() + 1) / 4));
		FillEllipse(circle.InsetByCopy(inset, inset));
	}
	DrawMarkLabel(circle);
}

void BRadioButton::Clicked()
{
	SetValue(B_CONTROL_ON);
	Invoke();
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	GetMarkedPreferredSize(width, height);
}

void BRadioButton::SetValue(int32 value)
{
	// Any nonzero value counts as on, so passing 2 to a lit button returns below without touching
	// the group.
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	if (value == Value())
		return;
	BControl::SetValue(value);
	if (value == B_CONTROL_OFF)
		return;

	// The group: every radio button beside this one under the same parent.
	BView* parent = Parent();
	BWindow* window = Window();
	// Without a parent view the window's direct children form the group; with neither, the loop
	// does not run.
	int32 count = parent != nullptr ? parent->CountChildren()
									: (window != nullptr ? window->CountChildren() : 0);
	for (int32 i = 0; i < count; i++) {
		BView* sibling = parent != nullptr ? parent->ChildAt(i) : window->ChildAt(i);
		BRadioButton* button = dynamic_cast<BRadioButton*>(sibling);
		if (button != nullptr && button != this)
			button->BControl::SetValue(B_CONTROL_OFF);
	}
}
