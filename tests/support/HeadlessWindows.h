#pragma once

// Waiting for windows of the headless display to go, for tests that run an
// application (be_app) without an X server.

#include "OS.h"

class BWindow;

// True while window is in be_app's list of windows.
bool IsApplicationWindow(BWindow* window);

// Waits until window is off the headless display and out of be_app's list, the
// last thing a window does before it is deleted.
bool WaitUntilGone(BWindow* window, bigtime_t timeout = 10000000);
