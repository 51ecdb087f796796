// The window of an open menu. The menu's view is its only child; the window
// holds the pointer, so the menu sees every click. The menu reports its end
// through Finish, on this window's thread: a synchronous Go, waiting on the
// result, then closes the window itself; an asynchronous one lets the window
// tear itself down, delivering the chosen item's message on the way.

#include "MenuWindow.h"

#include "Menu.h"
#include "MenuItem.h"
#include "Message.h"
#include "WindowPrivate.h"

namespace BPrivate {

namespace {

enum {
	kMsgTearDown = '_MTD',
};

}  // namespace

MenuWindow::MenuWindow(BMenu* menu, BRect frame, bool asynchronous)
	: BWindow(frame, menu->Name(), B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_AVOID_FOCUS | kPopUpWindowFlag),
	  fMenu(menu), fAsynchronous(asynchronous), fResult(std::make_shared<MenuResult>())
{
	menu->fMenuWindow = this;
}

MenuWindow::~MenuWindow()
{
	if (fMenu != nullptr && fMenu->Window() == this)
		RemoveChild(fMenu);
	if (fMenu != nullptr)
		fMenu->fMenuWindow = nullptr;
}

bool MenuWindow::QuitRequested()
{
	// Closing the menu's window from outside counts as dismissing it.
	Finish(nullptr);
	return false;
}

void MenuWindow::Finish(BMenuItem* item)
{
	{
		std::lock_guard<std::mutex> guard(fResult->lock);
		if (fResult->finished)
			return;
		fResult->finished = true;
		fResult->item = item;
	}
	fResult->done.notify_all();
	if (fAsynchronous)
		PostMessage(kMsgTearDown);
}

void MenuWindow::MessageReceived(BMessage* message)
{
	if (message->what != kMsgTearDown) {
		BWindow::MessageReceived(message);
		return;
	}
	BMenu* menu = fMenu;
	BMenuItem* item = fResult->item;
	RemoveChild(menu);
	menu->fMenuWindow = nullptr;
	fMenu = nullptr;
	if (item != nullptr)
		item->Invoke();
	Quit();
}

void MenuWindow::Close()
{
	if (!Lock())
		return;
	if (fMenu != nullptr) {
		RemoveChild(fMenu);
		fMenu->fMenuWindow = nullptr;
		fMenu = nullptr;
	}
	Quit();
}

}  // namespace BPrivate
