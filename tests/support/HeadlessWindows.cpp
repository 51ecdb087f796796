/*
 * Looks windows up by comparing pointers, without following them, so a window that is already
 * deleted can be asked about. WaitUntilGone polls both window lists every millisecond until
 * neither holds it.
 */
#include "HeadlessWindows.h"

#include <algorithm>
#include <vector>

#include "Application.h"
#include "HeadlessDisplay.h"
#include "Window.h"

bool IsApplicationWindow(BWindow* window)
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (be_app->WindowAt(i) == window)
			return true;
	}
	return false;
}

bool WaitUntilGone(BWindow* window, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (system_time() < deadline) {
		std::vector<BWindow*> windows = BHeadlessDisplay::Windows();
		if (std::find(windows.begin(), windows.end(), window) == windows.end()
			&& !IsApplicationWindow(window))
			return true;
		snooze(1000);
	}
	return false;
}
