// The program on a real X server (ProgramXvfbFixture.h): the headline under
// a resting pointer shown whole in a tooltip beside it, which follows the
// headlines as they rise under the pointer and goes when the pointer leaves
// the ticker or a button is pressed. Pictures under the build's artifacts/.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "OS.h"

#include "ProgramXvfbFixture.h"

namespace {

const int kScreenWidth = 1280, kScreenHeight = 800;

class TooltipXvfbTest : public ProgramXvfbFixture {
protected:
	// Headlines far wider than the ticker: every other one wider than the
	// screen too, so that it wraps.
	void UseLongHeadlines()
	{
		std::string headlines;
		for (int i = 0; i < 40; i++) {
			std::string message = "LONG HEADLINE " + std::to_string(i) + ":";
			int words = i % 2 == 0 ? 12 : 45;
			for (int word = 0; word < words; word++)
				message += " word" + std::to_string(word);
			headlines += "Example News~2001-03-11~" + message + "~https://news.example/story/"
						 + std::to_string(i) + "\r\n";
		}
		PrepareApplication(appDir, headlines, newsServer);
	}

	// The tooltip's window while one is visible, else "".
	std::string VisibleTooltip()
	{
		std::vector<std::string> ids = xserver.VisibleWindows("Tooltip");
		return ids.empty() ? "" : ids.front();
	}

	// Waits up to the timeout for the tooltip to be shown (visible) or gone.
	bool WaitForTooltip(bool visible, bigtime_t timeout, std::string* id = nullptr)
	{
		bigtime_t deadline = system_time() + timeout;
		while (true) {
			std::string window = VisibleTooltip();
			if (!window.empty() == visible) {
				if (id != nullptr)
					*id = window;
				return true;
			}
			if (system_time() > deadline)
				return false;
			snooze(100000);
		}
	}

	// Rests the pointer at a point of the ticker (window coordinates).
	void RestPointer(const std::string& ticker, int x, int y)
	{
		X("xdotool mousemove --window " + ticker + " " + std::to_string(x + 3) + " "
			+ std::to_string(y));
		X("xdotool mousemove --window " + ticker + " " + std::to_string(x) + " "
			+ std::to_string(y));
	}

	static bool IsBackground(int r, int g, int b) { return r == 255 && g == 250 && b == 215; }

	// Pixels of the tooltip's text: dark on its pale background.
	static int DarkPixels(const Screenshot& shot)
	{
		int dark = 0;
		for (int y = 2; y + 2 < shot.height; y++) {
			for (int x = 2; x + 2 < shot.width; x++) {
				int r, g, b;
				shot.At(x, y, &r, &g, &b);
				dark += r + g + b < 300;
			}
		}
		return dark;
	}
};

}  // namespace

TEST_F(TooltipXvfbTest, TheHeadlineUnderTheRestingPointerIsShownWholeFollowedAndGoes)
{
	UseLongHeadlines();
	ASSERT_FALSE(HasFatalFailure());
	const std::string log = home.File("tooltip.log");
	StartProgram(log);
	std::string ticker = WaitForTicker();
	ASSERT_FALSE(ticker.empty()) << Output(log);
	WindowGeometry frame = GeometryOf(ticker);
	snooze(3 * kSecond);

	// Half a second at rest on a passing headline, and it is shown whole:
	// wider than the ticker, below the pointer, inside the screen.
	const int pointerX = 150, pointerY = 100;
	RestPointer(ticker, pointerX, pointerY);
	std::string tooltip;
	ASSERT_TRUE(WaitForTooltip(true, 20 * kSecond, &tooltip)) << Output(log);
	WindowGeometry tip = GeometryOf(tooltip);
	std::string type = X("xprop -id " + tooltip + " _NET_WM_WINDOW_TYPE");
	EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_TOOLTIP"), std::string::npos) << type;
	EXPECT_GT(tip.width, frame.width);
	// As far left as the pointer, unless the screen ends first.
	EXPECT_EQ(tip.x, std::min(frame.x + pointerX, kScreenWidth - 8 - tip.width));
	EXPECT_GT(tip.y, frame.y + pointerY);
	EXPECT_GE(tip.x, 8);
	EXPECT_LE(tip.x + tip.width, kScreenWidth - 8);
	EXPECT_LE(tip.y + tip.height, kScreenHeight - 8);
	std::string artifacts = ArtifactsDirectory();
	X("import -window root " + artifacts + "/tooltip.png");
	Screenshot first = Capture(tooltip);
	ASSERT_GT(first.width, 0);
	int r, g, b;
	first.At(first.width / 2, 2, &r, &g, &b);
	EXPECT_TRUE(IsBackground(r, g, b)) << r << " " << g << " " << b;
	EXPECT_GT(DarkPixels(first), 200);

	// The headlines go on rising under the resting pointer: the tooltip
	// shows the next one, a long one wrapped within the screen.
	bool followed = false, wrapped = false;
	for (int attempt = 0; attempt < 150 && !(followed && wrapped); attempt++) {
		snooze(100000);
		std::string now = VisibleTooltip();
		if (now.empty())
			continue;
		Screenshot shot = Capture(now);
		WindowGeometry geometry = GeometryOf(now);
		if (shot.width > 0 && shot.rgb != first.rgb)
			followed = true;
		if (geometry.width > kScreenWidth / 2 && geometry.height > 3 * 18) {
			wrapped = true;
			EXPECT_LE(geometry.x + geometry.width, kScreenWidth - 8);
			X("import -window root " + artifacts + "/tooltip-wrapped.png");
		}
	}
	EXPECT_TRUE(followed) << "the tooltip kept its first headline";
	EXPECT_TRUE(wrapped) << "no long headline was shown wrapped";

	// The pointer leaves the ticker: the tooltip goes.
	X("xdotool mousemove " + std::to_string(frame.x + frame.width + 200) + " "
		+ std::to_string(frame.y + frame.height + 200));
	EXPECT_TRUE(WaitForTooltip(false, 10 * kSecond)) << "the tooltip stayed";

	// Back and at rest: shown again; a press takes it away.
	RestPointer(ticker, pointerX, pointerY);
	ASSERT_TRUE(WaitForTooltip(true, 20 * kSecond));
	X("xdotool click 1");
	EXPECT_TRUE(WaitForTooltip(false, 10 * kSecond)) << "the press left the tooltip";

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

TEST_F(TooltipXvfbTest, AtScaleTwoTheTooltipIsDrawnAtTwiceThePixels)
{
	UseLongHeadlines();
	ASSERT_FALSE(HasFatalFailure());
	const std::string log = home.File("tooltip-scale2.log");
	StartProgram(log, "", "2");
	std::string ticker = WaitForTicker();
	ASSERT_FALSE(ticker.empty()) << Output(log);
	snooze(3 * kSecond);

	RestPointer(ticker, 300, 200);
	std::string tooltip;
	ASSERT_TRUE(WaitForTooltip(true, 20 * kSecond, &tooltip)) << Output(log);
	WindowGeometry tip = GeometryOf(tooltip);
	EXPECT_LE(tip.x + tip.width, kScreenWidth - 16);
	EXPECT_LE(tip.y + tip.height, kScreenHeight - 16);
	X("import -window root " + ArtifactsDirectory() + "/tooltip-scale2.png");

	// Its border is two pixels wide, and the text is at twice its size: the
	// headline and the detail take more than twice the 26 pixels of scale 1.
	Screenshot shot = Capture(tooltip);
	ASSERT_GT(shot.width, 0);
	int r, g, b;
	shot.At(shot.width / 2, 1, &r, &g, &b);
	EXPECT_FALSE(IsBackground(r, g, b));
	shot.At(shot.width / 2, 2, &r, &g, &b);
	EXPECT_TRUE(IsBackground(r, g, b)) << r << " " << g << " " << b;
	EXPECT_GT(tip.height, 2 * 26 + 20);

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}

TEST_F(TooltipXvfbTest, ARightToLeftHeadlineWrapsAndStandsAtTheRight)
{
	std::string headlines;
	for (int i = 0; i < 20; i++) {
		std::string message;
		for (int repeat = 0; repeat < 12; repeat++)
			message +=
				(repeat > 0 ? " " : "") + std::string("پاکستان میں شدید بارش، کئی شہروں میں سیلاب");
		headlines +=
			"جنگ~2001-03-11~" + message + "~https://news.example/ur/" + std::to_string(i) + "\r\n";
	}
	PrepareApplication(appDir, headlines, newsServer);
	ASSERT_FALSE(HasFatalFailure());
	const std::string log = home.File("tooltip-rtl.log");
	StartProgram(log);
	std::string ticker = WaitForTicker();
	ASSERT_FALSE(ticker.empty()) << Output(log);
	snooze(3 * kSecond);

	RestPointer(ticker, 150, 100);
	std::string tooltip;
	ASSERT_TRUE(WaitForTooltip(true, 20 * kSecond, &tooltip)) << Output(log);
	X("import -window root " + ArtifactsDirectory() + "/tooltip-rtl.png");
	WindowGeometry tip = GeometryOf(tooltip);
	EXPECT_LE(tip.x + tip.width, kScreenWidth - 8);
	Screenshot shot = Capture(tooltip);
	ASSERT_GT(shot.width, 0);

	// The rows of ink, as bands with the columns they span: the headline's
	// lines, then the source and date.
	struct Band {
		int left, right;
	};
	std::vector<Band> bands;
	bool inBand = false;
	for (int y = 2; y + 2 < shot.height; y++) {
		int left = -1, right = -1;
		for (int x = 2; x + 2 < shot.width; x++) {
			int r, g, b;
			shot.At(x, y, &r, &g, &b);
			if (r + g + b < 500) {
				if (left < 0)
					left = x;
				right = x;
			}
		}
		if (left < 0) {
			inBand = false;
			continue;
		}
		if (!inBand)
			bands.push_back(Band{left, right});
		bands.back().left = std::min(bands.back().left, left);
		bands.back().right = std::max(bands.back().right, right);
		inBand = true;
	}
	// Wrapped, every line ending at the right; the short detail too.
	ASSERT_GE(bands.size(), 3u);
	for (const Band& band : bands)
		EXPECT_GE(band.right, shot.width - 12) << band.left << "-" << band.right;
	EXPECT_GT(bands.back().left, shot.width / 2);
	EXPECT_GT(tip.width, kScreenWidth / 2);

	EXPECT_TRUE(xserver.CloseWindow("Newsvane"));
	EXPECT_EQ(program->Wait(20 * kSecond), 1) << Output(log);
}
