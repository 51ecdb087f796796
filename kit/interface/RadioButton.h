#pragma once

#include "Control.h"

// One choice of several. The radio buttons that share a parent view form one
// group: switching one on switches the others of the group off. A click or
// the space bar switches the button on and invokes, even when it was on.
class BRadioButton : public BControl {
public:
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BRadioButton() override;

	void Draw(BRect updateRect) override;
	void GetPreferredSize(float* width, float* height) override;
	// Switching on switches the siblings off.
	void SetValue(int32 value) override;

protected:
	// Switches the button on and invokes.
	void Clicked() override;
};
