/*
 * Keeps a control's label, value, enabled state and message, and turns mouse and key input into
 * calls of Clicked, which does nothing here and is left to subclasses. MouseDown starts a press,
 * MouseMoved tracks whether the pointer is inside, and MouseUp or an accepted key ends in Clicked.
 * A subclass can then call Invoke, which posts a copy of the message to the target. Setters only
 * invalidate the view; drawing reads the state back through the colour, font and mark helpers.
 */
#include "Control.h"

#include <algorithm>
#include <cmath>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "Window.h"

namespace {

// The layouts these controls serve were drawn for a ten-point system font;
// at the kit's larger plain size their labels would no longer fit the
// frames they are given.
const float kControlFontSize = 10.0f;

const float kMarkLabelGap = 5.0f;
const float kMarkVerticalInset = 2.0f;

}  // namespace

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), fLabel(label != nullptr ? label : ""),
	  fValue(B_CONTROL_OFF), fEnabled(true), fWantsNavigation((flags & B_NAVIGABLE) != 0),
	  fMessage(message), fTarget(nullptr), fPressed(false), fInside(false)
{
	SetFont(&ControlFont());
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	SetViewColor(panel);
	SetLowColor(panel);
	SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() = default;

void BControl::AttachedToWindow()
{
	// Blend in with the panel the control sits on.
	if (Parent() != nullptr && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	}
	BView::AttachedToWindow();
}

void BControl::MakeFocus(bool focus)
{
	// Only gaining the focus is refused while disabled; losing it must still go through.
	if (focus && !fEnabled)
		return;
	// Also when the window has moved the focus on already and tells the
	// old holder: its mark has to go.
	BView::MakeFocus(focus);
	Invalidate();
}

void BControl::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

const char* BControl::Label() const
{
	return fLabel.c_str();
}

void BControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

int32 BControl::Value() const
{
	return fValue;
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// Only a control created with B_NAVIGABLE gets the flag back, so enabling never adds one to
	// the keyboard navigation that was kept out of it.
	if (fWantsNavigation)
		SetFlags(enabled ? Flags() | B_NAVIGABLE : Flags() & ~uint32(B_NAVIGABLE));
	if (!enabled && IsFocus())
		BView::MakeFocus(false);
	Invalidate();
}

bool BControl::IsEnabled() const
{
	return fEnabled;
}

status_t BControl::SetTarget(BHandler* target)
{
	fTarget = target;
	return B_OK;
}

BHandler* BControl::Target() const
{
	if (fTarget != nullptr)
		return fTarget;
	return Window();
}

void BControl::SetMessage(BMessage* message)
{
	// The control owns its message: the previous one is released here, and pointers obtained from
	// Message() go with it.
	fMessage.reset(message);
}

BMessage* BControl::Message() const
{
	return fMessage.get();
}

uint32 BControl::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t BControl::Invoke(BMessage* message)
{
	const BMessage* source = message != nullptr ? message : fMessage.get();
	if (source == nullptr)
		return B_BAD_VALUE;
	// Without a target of its own the control falls back to its window, so a detached one ends in
	// B_BAD_HANDLER.
	BHandler* target = Target();
	BLooper* looper = target != nullptr ? target->Looper() : nullptr;
	if (looper == nullptr)
		return B_BAD_HANDLER;

	// The fields go into a copy; added to the stored message, they would pile up with each
	// invocation.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	return looper->PostMessage(&copy, target);
}

const BFont& BControl::ControlFont()
{
	static const BFont sFont = [] {
		BFont font(be_plain_font);
		font.SetSize(kControlFontSize);
		return font;
	}();
	return sFont;
}

float BControl::LineHeight() const
{
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent);
}

float BControl::Ascent() const
{
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent);
}

void BControl::GrowToHeight(float height)
{
	BRect bounds = Bounds();
	// Height() is one less than the rows covered: bounds from 0 to 15 hold 16 rows, and growing to
	// 20 sets a height of 19.
	if (bounds.Height() + 1 < height)
		ResizeTo(bounds.Width(), height - 1);
}

rgb_color BControl::TextColor() const
{
	if (fEnabled)
		return ui_color(B_CONTROL_TEXT_COLOR);
	return tint_color(PanelColor(), B_DISABLED_LABEL_TINT);
}

rgb_color BControl::PanelColor() const
{
	rgb_color color = ViewColor();
	if (color == B_TRANSPARENT_COLOR)
		return ui_color(B_PANEL_BACKGROUND_COLOR);
	return color;
}

void BControl::DrawFocusMark(float left, float right, float baseline)
{
	if (!IsFocus() || !fEnabled)
		return;
	SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	StrokeLine(BPoint(left, baseline + 2), BPoint(right, baseline + 2));
}

void BControl::MouseDown(BPoint)
{
	if (!fEnabled)
		return;
	fPressed = true;
	fInside = true;
	// Keeps pointer events coming while the button is held, even outside the view; otherwise a
	// release elsewhere would leave fPressed set.
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void BControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fPressed)
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fInside) {
		fInside = inside;
		Invalidate();
	}
}

void BControl::MouseUp(BPoint where)
{
	if (!fPressed)
		return;
	fPressed = false;
	Invalidate();
	// The release point itself decides, so the result doesn't depend on a last MouseMoved having
	// updated fInside.
	if (Bounds().Contains(where))
		Clicked();
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
	// Keys of several bytes, such as non-ASCII characters in UTF-8, go on to BView.
	if (fEnabled && numBytes == 1 && IsClickKey(bytes[0])) {
		Clicked();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BControl::Clicked() {}

bool BControl::IsClickKey(char key) const
{
	return key == B_SPACE;
}

bool BControl::IsPressedInside() const
{
	return fPressed && fInside;
}

float BControl::_MarkSize() const
{
	// A line height of 14 gives 11.2, rounded to 11; one of 9 gives 7, raised to the minimum of 8.
	return std::max(8.0f, std::round(LineHeight() * 0.8f));
}

void BControl::GetMarkedPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = std::ceil(1 + _MarkSize() + kMarkLabelGap + StringWidth(Label()) + 2);
	if (height != nullptr)
		*height = LineHeight() + 2 * kMarkVerticalInset;
}

// Fills the whole bounds first, so it must run before the mark and label are drawn.
BRect BControl::DrawMarkFrame(bool round)
{
	rgb_color panel = PanelColor();
	SetHighColor(panel);
	FillRect(Bounds());

	float size = _MarkSize();
	// Centres the mark on the text line: with line height 14 and size 11, top is 2 + 1 = 3 and the
	// frame spans 3 to 13.
	float top = kMarkVerticalInset + std::floor((LineHeight() - size) / 2);
	BRect frame(1, top, size, top + size - 1);

	rgb_color field = ui_color(B_CONTROL_BACKGROUND_COLOR);
	if (!fEnabled)
		field = tint_color(panel, B_LIGHTEN_1_TINT);
	else if (IsPressedInside())
		field = tint_color(panel, B_LIGHTEN_2_TINT);
	SetHighColor(field);
	if (round)
		FillEllipse(frame);
	else
		FillRect(frame);
	SetHighColor(fEnabled ? ui_color(B_CONTROL_BORDER_COLOR) : tint_color(panel, B_DARKEN_2_TINT));
	if (round)
		StrokeEllipse(frame);
	else
		StrokeRect(frame);
	return frame;
}

rgb_color BControl::MarkColor() const
{
	if (fEnabled)
		return ui_color(B_CONTROL_MARK_COLOR);
	return tint_color(PanelColor(), B_DARKEN_2_TINT);
}

void BControl::DrawMarkLabel(BRect markFrame)
{
	// Continues the example: the frame's right edge is 11, so the label starts at 16.
	float labelLeft = markFrame.right + kMarkLabelGap;
	float baseline = kMarkVerticalInset + Ascent();
	SetHighColor(TextColor());
	SetLowColor(PanelColor());
	DrawString(Label(), BPoint(labelLeft, baseline));
	DrawFocusMark(labelLeft, labelLeft + StringWidth(Label()), baseline);
}
