/*
 * Opens the menu in a window of its own beside a screen point and, in the synchronous case, blocks
 * the calling thread until the menu's window reports the end through the shared result.
 */
#include "PopUpMenu.h"

#include <algorithm>

#include "MenuItem.h"
#include "MenuWindow.h"
#include "Screen.h"

BPopUpMenu::BPopUpMenu(const char* title, bool radioMode, bool labelFromMarked, menu_layout layout)
	: BMenu(title, layout)
{
	SetRadioMode(radioMode);
	SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu() {}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway,
	bool asynchronous)
{
	return Go(screenWhere, deliversMessage, openAnyway, BRect(), asynchronous);
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool /*openAnyway*/,
	BRect /*clickToOpen*/, bool asynchronous)
{
	// A menu that is already open, or attached to some window, can't be opened a second time.
	if (fMenuWindow != nullptr || Window() != nullptr)
		return nullptr;

	float width, height;
	GetPreferredSize(&width, &height);
	// Just below and right of the pointer, kept on the screen.
	BRect screen = BScreen().Frame();
	float left = screenWhere.x + 1, top = screenWhere.y + 1;
	if (screen.IsValid()) {
		// Flips to the pointer's other side: with right edge 1919, width 200 and x 1800, left 1801
		// would reach 2001, so it becomes 1599.
		if (left + width > screen.right)
			left = std::max(screen.left, screenWhere.x - width - 1);
		if (top + height > screen.bottom)
			top = std::max(screen.top, screenWhere.y - height - 1);
	}
	BRect frame(left, top, left + width, top + height);

	auto* window = new BPrivate::MenuWindow(this, frame, asynchronous);
	window->Lock();
	MoveTo(0, 0);
	window->AddChild(this);
	window->Unlock();
	window->Show();
	if (asynchronous)
		return nullptr;

	std::shared_ptr<BPrivate::MenuResult> result = window->Result();
	{
		std::unique_lock<std::mutex> guard(result->lock);
		// Testing finished also covers a menu that ended before the wait began.
		result->done.wait(guard, [&] { return result->finished; });
	}
	BMenuItem* item = result->item;
	// Closing first detaches the menu before its message is posted.
	window->Close();
	if (item != nullptr && deliversMessage)
		item->Invoke();
	return item;
}
