#pragma once

#include "View.h"

// The view attached to the ticker's offscreen bitmap. Only the animation
// thread draws into it, with the bitmap locked.
class OffView : public BView {
public:
	explicit OffView(BRect frame);
	~OffView() override;

	void AttachedToWindow() override;
};
