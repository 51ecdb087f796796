#pragma once

#include "Window.h"

class NewsvaneSettings;
class SetupView;

// The Options window: a small floating window with one SetupView that edits
// the shared settings record. The application creates it, calls Init from its
// own thread before Show, and gets 'SWqt' after a successful "Apply". The
// window deletes itself when it quits, like every window.
class SetupWnd : public BWindow {
public:
	// settings is the application's record; not owned, outlives the window.
	SetupWnd(BRect frame, NewsvaneSettings* settings);
	~SetupWnd() override;

	bool QuitRequested() override;

	// Fills the controls from the settings; call before Show.
	void Init();

	SetupView* setupView;
	NewsvaneSettings* settings;
};
