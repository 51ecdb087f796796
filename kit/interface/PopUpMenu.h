#pragma once

#include "Menu.h"

// A menu opened at a point of the screen by Go.
//
// Go shows the menu in a borderless pop-up window of its own (under X11 an
// override-redirect window holding the pointer) and, unless asynchronous,
// waits until it closes: a click on an item chooses it, a click outside the
// menu or Escape dismisses it, and the up/down keys with Enter work too. The
// click that opened the menu leaves it open. Go returns the chosen item, or
// nullptr; with deliversMessage the item's message is also posted to its target.
// Asynchronous: Go returns nullptr at once and the menu delivers the chosen
// item's message itself; the menu stays its maker's to delete.
class BPopUpMenu : public BMenu {
public:
	explicit BPopUpMenu(const char* title, bool radioMode = true, bool labelFromMarked = true,
		menu_layout layout = B_ITEMS_IN_COLUMN);
	~BPopUpMenu() override;

	BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
		bool asynchronous = false);
	BMenuItem* Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, BRect clickToOpen,
		bool asynchronous = false);
};
