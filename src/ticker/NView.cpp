/*
 * Shows the ticker's bitmap and turns pointer events into state and messages for its NWindow.
 * Moves update mousePoint and mouseInside and feed the tooltip; a press hides the tooltip, then
 * opens the menu or posts kMsgSelect. The bitmap is shared with the animation thread, so drawing
 * from it needs its lock.
 */
#include "ticker/NView.h"

#include <iostream>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Message.h"
#include "MenuItem.h"
#include "PopUpMenu.h"

#include "common/AppMessages.h"
#include "ticker/HeadlineTip.h"
#include "ticker/NWindow.h"

namespace {

const rgb_color kBlack = {0, 0, 0, 255};

}  // namespace

NView::NView(BRect frame, BBitmap* bitmap)
	: BView(frame, "", 0, B_WILL_DRAW), bitmap(bitmap), popUpMenu(nullptr)
{
}

NView::~NView()
{
	// After NWindow::_DeleteViews has removed the view there is no parent left, and this does
	// nothing.
	RemoveSelf();
	delete popUpMenu;
	std::cout << "Nview deleted\n";
}

void NView::AttachedToWindow()
{
	BMenuItem* item = new BMenuItem("Settings...", new BMessage(kMsgOpenOptions), 0, 0);
	SetViewColor(kBlack);
	SetLowColor(kBlack);
	// A view that is attached again would otherwise leak its earlier menu.
	delete popUpMenu;
	popUpMenu = new BPopUpMenu("Options", true, true, B_ITEMS_IN_COLUMN);
	popUpMenu->AddItem(item);
	BView::AttachedToWindow();
}

void NView::Draw(BRect updateRect)
{
	// The animation thread draws into the bitmap under its lock meanwhile.
	if (bitmap != nullptr && bitmap->Lock()) {
		// Source and destination are the same rectangle, so the pixels are copied unscaled and
		// only where the window needs them.
		DrawBitmap(bitmap, updateRect, updateRect);
		bitmap->Unlock();
	}
}

void NView::MouseDown(BPoint where)
{
	// Stays 0 when the message carries no "buttons", and the press then counts as a primary one.
	int32 buttons = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("buttons", &buttons);

	NWindow* window = dynamic_cast<NWindow*>(Window());
	if (window != nullptr)
		window->headlineTip->ButtonPressed();
	if ((buttons & B_SECONDARY_MOUSE_BUTTON) != 0) {
		// Go waits for the choice and, with its second argument false, does not send the item's
		// message; that is done below. It returns null when the menu is dismissed.
		BMenuItem* chosen = popUpMenu != nullptr
								? popUpMenu->Go(ConvertToScreen(where), false, false, false)
								: nullptr;
		if (chosen != nullptr && chosen->Message() != nullptr) {
			BLooper* target = window != nullptr ? window->Target() : be_app;
			if (target != nullptr)
				target->PostMessage(chosen->Message());
		}
		return;
	}

	if (window == nullptr)
		return;
	// A missing count is taken as a single click, which TakesClick accepts.
	int32 clicks = 1;
	if (Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("clicks", &clicks);
	if (window->mouseInside) {
		if (window->TakesClick(clicks))
			window->PostMessage(kMsgSelect);
	} else
		std::cout << "outside\n";
	BView::MouseDown(where);
}

void NView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	NWindow* window = dynamic_cast<NWindow*>(Window());
	if (window == nullptr) {
		std::cerr << "NView::MouseMoved could not get parent win\n";
		return;
	}
	if (transit == B_INSIDE_VIEW) {
		window->mousePoint = where;
		window->mouseInside = true;
		// The tooltip is placed on the screen and needs screen coordinates, while mousePoint stays
		// in the view's own.
		window->headlineTip->PointerMoved(ConvertToScreen(where), system_time());
		return;
	}
	window->mouseInside = false;
	window->headlineTip->PointerLeft();
	BView::MouseMoved(where, transit, dragMessage);
}
