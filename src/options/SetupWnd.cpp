// FIXME: filled in once the interface kit headers are in the tree.
#if __has_include("Window.h")
#include "SetupWnd.h"

SetupWnd::SetupWnd(BRect frame, NewsvaneSettings* settings)
	:
	BWindow(frame, "Options", B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, 0),
	setupView(NULL),
	settings(settings)
{
}

SetupWnd::~SetupWnd()
{
}

bool
SetupWnd::QuitRequested()
{
	return true;
}

void
SetupWnd::Init()
{
}
#endif
