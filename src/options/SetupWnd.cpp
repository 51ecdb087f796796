#include "options/SetupWnd.h"

#include <iostream>

#include "AppDefs.h"
#include "Application.h"

#include "options/SetupView.h"

SetupWnd::SetupWnd(BRect frame, NewsvaneSettings* settings)
	: BWindow(frame, "Options", B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, 0),
	  setupView(nullptr), settings(settings)
{
	setupView = new SetupView(Bounds(), settings);
	Lock();
	AddChild(setupView);
	Unlock();
}

SetupWnd::~SetupWnd()
{
	if (setupView != nullptr) {
		setupView->RemoveSelf();
		delete setupView;
	}
	std::cout << "SetupWnd::deleted\n";
}

// Closing the window, by "Cancel", after "Apply" or by the close box, ends
// the application when nothing else is left open.
bool SetupWnd::QuitRequested()
{
	if (be_app != nullptr && be_app->CountWindows() == 1)
		be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void SetupWnd::Init()
{
	Lock();
	setupView->Init();
	Unlock();
}
