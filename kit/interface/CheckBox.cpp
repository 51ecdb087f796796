/*
 * Draws a two-state control and flips it on a click, while BControl tracks the input and supplies
 * the frame, label and colours.
 */
#include "CheckBox.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
	float width, height;
	GetPreferredSize(&width, &height);
	GrowToHeight(height);
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::Draw(BRect)
{
	BRect boxRect = DrawMarkFrame(false);
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(MarkColor());
		float oldPen = PenSize();
		SetPenSize(2);
		BRect mark = boxRect.InsetByCopy(2.5f, 2.5f);
		BPoint knee(mark.left + mark.Width() * 0.4f, mark.bottom);
		StrokeLine(BPoint(mark.left, mark.top + mark.Height() * 0.55f), knee);
		StrokeLine(knee, BPoint(mark.right, mark.top));
		SetPenSize(oldPen);
	}
	DrawMarkLabel(boxRect);
}

void BCheckBox::Clicked()
{
	// The new value is set before Invoke posts the message, so a receiver that asks for it finds
	// the new state.
	SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	Invoke();
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	GetMarkedPreferredSize(width, height);
}

void BCheckBox::SetValue(int32 value)
{
	// Anything but B_CONTROL_OFF is stored as B_CONTROL_ON.
	BControl::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
}
