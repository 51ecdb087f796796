// What the ticker window shows, through the real program on a real X server
// (ProgramXvfbFixture.h): right-to-left headlines placed so that their start
// is seen, one link for a double click, and why the window has no
// headlines when it has none.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "OS.h"
#include "Path.h"

#include "ProgramXvfbFixture.h"
#include "UnusedPort.h"

namespace {

class TickerWindowXvfbTest : public ProgramXvfbFixture {
protected:
	// The one service, "Local News", at this address, converted by this
	// perl; the settings saved anew so that they hold it.
	void ServeLocalNews(const std::string& address, const std::string& converter)
	{
		WriteFile(appDir.File("Services/Local.service"), "Local News\n" + address + "\nlocal.pl\n");
		WriteFile(appDir.File("Services/local.pl"), converter);
		NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings.isInit);
		settings.WindowRect = BRect(200, 150, 589, 299);
		settings.PollOnce = true;
		ASSERT_TRUE(WriteSettingsFile(BPath(SettingsPath().c_str()), &settings));
	}

	static bool IsGrey(int r, int g, int b) { return r > 0 && r == g && g == b; }
	// The info texts' colours as the 16-bit frame keeps them, where a glyph
	// covers a pixel whole.
	static bool IsInfo(int r, int g, int b)
	{
		return r >= 247 && std::abs(g - 200) <= 8 && std::abs(b - 200) <= 8;
	}
	static bool IsReason(int r, int g, int b)
	{
		return std::abs(r - 240) <= 8 && std::abs(g - 60) <= 8 && std::abs(b - 60) <= 8;
	}
};

}  // namespace

// The real Urdu feed, through the shipped feed converter: most of its
// headlines are wider than the window. Each is placed mirrored, its start
// (on the right) the indent away from the right edge, so what is cut is its
// end, on the left; and the pointer over its start lights it, and a click
// there opens its link.
TEST_F(TickerWindowXvfbTest, RightToLeftHeadlinesWiderThanTheWindowShowTheirStart)
{
	std::string feed =
		ReadFile(std::string(NEWSVANE_SOURCE_DIR) + "/tests/data/feeds/miniflux-urdu_UTF8.xml");
	newsServer.Serve("/urdu", TestReply::Page(feed, 200, "Content-Type: application/rss+xml\r\n"));
	ServeLocalNews(newsServer.Url("/urdu"),
		ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
	if (HasFatalFailure())
		return;
	RemoveTree(appDir.File("Services/headlines.txt"));

	const std::string log = home.File("urdu.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	ASSERT_TRUE(WaitForOutput(log, " num items 26\n", 30 * kSecond)) << Output(log);
	snooze(6 * kSecond);
	X("import -window " + window + " " + ArtifactsDirectory() + "/ticker-urdu.png");

	// Headlines are grey; the info texts and the indicator are not.
	Screenshot shot = Capture(window);
	ASSERT_GT(shot.width, 0);
	int left = shot.width, right = -1;
	for (int y = 0; y < shot.height; y++) {
		for (int x = 0; x < shot.width; x++) {
			int r, g, b;
			shot.At(x, y, &r, &g, &b);
			if (IsGrey(r, g, b)) {
				left = std::min(left, x);
				right = std::max(right, x);
			}
		}
	}
	ASSERT_GE(right, 0) << "no headline is shown";
	// Cut at the left edge, and ending (starting) at least the smallest
	// indent from the right one, not running off it.
	EXPECT_LE(left, 4);
	EXPECT_LE(right, shot.width - 9);
	EXPECT_GE(right, shot.width - 45);

	// The pointer near the right edge, over the headlines' starts.
	const int pointerX = shot.width - 30, pointerY = 100;
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX - 3) + " "
		+ std::to_string(pointerY));
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX) + " "
		+ std::to_string(pointerY));
	bool lit = false;
	for (int attempt = 0; attempt < 60 && !lit; attempt++) {
		shot = Capture(window);
		for (int y = std::max(0, pointerY - 30); y < std::min(shot.height, pointerY + 30); y++) {
			for (int x = shot.width - 60; x < shot.width && !lit; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				lit = IsHover(r, g, b);
			}
		}
		if (!lit)
			snooze(100000);
	}
	ASSERT_TRUE(lit) << "no headline start was lit under the pointer";
	X("xdotool click 1");
	std::vector<std::string> arguments =
		StandInBrowserArguments(home, 20 * kSecond).value_or(std::vector<std::string>());
	ASSERT_EQ(arguments.size(), 1u) << Output(log);
	EXPECT_EQ(arguments[0].rfind("http://www.bbc.com/urdu/", 0), 0u) << arguments[0];

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

// Both presses of a double click on a headline: one link, one browser.
TEST_F(TickerWindowXvfbTest, DoubleClickOnAHeadlineOpensItsLinkOnce)
{
	const std::string log = home.File("double.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	snooze(3 * kSecond);

	const int pointerX = 150, pointerY = 100;
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX + 3) + " "
		+ std::to_string(pointerY));
	X("xdotool mousemove --window " + window + " " + std::to_string(pointerX) + " "
		+ std::to_string(pointerY));
	// Until a headline passes under the pointer.
	auto waitForHover = [&] {
		for (int attempt = 0; attempt < 60; attempt++) {
			Screenshot shot = Capture(window);
			for (int y = std::max(0, pointerY - 30); y < std::min(shot.height, pointerY + 30);
				 y++) {
				for (int x = 0; x < shot.width; x++) {
					int r, g, b;
					shot.At(x, y, &r, &g, &b);
					if (IsHover(r, g, b))
						return true;
				}
			}
			snooze(100000);
		}
		return false;
	};
	ASSERT_TRUE(waitForHover()) << "no headline was lit under the pointer";
	X("xdotool click --repeat 2 --delay 120 1");
	ASSERT_TRUE(StandInBrowserArguments(home, 20 * kSecond).has_value()) << Output(log);
	// Time for a second browser, had the second press asked for one.
	snooze(3 * kSecond);
	EXPECT_EQ(StandInBrowserRuns(home).size(), 1u) << Output(log);

	// A single click afterwards still opens a link: only the double click's
	// second press is passed over.
	ASSERT_TRUE(waitForHover()) << "no headline was lit under the pointer";
	X("xdotool click 1");
	bigtime_t deadline = system_time() + 20 * kSecond;
	while (StandInBrowserRuns(home).size() < 2 && system_time() < deadline)
		snooze(100000);
	EXPECT_EQ(StandInBrowserRuns(home).size(), 2u) << Output(log);
	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

// Offline: the one service's server refuses the connection and there is no
// headline file. The window says so, centred, in the info texts' colours:
// what is wrong above, why below.
TEST_F(TickerWindowXvfbTest, OfflineWindowSaysEveryServiceFailedAndWhy)
{
	ServeLocalNews("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/news",
		"while (<STDIN>) { print if /~/; }\n");
	if (HasFatalFailure())
		return;
	RemoveTree(appDir.File("Services/headlines.txt"));

	const std::string log = home.File("offline.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);

	struct Extent {
		int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
		void Add(int x, int y)
		{
			left = std::min(left, x);
			right = std::max(right, x);
			top = std::min(top, y);
			bottom = std::max(bottom, y);
		}
	} info, reason;
	Screenshot shot;
	// Until the first cycle has ended and the window tells what it found.
	for (int attempt = 0; attempt < 300 && reason.right < 0; attempt++) {
		snooze(100000);
		shot = Capture(window);
		info = Extent();
		reason = Extent();
		for (int y = 0; y < shot.height; y++) {
			for (int x = 0; x < shot.width; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				if (IsInfo(r, g, b))
					info.Add(x, y);
				else if (IsReason(r, g, b))
					reason.Add(x, y);
			}
		}
	}
	X("import -window " + window + " " + ArtifactsDirectory() + "/ticker-offline.png");
	EXPECT_NE(Output(log).find("HtmlFetcher::GetHTML: no connection for "), std::string::npos)
		<< Output(log);
	ASSERT_GE(info.right, 0) << "the window says nothing";
	ASSERT_GE(reason.right, 0) << "the window does not say why";
	// Centred across, within a few pixels; the reason under what it explains,
	// the two about the middle of the window.
	EXPECT_LE(std::abs(info.left + info.right - shot.width), 6) << info.left << ".." << info.right;
	EXPECT_LE(std::abs(reason.left + reason.right - shot.width), 6)
		<< reason.left << ".." << reason.right;
	EXPECT_GT(reason.top, info.bottom);
	EXPECT_LT(info.top, shot.height / 2 + 10);
	EXPECT_GT(reason.bottom, shot.height / 2);

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

// With headlines shown and one of two services refused, nothing of the
// window changes but the bottom right corner, where the update indicator
// stood during the fetch: there the count of failed services stays.
TEST_F(TickerWindowXvfbTest, FailedServicesAreCountedWhereTheUpdateIndicatorStands)
{
	WriteFile(appDir.File("Services/Gone.service"),
		"Gone\nhttp://127.0.0.1:" + std::to_string(UnusedPort()) + "/gone\nlocal.pl\n");
	ServeLocalNews(newsServer.Url("/news"), "while (<STDIN>) { print if /~/; }\n");
	if (HasFatalFailure())
		return;

	const std::string log = home.File("failed.log");
	StartProgram(log);
	std::string window = WaitForTicker();
	ASSERT_FALSE(window.empty()) << Output(log);
	ASSERT_TRUE(WaitForOutput(log, "Fetchpages end\n", 30 * kSecond)) << Output(log);

	// The indicator's corner: "Updating" at (right - 100, bottom - 30).
	auto noteInk = [&](const Screenshot& shot) {
		int pink = 0;
		for (int y = shot.height - 48; y < shot.height - 24; y++) {
			for (int x = shot.width - 102; x < shot.width; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				pink += IsInfo(r, g, b);
			}
		}
		return pink;
	};
	Screenshot shot;
	for (int attempt = 0; attempt < 100; attempt++) {
		snooze(100000);
		shot = Capture(window);
		if (noteInk(shot) > 20)
			break;
	}
	X("import -window " + window + " " + ArtifactsDirectory() + "/ticker-failed-note.png");
	EXPECT_GT(noteInk(shot), 20) << "no count of the failed services";
	// And the headlines go on rising.
	int grey = 0;
	for (int y = 0; y < shot.height; y++) {
		for (int x = 0; x < shot.width; x++) {
			int r, g, b;
			shot.At(x, y, &r, &g, &b);
			grey += IsGrey(r, g, b);
		}
	}
	EXPECT_GT(grey, 200);

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}
