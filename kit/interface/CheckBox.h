#pragma once

#include "Control.h"

// A box with a label that the user switches on and off. A click (press and
// release inside the control) or the space bar while it has the focus flips
// the value and invokes.
class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	void Draw(BRect updateRect) override;
	void GetPreferredSize(float* width, float* height) override;
	void SetValue(int32 value) override;

protected:
	// Flips the value and invokes.
	void Clicked() override;
};
