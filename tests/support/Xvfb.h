#pragma once

// A private X server for a test: Xvfb on a display it picks itself
// (-displayfd), optionally with openbox as window manager, and helpers to drive
// it with xdotool, inspect it with xprop/xwininfo/wmctrl and photograph it.
//
//     XvfbServer x;
//     ASSERT_TRUE(x.Start(XvfbServer::kWithWindowManager)) << x.Error();
//     x.Export();                         // DISPLAY for this process
//     x.Run("xdotool mousemove 10 10 click 1");
//     std::string props = x.Output("xprop -name Newsvane");
//
// Only the processes the object started are ended, by their pid. The child
// processes get HOME and XDG_CONFIG_HOME in a temporary directory of their own,
// so openbox reads no user configuration.

#include <string>
#include <sys/types.h>
#include <vector>

#include "TempDir.h"

// Where a window is on the screen and its size, as xwininfo tells; all -1 when
// it does not know the window.
struct WindowGeometry {
	int x = -1, y = -1, width = -1, height = -1;
};

class XvfbServer {
public:
	enum Options {
		kBare = 0,
		kWithWindowManager = 1,
	};

	XvfbServer();
	~XvfbServer();

	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	// Starts the server (1280x800, 24 bits) and waits until it answers and,
	// with the window manager, until openbox has taken over.
	bool Start(int options = kBare, int width = 1280, int height = 800);
	void Stop();
	const std::string& Error() const { return fError; }

	// ":12" and the like.
	const std::string& Display() const { return fDisplay; }
	// Sets DISPLAY in this process's environment, and NEWSVANE_DISPLAY=x11.
	void Export() const;

	// Runs a shell command with DISPLAY set; returns its exit status (-1 when it
	// could not run).
	int Run(const std::string& command) const;
	// Its standard output (empty when it failed).
	std::string Output(const std::string& command, int* status = nullptr) const;
	// Polls the command until its output contains needle or the timeout (ms)
	// runs out; returns the last output.
	bool WaitForOutput(const std::string& command, const std::string& needle, int timeoutMs = 10000,
		std::string* last = nullptr) const;
	// xdotool with these arguments.
	int Xdotool(const std::string& arguments) const;
	// Asks the window manager to close the window titled exactly title, as its
	// close button does (wmctrl -c). A window that was mapped a moment ago may
	// not be managed yet, so this retries until the window manager knows it or
	// the timeout (ms) runs out; false when it never did.
	bool CloseWindow(const std::string& title, int timeoutMs = 10000) const;
	// A PNG of the whole screen (imagemagick's import).
	bool Screenshot(const std::string& path) const;

	// The ids of the mapped windows titled exactly title (xdotool search), in
	// the order xdotool lists them.
	std::vector<std::string> VisibleWindows(const std::string& title) const;
	WindowGeometry Geometry(const std::string& window) const;
	// The colour of one screen pixel as "#RRGGBB" (imagemagick's import), or
	// what import said when it gave no colour.
	std::string ScreenPixel(int x, int y) const;

private:
	pid_t _Spawn(const char* const* argv, int keepFd);
	std::string _Environment() const;

	TempDir fHome;
	pid_t fServer;
	pid_t fWindowManager;
	std::string fDisplay;
	std::string fError;
};
