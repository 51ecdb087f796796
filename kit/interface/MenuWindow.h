#pragma once

// The window an open menu is shown in, and how the menu reports its end.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Window.h"

class BMenu;
class BMenuItem;

namespace BPrivate {

struct MenuResult {
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	BMenuItem* item = nullptr;
};

class MenuWindow : public BWindow {
public:
	// asynchronous: the window tears itself down when the menu finishes,
	// delivering the chosen item's message.
	MenuWindow(BMenu* menu, BRect frame, bool asynchronous);
	~MenuWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// The menu's thread reports the end here.
	void Finish(BMenuItem* item);
	std::shared_ptr<MenuResult> Result() const { return fResult; }

	// From the thread that opened the menu: detaches it and quits the window.
	void Close();

private:
	BMenu* fMenu;
	bool fAsynchronous;
	std::shared_ptr<MenuResult> fResult;
};

}  // namespace BPrivate
