#pragma once

#include "View.h"

class BBitmap;
class BMessage;
class BPopUpMenu;

// The ticker window's only child: shows the offscreen bitmap, tells the window
// where the pointer is (for the hover highlight), turns a primary click into a
// selection request to the window and a secondary click into the "Options"
// menu. Every hook runs in the window thread with the window locked.
class NView : public BView {
public:
	// bitmap is the window's; not owned.
	NView(BRect frame, BBitmap* bitmap);
	~NView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

	BBitmap* bitmap;
	// Owned; made when the view is attached.
	BPopUpMenu* popUpMenu;
};
