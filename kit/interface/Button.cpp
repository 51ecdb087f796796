#include "Button.h"

#include <algorithm>
#include <cmath>

#include "Window.h"

namespace {

const float kMinimumWidth = 60.0f;
const float kLabelPadding = 10.0f;
const float kVerticalPadding = 5.0f;

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags), fIsDefault(false)
{
	// A frame that cannot even hold the label takes the preferred height; a
	// slightly low one is kept, since a row of buttons is laid out by it.
	float width, height;
	GetPreferredSize(&width, &height);
	// Height is one less than the rows covered. With a LineHeight of 12 the limit is 16 rows: a
	// frame of 15 grows to 22, one of 16 stays.
	if (Bounds().Height() + 1 < LineHeight() + 4)
		GrowToHeight(height);
}

BButton::~BButton() = default;

// A flag set before there was a window takes effect here and displaces the button that was default
// until now.
void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fIsDefault)
		Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
	// The window must not keep pointing at a button that has left it; the
	// button stays marked as default for when it is attached again.
	if (Window() != nullptr && Window()->DefaultButton() == this) {
		Window()->SetDefaultButton(nullptr);
		// SetDefaultButton has just cleared the flag through _SetDefaultFlag, so it can only be
		// set again after that call.
		fIsDefault = true;
	}
	BControl::DetachedFromWindow();
}

void BButton::Draw(BRect)
{
	rgb_color panel = PanelColor();
	BRect bounds = Bounds();
	SetHighColor(panel);
	FillRect(bounds);

	BRect face = bounds.InsetByCopy(2, 2);
	rgb_color faceColor = tint_color(panel, B_LIGHTEN_1_TINT);
	if (!IsEnabled())
		faceColor = panel;
	else if (IsPressedInside())
		faceColor = tint_color(panel, B_DARKEN_2_TINT);
	SetHighColor(faceColor);
	FillRect(face);

	rgb_color border =
		IsEnabled() ? ui_color(B_CONTROL_BORDER_COLOR) : tint_color(panel, B_DARKEN_2_TINT);
	SetHighColor(border);
	StrokeRect(bounds.InsetByCopy(1, 1));
	if (fIsDefault) {
		// The default button wears a second, dark ring.
		SetHighColor(IsEnabled() ? ui_color(B_NAVIGATION_PULSE_COLOR) : border);
		StrokeRect(bounds);
		StrokeRect(bounds.InsetByCopy(1, 1));
	}

	font_height height;
	GetFontHeight(&height);
	float labelWidth = StringWidth(Label());
	// Whole pixels, rounded towards the left: bounds 80 pixels wide and a label of 41 give 19.5,
	// so the label starts at 19.
	float left = std::floor(bounds.left + (bounds.Width() + 1 - labelWidth) / 2);
	float baseline = std::floor(bounds.top + (bounds.Height() + 1 - LineHeight()) / 2) + Ascent();
	SetHighColor(TextColor());
	SetLowColor(faceColor);
	DrawString(Label(), BPoint(left, baseline));
	DrawFocusMark(left, left + labelWidth, baseline);
}

void BButton::Clicked()
{
	Invoke();
}

bool BButton::IsClickKey(char key) const
{
	return key == B_ENTER || BControl::IsClickKey(key);
}

void BButton::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = std::max(kMinimumWidth, std::ceil(StringWidth(Label()) + 2 * kLabelPadding));
	if (height != nullptr)
		*height = LineHeight() + 2 * kVerticalPadding;
}

// Clearing acts only when this button is the window's default, so it cannot take the place from
// another one.
void BButton::MakeDefault(bool flag)
{
	BWindow* window = Window();
	if (window == nullptr) {
		fIsDefault = flag;
		return;
	}
	if (flag)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const
{
	return fIsDefault;
}

void BButton::_SetDefaultFlag(bool flag)
{
	if (flag == fIsDefault)
		return;
	fIsDefault = flag;
	Invalidate();
}

// #pragma mark - BWindow's default button

void BWindow::SetDefaultButton(BButton* button)
{
	BButton* old = static_cast<BButton*>(fDefaultButton);
	if (old == button)
		return;
	// Either side may be null: no old default, or none from now on. A button that already carries
	// the flag is not redrawn.
	fDefaultButton = button;
	if (old != nullptr)
		old->_SetDefaultFlag(false);
	if (button != nullptr)
		button->_SetDefaultFlag(true);
}

BButton* BWindow::DefaultButton() const
{
	return static_cast<BButton*>(fDefaultButton);
}
