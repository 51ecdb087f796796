#pragma once

#include "View.h"

// A frame around one target view. The scroll view takes the target's place:
// its frame is the target's frame grown by the border, and the target moves
// inside it. B_FANCY_BORDER draws a sunken two-pixel edge, B_PLAIN_BORDER one
// line, B_NO_BORDER nothing; the border shows when the target has the focus.
//
// FIXME: this kit has no scroll bars yet; horizontal and vertical are
// accepted for the shape of the call and must be false.
class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	void Draw(BRect updateRect) override;
	void MessageReceived(BMessage* message) override;

	BView* Target() const;
	border_style Border() const;
	float BorderWidth() const;

private:
	BView* fTarget;
	border_style fBorder;
	// A wheel the target passes back up goes on to the parent.
	bool fForwardingWheel;
};
