// The tooltip of the headline under a resting pointer, on the headless
// display: when it comes, which headline it shows as they pass, when it
// goes; and the ticker window telling it of the pointer and of its frames.

#include "ticker/HeadlineTip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessDisplay.h"
#include "Path.h"
#include "Window.h"

#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"
#include "ticker/NWindow.h"

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace {

const bigtime_t kMs = 1000;

std::shared_ptr<TickerItem> Headline(const char* message)
{
	return std::make_shared<TickerItem>(message, "2001-03-11", "http://news.example/", "Example",
		false, "");
}

bool IsMapped(BWindow* window)
{
	std::vector<BWindow*> windows = BHeadlessDisplay::Windows();
	return window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end();
}

class HeadlineTipTest : public testing::Test {
protected:
	static void SetUpTestSuite() { BHeadlessDisplay::Select(); }
};

TEST_F(HeadlineTipTest, ComesAfterARestFollowsThePassingHeadlinesAndGoes)
{
	std::shared_ptr<TickerItem> a = Headline("A"), b = Headline("B"), c = Headline("C");
	enum Action { kMove, kFrame, kPress, kLeave };
	struct Step {
		Action action;
		bigtime_t when;
		// The headline under the pointer in the frame.
		std::shared_ptr<TickerItem> hovered;
		// What the tooltip shows after the step.
		std::shared_ptr<TickerItem> shown;
	} steps[] = {
		{kMove, 0, nullptr, nullptr},
		{kFrame, 100 * kMs, a, nullptr},
		{kFrame, 499 * kMs, a, nullptr},
		// Half a second at rest on a headline.
		{kFrame, 500 * kMs, a, a},
		// The headlines rise under the resting pointer: it follows them,
		// and keeps the last one through the gap before the next.
		{kFrame, 600 * kMs, b, b},
		{kFrame, 700 * kMs, nullptr, b},
		{kFrame, 800 * kMs, c, c},
		// A move on the same headline keeps it; off the headlines it goes.
		{kMove, 900 * kMs, nullptr, c},
		{kFrame, 950 * kMs, c, c},
		{kFrame, 1000 * kMs, nullptr, nullptr},
		// Back only after another rest.
		{kFrame, 1100 * kMs, a, nullptr},
		{kFrame, 1400 * kMs, a, a},
		// A press takes it away until the pointer has moved and rested.
		{kPress, 1500 * kMs, nullptr, nullptr},
		{kFrame, 2500 * kMs, a, nullptr},
		{kMove, 2600 * kMs, nullptr, nullptr},
		{kFrame, 3100 * kMs, a, a},
		// And so does leaving the window.
		{kLeave, 3200 * kMs, nullptr, nullptr},
		{kFrame, 4000 * kMs, a, nullptr},
	};
	HeadlineTip tip;
	for (const Step& step : steps) {
		SCOPED_TRACE(testing::Message() << "at " << step.when / kMs << " ms");
		switch (step.action) {
			case kMove:
				tip.PointerMoved(BPoint(300, 200), step.when);
				break;
			case kFrame:
				tip.FrameShown(step.hovered, step.when);
				break;
			case kPress:
				tip.ButtonPressed();
				break;
			case kLeave:
				tip.PointerLeft();
				break;
		}
		EXPECT_EQ(tip.Shown(), step.shown);
		// The tooltip's window is on the display exactly while it shows one.
		BWindow* window = tip.ToolTip()->Window();
		if (window != nullptr) {
			ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
		}
		EXPECT_EQ(IsMapped(window), step.shown != nullptr);
	}
}

TEST_F(HeadlineTipTest, TheTickerShowsTheHeadlineUnderTheRestingPointerBesideIt)
{
	TempDir appDir;
	NewsvaneSettings settings(BPath(appDir.Path().c_str()), "2001-03-10");
	ASSERT_TRUE(settings.isInit);
	NWindow* window = new NWindow(BRect(100, 100, 489, 249), "Newsvane", &settings, 0);
	window->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	std::string message = "A headline far wider than the ticker's window of 390 pixels, cut at "
						  "its right edge there";
	HeadlineList headlines;
	headlines.emplace_back(
		new TickerItem(message, "2001-03-11", "http://news.example/", "Example", false, ""));
	window->Share()->SetHeadlines(std::move(headlines));

	// The pointer rests low in the ticker; the headline rises to it.
	BPoint where(150, 120);
	BHeadlessDisplay::MouseMoved(window, BPoint(where.x + 1, where.y));
	BHeadlessDisplay::MouseMoved(window, where);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	snooze(HeadlineTip::kRestTime);
	std::shared_ptr<TickerItem> shown;
	for (int frame = 0; frame < 200 && !shown; frame++) {
		window->StepFrame();
		shown = window->headlineTip->Shown();
	}
	ASSERT_TRUE(shown);
	EXPECT_EQ(shown->Message, message);
	BWindow* tipWindow = window->headlineTip->ToolTip()->Window();
	ASSERT_NE(tipWindow, nullptr);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tipWindow));
	EXPECT_TRUE(IsMapped(tipWindow));
	// Whole, so wider than the ticker; below the pointer's place on the screen.
	BRect frame = tipWindow->Frame();
	EXPECT_GT(frame.Width(), window->Frame().Width());
	EXPECT_EQ(frame.left, window->Frame().left + where.x);
	EXPECT_GT(frame.top, window->Frame().top + where.y);

	// The pointer leaves the ticker: the tooltip goes.
	BHeadlessDisplay::MouseExited(window);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(tipWindow));
	EXPECT_FALSE(IsMapped(tipWindow));
	EXPECT_FALSE(window->headlineTip->Shown());

	if (window->Lock())
		window->Quit();
}

}  // namespace
