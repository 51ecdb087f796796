// BToolTip on the headless display (1920 x 1080, one monitor): the text
// whole, wrapped to the monitor, next to the pointer and inside the
// monitor, right-to-left paragraphs aligned right, at the display's scale.

#include "ToolTip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Font.h"
#include "HeadlessDisplay.h"
#include "HeadlessScale.h"
#include "Window.h"

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace {

const rgb_color kBackground = {255, 250, 215, 255};
const BRect kMonitor(0, 0, 1919, 1079);
const float kMargin = 8;

// The rows of ink inside the border (border device pixels wide), as runs
// [first, last] of device rows with the columns their ink spans.
struct Band {
	int32 first;
	int32 last;
	int32 left;
	int32 right;
};

std::vector<Band> InkBands(const BHeadlessDisplay::Snapshot& shot, int32 border = 1)
{
	std::vector<Band> bands;
	bool inBand = false;
	for (int32 y = border; y + border < shot.height; y++) {
		int32 left = -1, right = -1;
		for (int32 x = border; x + border < shot.width; x++) {
			rgb_color color = shot.ColorAt(x, y);
			if (color.red != kBackground.red || color.green != kBackground.green
				|| color.blue != kBackground.blue) {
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
			bands.push_back(Band{y, y, left, right});
		Band& band = bands.back();
		band.last = y;
		band.left = std::min(band.left, left);
		band.right = std::max(band.right, right);
		inBand = true;
	}
	return bands;
}

bool IsMapped(BWindow* window)
{
	std::vector<BWindow*> windows = BHeadlessDisplay::Windows();
	return std::find(windows.begin(), windows.end(), window) != windows.end();
}

class ToolTipTest : public ::testing::Test {
protected:
	void SetUp() override { BHeadlessDisplay::Select(); }

	// Shows the tooltip and waits until its window has laid it out.
	BWindow* Show(BToolTip& tip, BPoint pointer, const std::string& text,
		const char* detail = nullptr)
	{
		tip.ShowAt(pointer, text.c_str(), detail);
		BWindow* window = tip.Window();
		EXPECT_NE(window, nullptr);
		if (window != nullptr) {
			EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
		}
		return window;
	}
};

TEST_F(ToolTipTest, ShowsTheTextWholeBelowThePointerWithItsDetailAndGoes)
{
	ASSERT_TRUE(BToolTip::IsSupported());
	BToolTip tip;
	const std::string text = "A headline far wider than the ticker it passes through";
	BWindow* window = Show(tip, BPoint(300, 200), text, "Example News, 2001-03-11");
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(IsMapped(window));

	BRect frame = window->Frame();
	EXPECT_EQ(frame.LeftTop(), BPoint(300, 220));
	BFont font;
	font.SetSize(be_plain_font->Size() + 2);
	EXPECT_GE(frame.Width(), font.StringWidth(text.c_str()));

	// The headline and, below it, the detail: two lines of ink on the
	// tooltip's own background.
	BHeadlessDisplay::Snapshot shot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	EXPECT_EQ(shot.ColorAt(shot.width / 2, 2).red, kBackground.red);
	std::vector<Band> bands = InkBands(shot);
	ASSERT_EQ(bands.size(), 2u);
	EXPECT_GT(bands[0].right - bands[0].left, bands[1].right - bands[1].left);

	// Shown again with another text, it is laid out anew where asked.
	window = Show(tip, BPoint(500, 400), "Short");
	EXPECT_EQ(window->Frame().LeftTop(), BPoint(500, 420));
	EXPECT_LT(window->Frame().Width(), frame.Width());
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	EXPECT_EQ(InkBands(shot).size(), 1u);

	tip.Hide();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_FALSE(IsMapped(window));
}

TEST_F(ToolTipTest, StaysInsideTheMonitorAndOffThePointerWhereverItIs)
{
	std::string longText;
	for (int i = 0; i < 60; i++)
		longText += "word" + std::to_string(i) + " of a very long headline ";
	std::string endless;
	for (int i = 0; i < 4000; i++)
		endless += "endless ";
	struct Case {
		BPoint pointer;
		const std::string* text;
	} cases[] = {
		{BPoint(10, 10), &longText},
		{BPoint(1910, 10), &longText},
		{BPoint(1915, 1075), &longText},
		{BPoint(5, 1070), &longText},
		{BPoint(960, 540), &endless},
	};
	BToolTip tip;
	for (const Case& row : cases) {
		SCOPED_TRACE(testing::Message() << row.pointer.x << "," << row.pointer.y);
		BWindow* window = Show(tip, row.pointer, *row.text);
		ASSERT_NE(window, nullptr);
		BRect frame = window->Frame();
		EXPECT_GE(frame.left, kMonitor.left + kMargin);
		EXPECT_GE(frame.top, kMonitor.top + kMargin);
		EXPECT_LE(frame.right, kMonitor.right - kMargin);
		EXPECT_LE(frame.bottom, kMonitor.bottom - kMargin);
		if (row.text == &longText) {
			EXPECT_FALSE(frame.Contains(row.pointer));
			// Wrapped: wider than a quarter of the monitor, several lines.
			BHeadlessDisplay::Snapshot shot;
			ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
			EXPECT_GE(InkBands(shot).size(), 2u);
			EXPECT_GT(frame.Width(), kMonitor.Width() / 4);
		}
	}
}

TEST_F(ToolTipTest, ARightToLeftParagraphStandsAtTheRight)
{
	BToolTip tip;
	BWindow* window =
		Show(tip, BPoint(100, 100), "שלום\nA much longer line of Latin text beneath it");
	ASSERT_NE(window, nullptr);
	BHeadlessDisplay::Snapshot shot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	std::vector<Band> bands = InkBands(shot);
	ASSERT_EQ(bands.size(), 2u);
	EXPECT_GT(bands[0].left, shot.width / 2);
	EXPECT_GE(bands[0].right, bands[1].right - 2);
	EXPECT_LT(bands[1].left, shot.width / 4);
}

TEST_F(ToolTipTest, FollowsTheScale)
{
	HeadlessScale scale(2);
	BToolTip tip;
	const std::string text = "A headline at twice the pixels";
	BWindow* window = Show(tip, BPoint(100, 100), text, "Example News, 2001-03-11");
	ASSERT_NE(window, nullptr);
	BRect frame = window->Frame();
	EXPECT_EQ(frame.LeftTop(), BPoint(100, 120));
	BHeadlessDisplay::Snapshot shot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	EXPECT_EQ(shot.width, 2 * (int32(frame.Width()) + 1));
	EXPECT_EQ(shot.height, 2 * (int32(frame.Height()) + 1));
	std::vector<Band> bands = InkBands(shot, 2);
	ASSERT_EQ(bands.size(), 2u);
	// The text is drawn at twice its size, not shrunk into the window.
	BFont font;
	font.SetSize(be_plain_font->Size() + 2);
	EXPECT_GE(bands[0].right - bands[0].left, 2 * font.StringWidth(text.c_str()) - 8);

	// The logical monitor is half the pixels: a long text wraps to it.
	std::string longText;
	for (int i = 0; i < 40; i++)
		longText += "word" + std::to_string(i) + " of a long headline ";
	window = Show(tip, BPoint(900, 500), longText);
	frame = window->Frame();
	EXPECT_LE(frame.right, 959 - kMargin);
	EXPECT_LE(frame.bottom, 539 - kMargin);
	EXPECT_GE(frame.left, kMargin);
}

}  // namespace
