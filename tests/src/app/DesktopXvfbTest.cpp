// The program as a desktop citizen on a real X server (ProgramXvfbFixture.h):
// a frame saved with another monitor layout, the quit signals of a session's
// end, a second start, and an install the user cannot write.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "OS.h"

#include "ProgramXvfbFixture.h"

namespace {

class DesktopXvfbTest : public ProgramXvfbFixture {
protected:
	// Stores the frame the next start opens at.
	void StoreFrame(BRect frame)
	{
		std::unique_ptr<NewsvaneSettings> settings(ReadSettingsFile(BPath(SettingsPath().c_str()),
			BPath(appDir.Path().c_str()), "2001-03-10"));
		ASSERT_TRUE(settings != nullptr);
		settings->WindowRect = frame;
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), settings.get()));
	}

	// Starts the program, returns where its ticker opened, and closes it.
	WindowGeometry OpenedAt(const std::string& log)
	{
		StartProgram(log);
		std::string window = WaitForTicker();
		EXPECT_FALSE(window.empty()) << Output(log);
		WindowGeometry geometry = GeometryOf(window);
		EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
		EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
		return geometry;
	}

	std::string ActiveWindow()
	{
		std::string line = X("xprop -root -notype _NET_ACTIVE_WINDOW");
		size_t hash = line.find("# ");
		return hash == std::string::npos
				   ? ""
				   : line.substr(hash + 2, line.find_first_of(",\n", hash) - hash - 2);
	}
};

bool SameWindow(const std::string& hex, const std::string& decimal)
{
	return !hex.empty() && !decimal.empty()
		   && std::stoul(hex, nullptr, 16) == std::stoul(decimal, nullptr, 10);
}

}  // namespace

// A frame saved with two monitors side by side opened across both of them:
// it now opens wholly on the one it overlaps most, at its size.
TEST_F(DesktopXvfbTest, AStoredFrameOpensWhollyOnOneMonitor)
{
	if (!MissingTool({"xrandr"}).empty())
		GTEST_SKIP() << "xrandr missing";
	// The 1280 x 800 screen shown on two monitors of 640 x 800.
	ASSERT_EQ(xserver.Run("xrandr --setmonitor left 640/170x800/210+0+0 screen >/dev/null"), 0);
	ASSERT_EQ(xserver.Run("xrandr --setmonitor right 640/170x800/210+640+0 none >/dev/null"), 0);

	struct Case {
		const char* what;
		BRect stored;
		int x, y;
	} cases[] = {
		{"across both, mostly on the right", BRect(500, 150, 889, 299), 640, 150},
		{"across both, mostly on the left", BRect(400, 150, 789, 299), 250, 150},
		{"below and right of the screen", BRect(3000, 2000, 3389, 2149), 890, 650},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		StoreFrame(c.stored);
		WindowGeometry geometry = OpenedAt(home.File(std::string(c.what) + ".log"));
		EXPECT_EQ(geometry.x, c.x);
		EXPECT_EQ(geometry.y, c.y);
		EXPECT_EQ(geometry.width, 390) << "moved, not resized";
		EXPECT_EQ(geometry.height, 150);
	}
}

// Ended by the session (SIGTERM) the program lost the frame it was moved to.
TEST_F(DesktopXvfbTest, ASignalDuringARunSavesTheSettings)
{
	for (int signal : {SIGTERM, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		const std::string log = home.File(std::string("signal-") + std::to_string(signal) + ".log");
		StartProgram(log);
		std::string window = WaitForTicker();
		ASSERT_FALSE(window.empty()) << Output(log);
		X("xdotool windowmove " + window + " 333 222");
		WindowGeometry moved;
		for (int i = 0; i < 100 && moved.x != 333; i++) {
			snooze(50000);
			moved = GeometryOf(window);
		}
		ASSERT_EQ(moved.x, 333);

		ASSERT_EQ(kill(program->Pid(), signal), 0);
		EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
		EXPECT_NE(Output(log).find("app: quit requested\n"), std::string::npos) << Output(log);
		BRect stored = StoredFrame();
		EXPECT_EQ(stored.left, moved.x);
		EXPECT_EQ(stored.top, moved.y);
	}
}

// A second start ran beside the first on the same services directory.
TEST_F(DesktopXvfbTest, ASecondStartRaisesTheFirstAndEnds)
{
	const std::string log = home.File("first.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	std::unique_ptr<ChildProcess> first = std::move(program);
	// Another window takes the focus from it.
	X("xdotool windowminimize --sync " + window);
	ASSERT_FALSE(SameWindow(ActiveWindow(), window));

	const std::string secondLog = home.File("second.log");
	StartProgram(secondLog);
	EXPECT_GE(program->Wait(20 * kSecond), 0) << Output(secondLog);
	EXPECT_NE(Output(secondLog).find("Newsvane is already running with the services directory "
									 + appDir.File("Services") + "\n"),
		std::string::npos)
		<< Output(secondLog);
	EXPECT_EQ(Output(secondLog).find("First start"), std::string::npos) << "it started nothing";

	bool raised = false;
	for (int i = 0; i < 200 && !raised; i++) {
		raised = SameWindow(ActiveWindow(), window) && !xserver.VisibleWindows("Newsvane").empty();
		if (!raised)
			snooze(50000);
	}
	EXPECT_TRUE(raised) << "active " << ActiveWindow() << ", ticker " << window;
	EXPECT_TRUE(first->Running());

	program = std::move(first);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}
