// The program itself on a real X server (ProgramXvfbFixture.h): its ticker,
// pointer, links, menu, frame, first start and install.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "File.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"

#include "ProgramXvfbFixture.h"

namespace {

class NewsvaneXvfbTest : public ProgramXvfbFixture {};

}  // namespace

TEST_F(NewsvaneXvfbTest, TickerRunsHighlightsOpensLinksAndKeepsItsFrame)
{
	const std::string log = home.File("first.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);

	// At the stored frame, with a border and no title bar.
	WindowGeometry geometry = GeometryOf(window);
	EXPECT_EQ(geometry.x, 200);
	EXPECT_EQ(geometry.y, 150);
	EXPECT_EQ(geometry.width, 390);
	EXPECT_EQ(geometry.height, 150);
	std::string extents = X("xprop -id " + window + " _NET_FRAME_EXTENTS");
	EXPECT_NE(extents.find("= 1, 1, 1, 1"), std::string::npos) << extents;

	// Let the headlines fill the window, and keep a picture of it.
	snooze(4 * kSecond);
	std::string artifacts = ArtifactsDirectory();
	X("import -window root " + artifacts + "/ticker.png");
	X("import -window " + window + " " + artifacts + "/ticker-scale1.png");
	Screenshot shot = Capture(window);
	ASSERT_GT(shot.width, 0);
	int lit = 0;
	for (int y = 0; y < shot.height; y++) {
		for (int x = 0; x < shot.width; x++) {
			int r, g, b;
			shot.At(x, y, &r, &g, &b);
			lit += (r | g | b) != 0;
		}
	}
	EXPECT_GT(lit, 500) << "the ticker shows no headlines";

	// The pointer over the headlines: the one passing under it turns
	// (255, 120, 120) and a click opens its link.
	int pointerX = 150, pointerY = 100;
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX + 3) + " "
		+ std::to_string(pointerY));
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX) + " "
		+ std::to_string(pointerY));
	bool highlighted = false;
	for (int attempt = 0; attempt < 60 && !highlighted; attempt++) {
		shot = Capture(window);
		for (int y = std::max(0, pointerY - 30); y < std::min(shot.height, pointerY + 30); y++) {
			for (int x = 0; x < shot.width && !highlighted; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				highlighted = IsHover(r, g, b);
			}
		}
		if (!highlighted)
			snooze(100000);
	}
	ASSERT_TRUE(highlighted) << "no headline was highlighted under the pointer";
	X("xdotool click 1");
	std::vector<std::string> arguments =
		StandInBrowserArguments(home, 20 * kSecond).value_or(std::vector<std::string>());
	ASSERT_EQ(arguments.size(), 1u) << Output(log);
	EXPECT_EQ(links.count(arguments[0]), 1u) << arguments[0];

	// A right click opens the menu (a pop-up window titled like it); its
	// "Settings..." entry reaches the application, which opens an Options
	// window.
	X("xdotool click 3");
	WindowGeometry menu =
		WaitForWindow("Options", [](const WindowGeometry& g) { return g.height < 60; });
	ASSERT_GT(menu.width, 0) << "no menu";
	X("xdotool mousemove " + std::to_string(menu.x + menu.width / 2) + " "
		+ std::to_string(menu.y + menu.height / 2) + " click 1");
	WindowGeometry options =
		WaitForWindow("Options", [](const WindowGeometry& g) { return g.height > 100; });
	EXPECT_GT(options.width, 0) << "no Options window";

	// Moved, then closed: the frame is saved and the next start opens there.
	X("xdotool windowmove " + window + " 300 260");
	snooze(500000);
	WindowGeometry moved = GeometryOf(window);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
	EXPECT_NE(Output(log).find("option message\n"), std::string::npos) << Output(log);
	// The fetch at start-up ran the converter and the headlines were reloaded.
	EXPECT_GE(newsServer.RequestCount(), 1u);
	EXPECT_NE(Output(log).find("NewsvaneAPp::headlines changed\n"), std::string::npos)
		<< Output(log);
	EXPECT_EQ(Output(log).find("could not load messages"), std::string::npos) << Output(log);
	EXPECT_NE(Output(log).find("app deleted\n"), std::string::npos) << Output(log);
	BRect stored = StoredFrame();
	EXPECT_EQ(stored.left, moved.x);
	EXPECT_EQ(stored.top, moved.y);
	EXPECT_EQ(stored.Width() + 1, 390);
	EXPECT_EQ(stored.Height() + 1, 150);

	const std::string secondLog = home.File("second.log");
	StartProgram(secondLog);
	window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(secondLog);
	WindowGeometry reopened = GeometryOf(window);
	EXPECT_EQ(reopened.x, moved.x);
	EXPECT_EQ(reopened.y, moved.y);
	EXPECT_EQ(reopened.width, 390);
	EXPECT_EQ(reopened.height, 150);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(secondLog);
}

TEST_F(NewsvaneXvfbTest, FirstStartOpensTheOptionsAndFetchesOnlyAfterApply)
{
	RemoveTree(SettingsPath());
	const std::string log = home.File("first-start.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	// The first-start frame (10, 10, 400, 160).
	WindowGeometry ticker = GeometryOf(window);
	EXPECT_EQ(ticker.x, 10);
	EXPECT_EQ(ticker.y, 10);
	EXPECT_EQ(ticker.width, 391);
	EXPECT_EQ(ticker.height, 151);

	// The Options window (40, 40, 270, 470) is open, and nothing is fetched
	// while it waits.
	std::string options;
	WindowGeometry geometry = WaitForWindow(
		"Options", [](const WindowGeometry& g) { return g.height > 100; }, &options);
	ASSERT_FALSE(options.empty()) << Output(log);
	EXPECT_EQ(geometry.width, 231);
	EXPECT_EQ(geometry.height, 431);
	snooze(2 * kSecond);
	EXPECT_EQ(newsServer.RequestCount(), 0u);

	// "Apply" (the default button) requests the first fetch.
	X("xdotool windowactivate --sync " + options + " mousemove --window " + options
		+ " 20 20 key Return");
	EXPECT_TRUE(newsServer.WaitForRequests(1, 20000)) << Output(log);

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
	std::string output = Output(log);
	EXPECT_NE(output.find("First time starting Newsvane\n"), std::string::npos) << output;
	EXPECT_NE(output.find("First start 1\n"), std::string::npos) << output;
	EXPECT_NE(output.find("Setup quit\n"), std::string::npos) << output;
	// The settings file was made at quit, with the ticker's frame.
	EXPECT_EQ(StoredFrame(), BRect(10, 10, 400, 160));
}

TEST_F(NewsvaneXvfbTest, InstalledProgramStartsFromItsLinkAndFindsItsServices)
{
	TempDir prefix;
	// A component of its own, so that the build's install_manifest.txt (a
	// real install's) stays as it is.
	std::string command = "cmake --install '" + std::string(NEWSVANE_BINARY_DIR)
						  + "' --component Unspecified --prefix '" + prefix.Path()
						  + "' >/dev/null 2>&1";
	ASSERT_EQ(system(command.c_str()), 0) << command;

	// The program in a folder of its own with the shipped services beside it,
	// a link in bin/ and a desktop entry that starts it.
	std::string installedProgram = prefix.File("lib/newsvane/newsvane");
	ASSERT_EQ(access(installedProgram.c_str(), X_OK), 0);
	EXPECT_TRUE(FileExists(prefix.File("lib/newsvane/Services/rss.pl")));
	char target[PATH_MAX];
	ssize_t length = readlink(prefix.File("bin/newsvane").c_str(), target, sizeof(target) - 1);
	ASSERT_GT(length, 0);
	target[length] = '\0';
	EXPECT_STREQ(target, "../lib/newsvane/newsvane");
	std::string entry = ReadFile(prefix.File("share/applications/newsvane.desktop"));
	EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
	EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
	EXPECT_NE(entry.find("\nName=Newsvane\n"), std::string::npos);
	EXPECT_NE(entry.find("\nExec=" + installedProgram + "\n"), std::string::npos) << entry;

	// Started through the link on a first start (the shipped services are not
	// fetched before "Apply"), it takes the installed folder as its own.
	RemoveTree(SettingsPath());
	const std::string log = home.File("installed.log");
	StartProgram(log, prefix.File("bin/newsvane"));
	ASSERT_FALSE(WaitForTicker().empty()) << Output(log);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
	BFile file(SettingsPath().c_str(), B_READ_ONLY);
	BMessage archive;
	ASSERT_EQ(archive.Unflatten(&file), B_OK);
	char installed[PATH_MAX];
	ASSERT_NE(realpath(prefix.File("lib/newsvane").c_str(), installed), nullptr);
	EXPECT_STREQ(archive.FindString("AppPath"), installed);
	EXPECT_NE(Output(log).find(std::string(installed) + "/Services/"), std::string::npos)
		<< Output(log);
}

// At NEWSVANE_SCALE=2 the ticker opens at its stored frame times two, its
// text twice as tall; the pointer, in logical units to the program, lights
// the headline under it and a click opens that headline's link; the frame
// is stored in logical units, so the next start at scale 1 opens as before.
TEST_F(NewsvaneXvfbTest, AtScaleTwoTheTickerIsTwiceAsLargeAndTheClickHitsItsHeadline)
{
	const std::string log = home.File("scale2.log");
	StartProgram(log, "", "2");
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	// The frame (200, 150, 589, 299): 390 x 150 logical pixels.
	WindowGeometry geometry = GeometryOf(window);
	EXPECT_EQ(geometry.x, 400);
	EXPECT_EQ(geometry.y, 300);
	EXPECT_EQ(geometry.width, 780);
	EXPECT_EQ(geometry.height, 300);

	snooze(4 * kSecond);
	std::string artifacts = ArtifactsDirectory();
	X("import -window " + window + " " + artifacts + "/ticker-scale2.png");

	// The pointer at logical (150, 100): device (300, 200). The headline lit
	// under it has its baseline below the pointer by less than its size (at
	// most 25 logical pixels), so its lowest pink row is there.
	const int pointerX = 300, pointerY = 200;
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX + 3) + " "
		+ std::to_string(pointerY));
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX) + " "
		+ std::to_string(pointerY));
	int pinkTop = -1, pinkBottom = -1;
	for (int attempt = 0; attempt < 60 && pinkBottom < 0; attempt++) {
		Screenshot shot = Capture(window);
		for (int y = 0; y < shot.height; y++) {
			for (int x = 0; x < shot.width; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				if (IsHover(r, g, b)) {
					pinkTop = pinkTop < 0 ? y : pinkTop;
					pinkBottom = y;
				}
			}
		}
		if (pinkBottom < 0)
			snooze(100000);
	}
	ASSERT_GE(pinkBottom, 0) << "no headline was highlighted under the pointer";
	EXPECT_GE(pinkBottom, pointerY - 2);
	EXPECT_LE(pinkBottom, pointerY + 2 * 26);
	// Twice as tall as the tallest a headline is at scale 1 (its cap height
	// at the big size) would allow only with the scale.
	EXPECT_GT(pinkBottom - pinkTop + 1, 20) << pinkTop << ".." << pinkBottom;

	X("xdotool click 1");
	std::vector<std::string> arguments =
		StandInBrowserArguments(home, 20 * kSecond).value_or(std::vector<std::string>());
	ASSERT_EQ(arguments.size(), 1u) << Output(log);
	ASSERT_EQ(links.count(arguments[0]), 1u) << arguments[0];

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
	EXPECT_EQ(StoredFrame(), BRect(200, 150, 589, 299));
	// The link is the one of the headline the window selected (its trace,
	// complete once the program has ended).
	std::string number = arguments[0].substr(arguments[0].rfind('/') + 1);
	number = number.substr(0, number.find('?'));
	EXPECT_NE(Output(log).find("Selected: HEADLINE NUMBER " + number
							   + " ABOUT THE DAY link: " + arguments[0] + "\n"),
		std::string::npos)
		<< Output(log);

	const std::string secondLog = home.File("scale1.log");
	StartProgram(secondLog);
	window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(secondLog);
	WindowGeometry reopened = GeometryOf(window);
	EXPECT_EQ(reopened.x, 200);
	EXPECT_EQ(reopened.y, 150);
	EXPECT_EQ(reopened.width, 390);
	EXPECT_EQ(reopened.height, 150);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(secondLog);
}
