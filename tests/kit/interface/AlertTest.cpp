#include "Alert.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "Application.h"
#include "Button.h"
#include "HeadlessDisplay.h"
#include "HeadlessWindows.h"
#include "Message.h"
#include "OS.h"
#include "View.h"

namespace {

const bigtime_t kWait = 10000000;

class AlertTest : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }
	void SetUp() override
	{
		fApp = std::make_unique<BApplication>("application/x-vnd.Newsvane-alert");
	}
	void TearDown() override { fApp.reset(); }

	// Shows the alert from a thread of its own; the future holds Go's result.
	std::future<int32> GoInThread(BAlert* alert)
	{
		return std::async(std::launch::async, [alert] { return alert->Go(); });
	}

	BAlert* WaitForAlert(const char* title)
	{
		BWindow* window = BHeadlessDisplay::WaitForWindow(title, kWait);
		EXPECT_NE(window, nullptr);
		BAlert* alert = dynamic_cast<BAlert*>(window);
		EXPECT_NE(alert, nullptr);
		if (alert != nullptr) {
			EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(alert, kWait));
		}
		return alert;
	}

	std::unique_ptr<BApplication> fApp;
};

// A window that asks through an alert when told to, and keeps the answer.
class AskingWindow : public BWindow {
public:
	// The alert's buttons: "No" and "Yes" unless told otherwise. The answer
	// is also stored into kept, which outlives the window, when given.
	explicit AskingWindow(const char* button0 = "No", const char* button1 = "Yes",
		std::atomic<int32>* kept = nullptr)
		: BWindow(BRect(50, 50, 249, 149), "Asking", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
		  fButton0(button0), fButton1(button1), fKept(kept)
	{
		marker = new BView(Bounds(), "marker", B_FOLLOW_ALL, B_WILL_DRAW);
		marker->SetViewColor(255, 255, 255);
		AddChild(marker);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'png!') {
			pings++;
			return;
		}
		if (message->what != 'ask!') {
			BWindow::MessageReceived(message);
			return;
		}
		// Something to redraw while the alert is up.
		marker->SetViewColor(0, 128, 0);
		marker->Invalidate();
		answer = (new BAlert("Question", "Go on?", fButton0, fButton1))->Go();
		if (fKept != nullptr)
			fKept->store(answer);
	}

	BView* marker;
	std::atomic<int32> answer{-2};
	std::atomic<int32> pings{0};

private:
	const char* fButton0;
	const char* fButton1;
	std::atomic<int32>* fKept;
};

// An alert whose deletion takes a while and leaves a mark when it is over.
class SlowToGoAlert : public BAlert {
public:
	SlowToGoAlert(std::atomic<bool>* deleted)
		: BAlert("Slow", "Going slowly", "Ok"), fDeleted(deleted)
	{
	}
	~SlowToGoAlert() override
	{
		snooze(200000);
		fDeleted->store(true);
	}

private:
	std::atomic<bool>* fDeleted;
};

}  // namespace

TEST_F(AlertTest, GoReturnsOnlyOnceTheAlertIsDeleted)
{
	// Whatever the caller does after Go, ending the application included,
	// must not run alongside the alert's own deletion.
	std::atomic<bool> deleted{false};
	BAlert* alert = new SlowToGoAlert(&deleted);
	std::future<int32> result = GoInThread(alert);
	BAlert* shown = WaitForAlert("Slow");
	ASSERT_EQ(shown, alert);
	BHeadlessDisplay::KeyDown(shown, "\n");
	ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_EQ(result.get(), 0);
	EXPECT_TRUE(deleted.load());
	EXPECT_FALSE(IsApplicationWindow(alert));
}

TEST_F(AlertTest, EnterPressesTheLastButtonAndGoReturnsItsIndex)
{
	BAlert* alert = new BAlert("Error", "Please enter a valid port number", "Ok");
	std::future<int32> result = GoInThread(alert);
	BAlert* shown = WaitForAlert("Error");
	ASSERT_EQ(shown, alert);
	EXPECT_STREQ(shown->Text(), "Please enter a valid port number");
	EXPECT_EQ(shown->Type(), B_INFO_ALERT);
	EXPECT_TRUE(shown->ButtonAt(0)->IsDefault());
	EXPECT_STREQ(shown->ButtonAt(0)->Label(), "Ok");

	BHeadlessDisplay::KeyDown(shown, "\n");
	ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_EQ(result.get(), 0);
	EXPECT_TRUE(WaitUntilGone(shown));
}

TEST_F(AlertTest, ClickingAButtonReturnsThatIndex)
{
	struct {
		int32 clicked;
	} cases[] = {{0}, {1}, {2}};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.clicked);
		BAlert* alert = new BAlert("Three", "Pick one", "Zero", "One", "Two");
		std::future<int32> result = GoInThread(alert);
		BAlert* shown = WaitForAlert("Three");
		ASSERT_NE(shown, nullptr);
		shown->Lock();
		BButton* button = shown->ButtonAt(row.clicked);
		BRect frame = button->ConvertToScreen(button->Bounds());
		frame = shown->ConvertFromScreen(frame);
		shown->Unlock();
		BHeadlessDisplay::Click(shown,
			BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
		ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
		EXPECT_EQ(result.get(), row.clicked);
		EXPECT_TRUE(WaitUntilGone(shown));
	}
}

TEST_F(AlertTest, LayoutWrapsTheTextAndLinesUpTheButtons)
{
	std::string longText = "A text long enough that it cannot stand on one line of an alert "
						   "and so has to be broken into several lines between its words.";
	// Never shown: quitting them deletes them at once.
	BAlert& shortAlert = *new BAlert("Short", "One line.", "Ok");
	BAlert& longAlert =
		*new BAlert("Long", longText.c_str(), "Cancel", "Ok", nullptr, B_WIDTH_FROM_LABEL);
	EXPECT_GT(longAlert.Bounds().Height(), shortAlert.Bounds().Height());
	EXPECT_EQ(longAlert.Bounds().Width(), 309);
	// The window fits its buttons closely: they end a margin above its bottom.
	EXPECT_GE(longAlert.ButtonAt(1)->Frame().bottom, longAlert.Bounds().bottom - 15);
	EXPECT_GE(shortAlert.ButtonAt(0)->Frame().bottom, shortAlert.Bounds().bottom - 15);
	EXPECT_STREQ(longAlert.Text(), longText.c_str());

	BButton* cancel = longAlert.ButtonAt(0);
	BButton* ok = longAlert.ButtonAt(1);
	EXPECT_EQ(longAlert.CountButtons(), 2);
	EXPECT_EQ(longAlert.ButtonAt(2), nullptr);
	EXPECT_TRUE(ok->IsDefault());
	EXPECT_FALSE(cancel->IsDefault());
	// In a row at the bottom right, the default one rightmost, none overlapping.
	EXPECT_LT(cancel->Frame().right, ok->Frame().left);
	EXPECT_LE(ok->Frame().right, longAlert.Bounds().right - 5);
	EXPECT_GE(ok->Frame().right, longAlert.Bounds().right - 15);
	EXPECT_LE(ok->Frame().bottom, longAlert.Bounds().bottom - 5);
	// Sized to the label, narrower than the usual width.
	EXPECT_LT(ok->Frame().Width() + 1, 75);
	EXPECT_GE(shortAlert.ButtonAt(0)->Frame().Width() + 1, 75);
	for (BAlert* alert : {&shortAlert, &longAlert}) {
		alert->Lock();
		alert->Quit();
	}
}

TEST_F(AlertTest, GoBlocksTheCallingWindowWhileTheAlertAnswersAndTheCallerRedraws)
{
	AskingWindow* asking = new AskingWindow;
	asking->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(asking, kWait));
	asking->PostMessage('ask!');

	BAlert* alert = WaitForAlert("Question");
	ASSERT_NE(alert, nullptr);
	// The asking window is held in Go; the alert's own thread still answers.
	asking->PostMessage('png!');
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(alert, kWait));
	EXPECT_EQ(asking->answer.load(), -2);
	// What the caller invalidated before Go still reached the screen.
	bigtime_t deadline = system_time() + kWait;
	rgb_color shown = {};
	while (system_time() < deadline) {
		BHeadlessDisplay::Snapshot snapshot;
		if (BHeadlessDisplay::Capture(asking, &snapshot))
			shown = snapshot.ColorAt(100, 50);
		if (shown == make_color(0, 128, 0))
			break;
		snooze(10000);
	}
	EXPECT_EQ(shown, make_color(0, 128, 0));
	EXPECT_EQ(asking->pings.load(), 0);

	BHeadlessDisplay::KeyDown(alert, "\n");
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(asking, kWait));
	EXPECT_EQ(asking->answer.load(), 1);
	EXPECT_EQ(asking->pings.load(), 1);
	EXPECT_TRUE(WaitUntilGone(alert));
	if (asking->Lock())
		asking->Quit();
}

// The application's quit waits for each window's lock to ask it, and a window
// waiting in Go holds its lock until the alert answers: the alert answers by
// itself once the quit begins, as its one button would, or with -1 where it
// offers a choice, and the quit goes on.
TEST_F(AlertTest, TheApplicationsQuitAnswersAnOpenAlertAndGoesOn)
{
	struct {
		const char* button0;
		const char* button1;
		int32 answer;
	} cases[] = {{"Ok", nullptr, 0}, {"No", "Yes", -1}};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.button0);
		fApp.reset();
		fApp = std::make_unique<BApplication>("application/x-vnd.Newsvane-alert");
		// The quit deletes the window once it has its answer.
		std::atomic<int32> answer{-2};
		AskingWindow* asking = new AskingWindow(row.button0, row.button1, &answer);
		asking->Show();
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(asking, kWait));
		asking->PostMessage('ask!');
		BAlert* alert = WaitForAlert("Question");
		ASSERT_NE(alert, nullptr);

		std::atomic<bool> quit{false};
		std::thread quitting([&] { quit = fApp->QuitRequested(); });
		bigtime_t deadline = system_time() + kWait;
		while (answer.load() == -2 && system_time() < deadline)
			snooze(10000);
		if (answer.load() == -2) {
			// Let the quit go on, so that the test can end.
			BHeadlessDisplay::KeyDown(alert, "\n");
		}
		quitting.join();
		EXPECT_EQ(answer.load(), row.answer);
		EXPECT_TRUE(quit.load());
		EXPECT_TRUE(WaitUntilGone(alert));
		EXPECT_TRUE(WaitUntilGone(asking));
	}
}
