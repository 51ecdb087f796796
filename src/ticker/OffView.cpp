/*
 * Blackens the offscreen view's low and view colours when it joins a window, and detaches the view
 * as it is destroyed.
 */
#include "ticker/OffView.h"

#include <iostream>

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

}  // namespace

OffView::OffView(BRect frame) : BView(frame, "", 0, B_WILL_DRAW) {}

OffView::~OffView()
{
	RemoveSelf();
	std::cout << "OffView: deleted\n";
}

void OffView::AttachedToWindow()
{
	std::cout << "attach\n";
	SetLowColor(kBlack);
	SetViewColor(kBlack);
	BView::AttachedToWindow();
}
