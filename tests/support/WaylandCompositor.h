#pragma once

// A private Wayland compositor for a test: headless sway (the layer shell,
// screenshots with grim, keys with wtype, a virtual pointer) or headless
// weston (the xdg-shell path, screenshots through its screenshooter).
//
//     WaylandCompositor compositor;
//     ASSERT_TRUE(compositor.Start(WaylandCompositor::kSway)) << compositor.Error();
//     compositor.GiveToUser(home.Path());       // the program runs as the user
//     ChildProcess program(compositor.AsUser({app}), compositor.Environment(), log);
//     WaylandPixels shot;
//     compositor.Capture(&shot);
//
// sway refuses to run as root, so when the test runs as root the compositor
// and the programs it is to show run as an unprivileged user that this finds
// or makes ("newsvane-test"), through setpriv, with an XDG_RUNTIME_DIR of
// their own. weston runs as whoever runs the test. The tools the test runs
// itself (grim, wtype, the virtual pointer) connect as root, which the
// socket's owner does not keep out. Only the processes the object started
// are ended, by their pid.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

// An output's pixels, from a screenshot: rows of red, green, blue.
struct WaylandPixels {
	int width = 0;
	int height = 0;
	std::vector<unsigned char> rgb;

	void At(int x, int y, int* r, int* g, int* b) const;
	// The pixels in the rectangle (inclusive) that are not black.
	int CountLit(int left, int top, int right, int bottom) const;
};

class WaylandCompositor {
public:
	enum Kind {
		kSway,
		kWeston,
	};

	struct Options {
		int width = 1280;
		int height = 800;
		// The output's scale as sway takes it ("1", "2", "1.5").
		std::string scale = "1";
		// sway's outputs, each of the size and scale above, side by side
		// from the left.
		int outputs = 1;
		// Each output's own scale, from the left, where they differ (as
		// many as outputs); empty: scale for each.
		std::vector<std::string> scales;
	};

	WaylandCompositor();
	~WaylandCompositor();

	WaylandCompositor(const WaylandCompositor&) = delete;
	WaylandCompositor& operator=(const WaylandCompositor&) = delete;

	// Starts the compositor and waits until its socket answers.
	bool Start(Kind kind, const Options& options);
	bool Start(Kind kind) { return Start(kind, Options()); }
	void Stop();
	const std::string& Error() const { return fError; }
	// What the compositor wrote on its standard output and error.
	std::string Log() const;
	// Why this machine cannot run the kind at all (a tool missing); empty
	// when it can.
	static std::string Missing(Kind kind);

	const std::string& RuntimeDirectory() const { return fRuntime; }
	const std::string& Socket() const { return fSocket; }
	// The size of all outputs together in the compositor's units.
	int LogicalWidth() const;
	int LogicalHeight() const;
	// Where output index begins, and its width, in the compositor's units.
	int OutputLeft(int index) const;
	int OutputWidth(int index) const;

	// Hands the path and everything below it to the compositor's user.
	void GiveToUser(const std::string& path) const;
	// The command run as the compositor's user.
	std::vector<std::string> AsUser(const std::vector<std::string>& command) const;
	// What a client of the compositor needs in its environment.
	std::map<std::string, std::string> Environment() const;

	// Runs a shell command against the compositor (as the test's user);
	// its exit status.
	int Run(const std::string& command) const;
	std::string Output(const std::string& command) const;
	// A picture of the output: a PNG at path, and its pixels.
	bool Screenshot(const std::string& path) const;
	bool Capture(WaylandPixels* pixels) const;
	// sway's IPC (swaymsg with these arguments), as the compositor's user.
	std::string Swaymsg(const std::string& arguments) const;
	// The content area of sway's window titled exactly title, in the
	// compositor's units; false when it shows none.
	bool WindowFrame(const std::string& title, int* x, int* y, int* width, int* height) const;
	// Whether sway's window titled exactly title has the focus.
	bool WindowFocused(const std::string& title) const;

private:
	bool _FindUser();
	bool _WaitForSocket();
	std::string _ShellEnvironment() const;
	std::string _OutputScale(int index) const;

	Kind fKind = kSway;
	Options fOptions;
	TempDir fDirectory;
	std::string fRuntime;
	std::string fSocket;
	std::string fError;
	uid_t fUid = 0;
	gid_t fGid = 0;
	bool fAsOtherUser = false;
	std::unique_ptr<ChildProcess> fCompositor;
};
