#pragma once

#include "Control.h"

// A push button. A click (press and release inside), or the space bar or
// Enter while it has the focus, invokes it. The window's default button also
// answers Enter wherever the focus is, and shows that with a heavier frame.
class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	void GetPreferredSize(float* width, float* height) override;

	// Makes the button its window's default button (or stops it being one).
	virtual void MakeDefault(bool flag);
	bool IsDefault() const;

protected:
	void Clicked() override;
	// Enter too.
	bool IsClickKey(char key) const override;

private:
	friend class BWindow;
	// The flag alone, for BWindow::SetDefaultButton.
	void _SetDefaultFlag(bool flag);

	bool fIsDefault;
};
