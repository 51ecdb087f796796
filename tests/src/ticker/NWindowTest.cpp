#include "ticker/NWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "HeadlessScale.h"
#include "Looper.h"
#include "Message.h"
#include "View.h"

#include "common/AppMessages.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"
#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"

// Fontconfig keeps its configuration for the life of the process; the leak
// checker of sanitizer builds reports it when the test ends. Weak, so that a
// definition elsewhere in the build takes precedence.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace {

// Stands in for the application: keeps every message the window sends.
class Recorder : public BLooper {
public:
	Recorder() : BLooper("recorder") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(*message);
		fChanged.notify_all();
	}
	bool QuitRequested() override
	{
		MessageReceived(CurrentMessage());
		return false;
	}

	// The first message with this code received so far or within the timeout,
	// taken out of the record.
	bool Take(uint32 what, BMessage* out, bigtime_t timeout = 10000000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		auto found = [&] {
			return std::find_if(fMessages.begin(), fMessages.end(),
				[&](const BMessage& message) { return message.what == what; });
		};
		fChanged.wait_for(lock, std::chrono::microseconds(timeout),
			[&] { return found() != fMessages.end(); });
		auto it = found();
		if (it == fMessages.end())
			return false;
		if (out != nullptr)
			*out = *it;
		fMessages.erase(it);
		return true;
	}

	// Everything posted before this call has been received once it returns;
	// what remains is the record.
	std::vector<uint32> Drain()
	{
		PostMessage('mark');
		EXPECT_TRUE(Take('mark', nullptr));
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<uint32> codes;
		for (const BMessage& message : fMessages)
			codes.push_back(message.what);
		fMessages.clear();
		return codes;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<BMessage> fMessages;
};

typedef BHeadlessDisplay::Snapshot Snapshot;

// The ink of the pixels inside rows [top, bottom] that are not black.
struct Ink {
	int32 count = 0;
	int32 left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
	int32 brightest = 0;
};

Ink InkIn(const Snapshot& snapshot, int32 top, int32 bottom, int32 left = 0, int32 right = -1)
{
	Ink ink;
	if (right < 0)
		right = snapshot.width - 1;
	top = std::max(top, 0);
	bottom = std::min(bottom, snapshot.height - 1);
	for (int32 y = top; y <= bottom; y++) {
		for (int32 x = std::max(left, 0); x <= std::min(right, snapshot.width - 1); x++) {
			rgb_color color = snapshot.ColorAt(x, y);
			int32 level = std::max({color.red, color.green, color.blue});
			if (level == 0)
				continue;
			ink.count++;
			ink.left = std::min(ink.left, x);
			ink.right = std::max(ink.right, x);
			ink.top = std::min(ink.top, y);
			ink.bottom = std::max(ink.bottom, y);
			ink.brightest = std::max(ink.brightest, level);
		}
	}
	return ink;
}

class NWindowTest : public testing::Test {
protected:
	static void SetUpTestSuite() { BHeadlessDisplay::Select(); }

	void SetUp() override
	{
		settings = std::make_unique<NewsvaneSettings>(BPath(appDir.Path().c_str()), "2001-03-10");
		ASSERT_TRUE(settings->isInit);
		recorder = new Recorder();
		recorder->Run();
	}

	void TearDown() override
	{
		if (window != nullptr && window->Lock())
			window->Quit();
		window = nullptr;
		if (recorder->Lock())
			recorder->Quit();
	}

	// A 390 x 150 ticker (span 159 from the top edge to the entry line 159,
	// 4 lines: a headline every 39 frames, band (60, 99)).
	void Open(BRect frame = BRect(100, 100, 489, 249))
	{
		window = new NWindow(frame, "Newsvane", settings.get(), 0, recorder);
		window->Show();
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	}

	void Close()
	{
		if (window != nullptr && window->Lock())
			window->Quit();
		window = nullptr;
	}

	void SetHeadlines(std::initializer_list<const char*> messages)
	{
		HeadlineList list;
		for (const char* message : messages) {
			list.emplace_back(new TickerItem(message, "2001-03-11",
				std::string("http://news.example/") + message, "Example Source", false, ""));
		}
		window->Share()->SetHeadlines(std::move(list));
	}

	void Step(int frames)
	{
		for (int i = 0; i < frames; i++)
			window->StepFrame();
	}

	Snapshot Capture()
	{
		Snapshot snapshot;
		EXPECT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
		return snapshot;
	}

	// The ink of the headline whose baseline is at y (rows above it up to the
	// big size, one below for anti-aliasing), left of the counter.
	Ink HeadlineInk(const Snapshot& snapshot, int32 y)
	{
		return InkIn(snapshot, y - 24, y + 1, 0, snapshot.width - 60);
	}

	std::shared_ptr<TickerItem> Selected()
	{
		EXPECT_TRUE(window->Lock());
		std::shared_ptr<TickerItem> item = window->selectedItem;
		window->Unlock();
		return item;
	}

	// Two moves: the first one enters the view, the second is inside it.
	void PointAt(BPoint where)
	{
		BHeadlessDisplay::MouseMoved(window, BPoint(where.x + 1, where.y));
		BHeadlessDisplay::MouseMoved(window, where);
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	}

	TempDir appDir;
	std::unique_ptr<NewsvaneSettings> settings;
	Recorder* recorder = nullptr;
	NWindow* window = nullptr;
};

// Letters without descenders, so that the lowest lit row is the baseline's.
const char* const kHeadline = "HEADLINE TEXT";
const int32 kEntryLine = 159;

}  // namespace

TEST_F(NWindowTest, HeadlineEntersAtTheEntryLineAndRisesOnePixelPerFrame)
{
	Open();
	SetHeadlines({kHeadline});
	int32 baselineOffset = INT32_MIN;
	int frame = 0;
	for (int target : {15, 20, 21, 30, 45}) {
		Step(target - frame);
		frame = target;
		int32 y = kEntryLine - frame;
		Ink ink = HeadlineInk(Capture(), y);
		ASSERT_GT(ink.count, 0) << "frame " << frame;
		if (baselineOffset == INT32_MIN)
			baselineOffset = ink.bottom - y;
		// The lowest lit row keeps its distance to entry line - frames.
		EXPECT_EQ(ink.bottom - y, baselineOffset) << "frame " << frame;
		// Outside the band: standard size, grey 80, at x 40.
		EXPECT_NEAR(ink.left, 40, 2) << "frame " << frame;
		EXPECT_LE(ink.brightest, 90) << "frame " << frame;
		EXPECT_GE(ink.brightest, 70) << "frame " << frame;
	}
	EXPECT_GE(baselineOffset, -2);
	EXPECT_LE(baselineOffset, 0);
}

TEST_F(NWindowTest, InsideTheBandLargerBrighterFurtherLeftWithItsInfo)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	Snapshot outside = Capture();
	Ink before = HeadlineInk(outside, kEntryLine - 30);
	EXPECT_EQ(InkIn(outside, 0, 45).count, 0) << "no info while no headline is in the band";

	// Baseline 79: the middle of the band.
	Step(50);
	Snapshot inside = Capture();
	Ink middle = HeadlineInk(inside, kEntryLine - 80);
	ASSERT_GT(middle.count, 0);
	EXPECT_GT(middle.right - middle.left, (before.right - before.left) * 23 / 20);
	EXPECT_GT(middle.bottom - middle.top, before.bottom - before.top);
	EXPECT_LT(middle.left, 15);
	EXPECT_GE(middle.brightest, 235);

	// Source (light pink) at the top left, counter at the top right, date (red)
	// below the source.
	Ink source = InkIn(inside, 5, 24, 0, 200);
	Ink counter = InkIn(inside, 5, 24, inside.width - 55, inside.width - 1);
	Ink date = InkIn(inside, 26, 44, 0, 200);
	EXPECT_GT(source.count, 0);
	EXPECT_GT(counter.count, 0);
	EXPECT_GT(date.count, 0);
	bool pink = false, red = false;
	for (int32 y = 5; y <= 44; y++) {
		for (int32 x = 0; x < 200; x++) {
			rgb_color c = inside.ColorAt(x, y);
			pink = pink || (c.red > 245 && c.green > 185 && c.green < 215);
			red = red || (c.red > 225 && c.green > 45 && c.green < 75 && c.blue < 75);
		}
	}
	EXPECT_TRUE(pink);
	EXPECT_TRUE(red);
}

TEST_F(NWindowTest, ErasingLeavesNoLitPixelBehind)
{
	Open();
	SetHeadlines({"Erase me: AgjpqyQ", "Second with (brackets) and 123", kHeadline});
	Step(100);
	ASSERT_GT(InkIn(Capture(), 46, 149).count, 0);
	// The sizes change while headlines are on screen; what was drawn must
	// still be erased exactly.
	settings->StdFontSize = 14;
	settings->BigFontSize = 30;
	Step(40);
	window->Share()->SetHeadlines(HeadlineList());
	// Every entry reaches the top within entry line frames.
	Step(kEntryLine + 5);
	Snapshot snapshot = Capture();
	// Only the info lines at the top may remain (they are erased by the next
	// headline that crosses the band).
	EXPECT_EQ(InkIn(snapshot, 46, snapshot.height - 1).count, 0);
}

TEST_F(NWindowTest, EmptyListStaysBlackUntilHeadlinesArrive)
{
	Open();
	Step(20);
	EXPECT_EQ(Capture().CountNot(make_color(0, 0, 0)), 0);
	EXPECT_EQ(Selected(), nullptr);

	SetHeadlines({kHeadline});
	Step(20);
	Ink ink = HeadlineInk(Capture(), kEntryLine - 20);
	EXPECT_GT(ink.count, 0);
	EXPECT_LE(ink.bottom, kEntryLine - 20);
	EXPECT_GE(ink.bottom, kEntryLine - 22);
}

TEST_F(NWindowTest, SingleHeadlineRunsInSeveralCopies)
{
	Open();
	SetHeadlines({kHeadline});
	// A copy enters each time the lowest one has risen 39 pixels, so after 120
	// frames they stand 38 pixels apart at 39, 77, 115 and 153.
	Step(120);
	Snapshot snapshot = Capture();
	for (int32 y : {39, 77, 115, 153})
		EXPECT_GT(HeadlineInk(snapshot, y).count, 0) << y;
	EXPECT_EQ(InkIn(snapshot, 120, 133, 0, snapshot.width - 60).count, 0);
}

TEST_F(NWindowTest, RefillKeepsShownItemsAliveUntilTheyLeave)
{
	Open();
	HeadlineList list;
	list.emplace_back(new TickerItem("OLD ONE", "2001-03-11", "http://o/1", "S", false, ""));
	list.emplace_back(new TickerItem("OLD TWO", "2001-03-11", "http://o/2", "S", false, ""));
	std::weak_ptr<TickerItem> oldOne = list[0];
	std::weak_ptr<TickerItem> oldTwo = list[1];
	window->Share()->SetHeadlines(std::move(list));
	// Both are on screen now: at 114 and 152.
	Step(45);

	HeadlineList fresh;
	fresh.emplace_back(new TickerItem("NEW ONE", "2001-03-11", "http://n/1", "S", false, ""));
	std::weak_ptr<TickerItem> newOne = fresh[0];
	window->Share()->SetHeadlines(std::move(fresh));
	EXPECT_FALSE(oldOne.expired());
	EXPECT_FALSE(oldTwo.expired());

	// The old ones go on rising; the new one enters behind them.
	Step(40);
	Snapshot snapshot = Capture();
	for (int32 y : {74, 112, 150})
		EXPECT_GT(HeadlineInk(snapshot, y).count, 0) << y;

	// Once they have left at the top they are freed.
	Step(120);
	EXPECT_TRUE(oldOne.expired());
	EXPECT_TRUE(oldTwo.expired());
	EXPECT_FALSE(newOne.expired());
}

TEST_F(NWindowTest, HoveredHeadlineIsHighlightedAndAClickSendsItsLink)
{
	Open();
	SetHeadlines({kHeadline, "SECOND"});
	Step(30);
	// Baseline at 129 after the next frame; the pointer a few pixels above it.
	PointAt(BPoint(100, 124));
	Step(1);
	Snapshot snapshot = Capture();
	Ink ink = HeadlineInk(snapshot, 128);
	ASSERT_GT(ink.count, 0);
	bool hover = false;
	for (int32 y = ink.top; y <= ink.bottom; y++) {
		for (int32 x = ink.left; x <= ink.right; x++) {
			rgb_color c = snapshot.ColorAt(x, y);
			hover =
				hover
				|| (c.red >= 250 && std::abs(c.green - 120) <= 6 && std::abs(c.blue - 120) <= 6);
		}
	}
	EXPECT_TRUE(hover) << "no pixel in (255, 120, 120)";
	ASSERT_NE(Selected(), nullptr);
	EXPECT_EQ(Selected()->Message, kHeadline);

	BHeadlessDisplay::Click(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON);
	BMessage select;
	ASSERT_TRUE(recorder->Take(kMsgSelect, &select));
	EXPECT_STREQ(select.FindString("Link"), "http://news.example/HEADLINE TEXT");

	// Away from the headline nothing is highlighted and a click sends nothing.
	PointAt(BPoint(100, 60));
	Step(1);
	EXPECT_EQ(Selected(), nullptr);
	BHeadlessDisplay::Click(window, BPoint(100, 60), B_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{});

	// After the pointer has left, the highlight is gone from the next frame on.
	PointAt(BPoint(100, 123));
	Step(1);
	EXPECT_NE(Selected(), nullptr);
	BHeadlessDisplay::MouseExited(window);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	Step(1);
	EXPECT_EQ(Selected(), nullptr);
}

TEST_F(NWindowTest, SecondaryClickOpensTheMenuAndSettingsPostsOpenOptions)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	PointAt(BPoint(100, 124));

	BHeadlessDisplay::MouseDown(window, BPoint(100, 124), B_SECONDARY_MOUSE_BUTTON);
	BWindow* menu = BHeadlessDisplay::WaitForWindow(nullptr);
	ASSERT_NE(menu, nullptr);
	BRect bounds = menu->Bounds();
	BHeadlessDisplay::Click(menu, BPoint(bounds.Width() / 2, bounds.Height() / 2));
	EXPECT_TRUE(recorder->Take(kMsgOpenOptions, nullptr));
	BHeadlessDisplay::MouseUp(window, BPoint(100, 124));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	// The secondary click selects nothing.
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{});

	// Dismissed with Escape: nothing is posted.
	BHeadlessDisplay::MouseDown(window, BPoint(100, 124), B_SECONDARY_MOUSE_BUTTON);
	menu = BHeadlessDisplay::WaitForWindow(nullptr);
	ASSERT_NE(menu, nullptr);
	BHeadlessDisplay::KeyDown(menu, "\x1b");
	BHeadlessDisplay::MouseUp(window, BPoint(100, 124));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{});
}

// Only moves inside the view make a click a selection: the move that enters
// it does not, and a press that has the secondary button too opens the menu.
TEST_F(NWindowTest, ClickRightAfterEnteringOrWithBothButtonsSelectsNothing)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	PointAt(BPoint(100, 124));
	Step(1);
	ASSERT_NE(Selected(), nullptr);

	// Left and entered again, pressed before any further move; the headline
	// under the pointer in the last frame is still the selected one.
	BHeadlessDisplay::MouseExited(window);
	BHeadlessDisplay::MouseMoved(window, BPoint(100, 124));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	ASSERT_NE(Selected(), nullptr);
	testing::internal::CaptureStdout();
	BHeadlessDisplay::Click(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("outside\n"), std::string::npos);
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{});

	PointAt(BPoint(100, 124));
	BHeadlessDisplay::MouseDown(window, BPoint(100, 124),
		B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
	BWindow* menu = BHeadlessDisplay::WaitForWindow(nullptr);
	ASSERT_NE(menu, nullptr);
	BHeadlessDisplay::KeyDown(menu, "\x1b");
	BHeadlessDisplay::MouseUp(window, BPoint(100, 124));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{});
}

TEST_F(NWindowTest, ResizeRebuildsABlackBitmapAndMovesTheEntryLine)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	BHeadlessDisplay::UserResize(window, 599, 249);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	window->Share()->SetHeadlines(HeadlineList());
	Step(1);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->bitmap->Bounds(), window->Bounds());
	window->Unlock();
	Snapshot snapshot = Capture();
	EXPECT_EQ(snapshot.width, 600);
	EXPECT_EQ(snapshot.height, 250);
	// The moving headline went on from its place (129, then 128) on a new,
	// black bitmap.
	EXPECT_GT(HeadlineInk(snapshot, 128).count, 0);
	EXPECT_EQ(InkIn(snapshot, 135, 249).count, 0);

	// Let it leave, then a new headline enters 10 pixels below the new bottom.
	Step(140);
	SetHeadlines({kHeadline});
	Step(40);
	Ink ink = HeadlineInk(Capture(), 259 - 40);
	EXPECT_GT(ink.count, 0);
	EXPECT_LE(ink.bottom, 259 - 40);
	EXPECT_GE(ink.bottom, 259 - 42);
}

// Where the span leaves a pixel or less per line, the headline that had just
// entered qualified at once for the next one, and the frame never ended.
TEST_F(NWindowTest, EveryFrameEndsWithFewEntriesAtAnySizeAndLineCount)
{
	// Heights as Bounds gives them: pixels - 1, from a window of no pixels up.
	const int32 heights[] = {-1, 0, 1, 2, 5, 9, 19, 60};
	const int32 lineCounts[] = {1, 2, 6, 10, 81, 100000, INT32_MAX};
	for (int32 height : heights) {
		for (int32 lines : lineCounts) {
			SCOPED_TRACE(testing::Message() << "height " << height << ", lines " << lines);
			settings->NumItems = lines;
			Open(BRect(100, 100, 489, 100 + height));
			SetHeadlines({kHeadline, "SECOND"});
			BRect bounds = window->Bounds();
			int32 span = (int32)bounds.bottom + 10 - (int32)bounds.top;
			// A headline enters when the lowest one has risen span / lines
			// pixels, so they stand one pixel less apart, and never closer than
			// one pixel: as many as the span has room for, and the one leaving.
			int32 gap = std::max(span / lines - 1, 1);
			int32 room = span / gap + 1;
			int32 most = 0;
			for (int32 frame = 0; frame < 2 * span + 4; frame++) {
				window->StepFrame();
				most = std::max(most, window->CountEntries());
			}
			EXPECT_GE(most, 1);
			EXPECT_LE(most, room);
			ASSERT_TRUE(window->Lock());
			window->Quit();
			window = nullptr;
		}
	}
}

TEST_F(NWindowTest, UpdateIndicatorComesAndGoesWithTheFetch)
{
	Open();
	BRect indicator(390 - 105, 150 - 50, 389, 149);
	settings->updateService = "Example Service";
	settings->updating = true;
	Step(25);
	Snapshot snapshot = Capture();
	EXPECT_GT(InkIn(snapshot, 100, 124, 285, 389).count, 0) << "\"Updating\"";
	EXPECT_GT(InkIn(snapshot, 125, 149, 285, 389).count, 0) << "service name";
	(void)indicator;

	settings->updating = false;
	Step(1);
	EXPECT_EQ(Capture().CountNot(make_color(0, 0, 0)), 0);
}

TEST_F(NWindowTest, ClosingDuringResizesStopsTheAnimationAndKeepsTheLastFrame)
{
	Open();
	SetHeadlines({kHeadline});
	window->PostMessage(kMsgStartAnimation);
	auto share = window->Share();
	for (int i = 0; i < 20; i++)
		BHeadlessDisplay::UserResize(window, 300 + i * 7, 100 + i * 3);
	BHeadlessDisplay::UserMove(window, BPoint(50, 60));
	BHeadlessDisplay::CloseRequest(window);
	// The window asks the application to quit once its thread has ended.
	EXPECT_TRUE(recorder->Take(B_QUIT_REQUESTED, nullptr, 60000000));
	EXPECT_TRUE(share->IsClosed());
	BRect frame = share->Frame();
	EXPECT_EQ(frame.LeftTop(), BPoint(50, 60));
	EXPECT_EQ(frame.Width(), 300 + 19 * 7);
	EXPECT_EQ(frame.Height(), 100 + 19 * 3);
	window = nullptr;
}

TEST_F(NWindowTest, QuitWithoutAskingStillEndsTheAnimationFirst)
{
	Open();
	SetHeadlines({kHeadline});
	window->PostMessage(kMsgStartAnimation);
	// Wait until frames are being shown by the thread.
	int64 shown = BHeadlessDisplay::PresentCount(window);
	for (int i = 0; i < 200 && BHeadlessDisplay::PresentCount(window) < shown + 3; i++)
		snooze(20000);
	ASSERT_GE(BHeadlessDisplay::PresentCount(window), shown + 3);
	ASSERT_TRUE(window->Lock());
	window->Quit();
	window = nullptr;
}

// At another scale the ticker is the same in logical units and its pixels
// are the scale's times as many: the bitmap is drawn at device resolution,
// the headline's text is as many times as tall at the same logical place,
// the pointer selects the headline under it, and the erase still leaves no
// lit pixel.
TEST_F(NWindowTest, AtAScaleTheTickerKeepsItsLayoutInMorePixels)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	Ink one = HeadlineInk(Capture(), 129);
	ASSERT_GT(one.count, 0);
	Close();

	for (float scale : {2.0f, 1.5f}) {
		HeadlessScale atScale(scale);
		Open();
		SetHeadlines({kHeadline, "SECOND"});
		Step(30);
		Snapshot snapshot = Capture();
		int32 width = int32(std::lround(390 * scale));
		EXPECT_EQ(snapshot.width, width) << scale;
		EXPECT_EQ(snapshot.height, int32(std::lround(150 * scale))) << scale;
		ASSERT_TRUE(window->Lock());
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 389, 149));
		EXPECT_EQ(window->bitmap->Bounds(), window->Bounds());
		EXPECT_EQ(window->bitmap->BytesPerRow(), (width * 2 + 3) & ~3) << scale;
		window->Unlock();

		Ink ink = InkIn(snapshot, int32((129 - 24) * scale), int32((129 + 1) * scale) + 1, 0,
			snapshot.width - int32(60 * scale));
		ASSERT_GT(ink.count, 0) << scale;
		EXPECT_NEAR(ink.bottom + 1, (one.bottom + 1) * scale, 1.5) << scale;
		EXPECT_NEAR(ink.bottom - ink.top + 1, (one.bottom - one.top + 1) * scale, 1.5 * scale)
			<< scale;
		// Hinting rounds each advance to a whole pixel at each size.
		EXPECT_NEAR(ink.right - ink.left + 1, (one.right - one.left + 1) * scale,
			0.07 * (one.right - one.left + 1) * scale)
			<< scale;
		EXPECT_NEAR(ink.left, one.left * scale, 1.5 * scale) << scale;

		// The pointer in logical units, a few above the baseline (129, then 128).
		PointAt(BPoint(100, 124));
		Step(1);
		ASSERT_NE(Selected(), nullptr) << scale;
		EXPECT_EQ(Selected()->Message, kHeadline);
		BHeadlessDisplay::Click(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON);
		BMessage select;
		ASSERT_TRUE(recorder->Take(kMsgSelect, &select));
		EXPECT_STREQ(select.FindString("Link"), "http://news.example/HEADLINE TEXT");

		// Sizes changed on screen and everything left at the top: nothing
		// lit below the info lines.
		int32 standard = settings->StdFontSize, big = settings->BigFontSize;
		settings->StdFontSize = 14;
		settings->BigFontSize = 30;
		Step(40);
		window->Share()->SetHeadlines(HeadlineList());
		Step(kEntryLine + 5);
		snapshot = Capture();
		EXPECT_EQ(InkIn(snapshot, int32(46 * scale), snapshot.height - 1).count, 0) << scale;
		settings->StdFontSize = standard;
		settings->BigFontSize = big;
		Close();
	}
}

// A ticker whose window moves to a monitor of another scale makes its bitmap
// again at that scale, so that it is drawn sharp there instead of scaled.
TEST_F(NWindowTest, OnAMonitorOfAnotherScaleTheBitmapIsMadeAgainAtIt)
{
	HeadlessScale restore(1);
	Open();
	SetHeadlines({kHeadline});
	Step(10);
	BHeadlessDisplay::MoveToScale(window, 2);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	Step(5);
	Snapshot snapshot = Capture();
	EXPECT_EQ(snapshot.width, 780);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->bitmap->Bounds(), window->Bounds());
	EXPECT_EQ(window->bitmap->BytesPerRow(), 780 * 2);
	window->Unlock();
	Close();
}

// A headline that reads right to left and is wider than the window between
// its indents ends (starts) the indent away from the right edge and is cut
// on the left; one that fits, and every left-to-right one, starts at the
// left indent.
TEST_F(NWindowTest, RightToLeftHeadlineTooWideStartsAtTheRightIndent)
{
	const std::string longUrdu = "امریکی عسکری امداد کی بندش کی وجوہات: انڈیا سے جنگ، جوہری "
								 "پروگرام اور اب دہشت گردوں کی پشت پناہی";
	const std::string longLatin = "MARKETS STEADY AS THE CENTRAL BANK HOLDS ITS RATE FOR "
								  "A THIRD MONTH IN A ROW";
	struct {
		std::string message;
		bool cutOnTheLeft;
	} cases[] = {
		{longUrdu, true},
		{"پاکستان میں بارش", false},
		{longLatin, false},
		// A Latin name before the Urdu makes the line left to right.
		{"BBC " + longUrdu, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.message);
		Open();
		HeadlineList list;
		list.emplace_back(
			new TickerItem(c.message, "2001-03-11", "http://news.example/", "Source", false, ""));
		window->Share()->SetHeadlines(std::move(list));
		// Outside the band (baseline 129): the standard size, indent 40.
		Step(30);
		Ink ink = InkIn(Capture(), 129 - 20, 129 + 4);
		ASSERT_GT(ink.count, 0);
		if (c.cutOnTheLeft) {
			EXPECT_EQ(ink.left, 0);
			EXPECT_LE(ink.right, 390 - 40);
			EXPECT_GE(ink.right, 390 - 40 - 3);
		} else {
			EXPECT_GE(ink.left, 40 - 2);
			EXPECT_LE(ink.left, 40 + 2);
		}
		Close();
	}
}

// The second press of a double click on the headline the first one
// selected does nothing; a double click whose presses hit two headlines,
// or a new single click, selects.
TEST_F(NWindowTest, DoubleClickSelectsItsHeadlineOnce)
{
	Open();
	SetHeadlines({kHeadline});
	Step(30);
	PointAt(BPoint(100, 124));
	Step(1);
	ASSERT_NE(Selected(), nullptr);

	BHeadlessDisplay::MouseDown(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON, 1);
	BHeadlessDisplay::MouseUp(window, BPoint(100, 124));
	BHeadlessDisplay::MouseDown(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON, 2);
	BHeadlessDisplay::MouseUp(window, BPoint(100, 124));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{kMsgSelect});

	BHeadlessDisplay::Click(window, BPoint(100, 124), B_PRIMARY_MOUSE_BUTTON);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{kMsgSelect});

	// The first press on nothing, the second on a headline: that one opens.
	PointAt(BPoint(100, 20));
	Step(1);
	ASSERT_EQ(Selected(), nullptr);
	BHeadlessDisplay::MouseDown(window, BPoint(100, 20), B_PRIMARY_MOUSE_BUTTON, 1);
	BHeadlessDisplay::MouseUp(window, BPoint(100, 20));
	PointAt(BPoint(100, 123));
	Step(1);
	ASSERT_NE(Selected(), nullptr);
	BHeadlessDisplay::MouseDown(window, BPoint(100, 123), B_PRIMARY_MOUSE_BUTTON, 2);
	BHeadlessDisplay::MouseUp(window, BPoint(100, 123));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(recorder->Drain(), std::vector<uint32>{kMsgSelect});
}

// Without headlines the window says why, centred on the band, in the info
// texts' colours, what above and why below; a line too wide is wrapped. It
// goes when a headline enters. With headlines the note stands where the
// update indicator does, between cycles only.
TEST_F(NWindowTest, NoticeSaysWhyThereAreNoHeadlinesAndTheNoteWhatFailed)
{
	const rgb_color info = make_color(255, 200, 200);
	const rgb_color reason = make_color(240, 60, 60);
	auto extent = [](const Snapshot& snapshot, rgb_color color) {
		Ink ink;
		for (int32 y = 0; y < snapshot.height; y++) {
			for (int32 x = 0; x < snapshot.width; x++) {
				// As the 16-bit bitmap keeps it, where a glyph covers a pixel
				// whole.
				rgb_color c = snapshot.ColorAt(x, y);
				if (std::abs(c.red - color.red) > 8 || std::abs(c.green - color.green) > 8
					|| std::abs(c.blue - color.blue) > 8)
					continue;
				ink.count++;
				ink.left = std::min(ink.left, x);
				ink.right = std::max(ink.right, x);
				ink.top = std::min(ink.top, y);
				ink.bottom = std::max(ink.bottom, y);
			}
		}
		return ink;
	};

	Open();
	window->Share()->SetNotice({"No news: 4 of 4 services failed", "host not found"}, "");
	Step(2);
	Snapshot snapshot = Capture();
	Ink what = extent(snapshot, info), why = extent(snapshot, reason);
	ASSERT_GT(what.count, 0);
	ASSERT_GT(why.count, 0);
	EXPECT_LE(std::abs(what.left + what.right - 390), 4) << what.left << ".." << what.right;
	EXPECT_LE(std::abs(why.left + why.right - 390), 4) << why.left << ".." << why.right;
	// The band's middle is at 79.
	EXPECT_LT(what.bottom, why.top);
	EXPECT_LT(what.top, 79);
	EXPECT_GT(why.bottom, 79);

	// Wider than the window: two lines, each within it.
	window->Share()->SetNotice(
		{"Choose the settings and press Apply to fetch the news and read the headlines"}, "");
	Step(1);
	snapshot = Capture();
	what = extent(snapshot, info);
	EXPECT_EQ(extent(snapshot, reason).count, 0) << "the last notice is not all erased";
	EXPECT_GE(what.left, 10);
	EXPECT_LE(what.right, 380);
	EXPECT_GT(what.bottom - what.top, 20);

	window->Share()->SetNotice({"Fetching news..."}, "2 of 10 failed");
	SetHeadlines({kHeadline});
	Step(1);
	snapshot = Capture();
	EXPECT_EQ(InkIn(snapshot, 0, 99).count, 0) << "the notice stays with a headline shown";
	Ink note = InkIn(snapshot, 100, 124, 285, 389);
	EXPECT_GT(note.count, 0) << "no note";

	// From a cycle's start until the application tells what it found.
	settings->updateService = "Example Service";
	settings->updating = true;
	Step(1);
	settings->updating = false;
	Step(1);
	EXPECT_EQ(InkIn(Capture(), 100, 124, 285, 389).count, 0) << "the note is the last cycle's";
	window->Share()->SetNotice({}, "2 of 10 failed");
	Step(1);
	EXPECT_GT(InkIn(Capture(), 100, 124, 285, 389).count, 0) << "no note after the cycle";
}
