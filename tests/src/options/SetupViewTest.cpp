/*
 * Drives the Options window on a headless display with simulated clicks and keys. The fixture
 * writes two services to a temporary directory, loads settings from it and creates an application
 * whose queue the tests read themselves. Open builds the window on those settings; a test then
 * edits controls, usually presses Apply or closes the window, and compares the settings and the
 * posted message codes. Controls are read and changed under the window's lock, and simulated input
 * is followed by a wait until its effect is complete.
 */
#include "options/SetupView.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "Button.h"
#include "CheckBox.h"
#include "HeadlessDisplay.h"
#include "HeadlessWindows.h"
#include "ListView.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "TextControl.h"

#include "common/AppMessages.h"
#include "options/SetupWnd.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "TempDir.h"

namespace {

// In microseconds, so 10 seconds. It is an upper bound: waits end as soon as their condition
// holds.
const bigtime_t kWait = 10000000;
const BRect kOptionsFrame(40, 40, 270, 470);

// The application the Options window talks to. It never runs: the tests take
// what the window posts to it straight from its queue.
class QueueApp : public BApplication {
public:
	QueueApp() : BApplication("application/x-vnd.Newsvane-options-test") {}

	// The codes posted so far, waiting up to timeout for the first one.
	std::vector<uint32> Take(bigtime_t timeout = 0)
	{
		std::vector<uint32> codes;
		bigtime_t deadline = system_time() + timeout;
		// Only the first message is waited for. Once codes has an entry the limit becomes the
		// present moment, so the loop drains what is already queued and stops. A message taken
		// from the queue belongs to the taker, hence the delete.
		while (BMessage* message = NextMessage(codes.empty() ? deadline : system_time())) {
			codes.push_back(message->what);
			delete message;
		}
		return codes;
	}
};

// Compares pointers without following them, so it may be asked about a window that has already
// deleted itself.
bool IsShown(BWindow* window)
{
	std::vector<BWindow*> windows = BHeadlessDisplay::Windows();
	return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Settings as far as the Options window edits them.
struct Values {
	// A plain copy, detached from the live settings, so that whole states can be prepared and
	// compared field by field.
	bool useProxy;
	std::string proxyServer;
	std::string proxyPort;
	bool pollOnce;
	int32 pollInterval;
	int32 stdFontSize;
	int32 bigFontSize;
	int32 numItems;
	bool filterPast;
	bool onlyNew;
	int32 pastDays;
	bool onAllWS;

	// The initialisers are matched to the members by position. Swapping two int32 entries would
	// still compile and silently mix up the fields.
	static Values Of(const NewsvaneSettings& settings)
	{
		return {settings.UseProxy, settings.ProxyServer.String(), settings.ProxyPort.String(),
			settings.PollOnce, settings.PollInterval, settings.StdFontSize, settings.BigFontSize,
			settings.NumItems, settings.FilterPast, settings.OnlyNew, settings.PastDays,
			settings.OnAllWS};
	}
	// Writes each field of the struct, so nothing from an earlier table row stays behind.
	void Into(NewsvaneSettings* settings) const
	{
		settings->UseProxy = useProxy;
		settings->ProxyServer = proxyServer;
		settings->ProxyPort = proxyPort;
		settings->PollOnce = pollOnce;
		settings->PollInterval = pollInterval;
		settings->StdFontSize = stdFontSize;
		settings->BigFontSize = bigFontSize;
		settings->NumItems = numItems;
		settings->FilterPast = filterPast;
		settings->OnlyNew = onlyNew;
		settings->PastDays = pastDays;
		settings->OnAllWS = onAllWS;
	}
};

class SetupViewTest : public testing::Test {
protected:
	// Runs once, before the first test creates an application or a window.
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }

	void SetUp() override
	{
		for (const char* name : {"Alpha", "Beta"}) {
			// A service is a text file of three lines, its name, its URL and its script, with the
			// script itself beside it.
			WriteFile(fDir.File(std::string("Services/") + name + ".service"),
				std::string(name) + "\nhttp://127.0.0.1:1/" + name + "\n" + name + ".pl\n");
			WriteFile(fDir.File(std::string("Services/") + name + ".pl"), "print 1;\n");
		}
		fApp = std::make_unique<QueueApp>();
		settings = std::make_unique<NewsvaneSettings>(BPath(fDir.Path().c_str()), "2026-12-22");
		ASSERT_TRUE(settings->isInit);
		ASSERT_EQ(settings->Services.CountItems(), 2);
	}

	void TearDown() override
	{
		// Still set only if the test did not see the window close. Quit() needs the lock and
		// deletes the window, so no Unlock() follows. The window must go before the settings,
		// because its list shows service objects that the settings own.
		if (window != nullptr && window->Lock())
			window->Quit();
		window = nullptr;
		fApp->Take();
		settings.reset();
		fApp.reset();
	}

	// The window as the application opens it: constructed, filled, shown.
	void Open(bool show = true)
	{
		window = new SetupWnd(kOptionsFrame, settings.get());
		view = window->setupView;
		window->Init();
		if (show) {
			window->Show();
			ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
		}
	}

	// The function has to return something, since its result is stored before the unlock; lambdas
	// that merely set controls therefore return 0.
	template <typename F> auto Locked(F function)
	{
		window->Lock();
		auto result = function();
		window->Unlock();
		return result;
	}

	BPoint Middle(BView* control)
	{
		return Locked([&] {
			// Goes by way of screen coordinates because a control's bounds are relative to itself,
			// while the simulated click takes a point in the window.
			BRect frame = window->ConvertFromScreen(control->ConvertToScreen(control->Bounds()));
			return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		});
	}

	void Click(BView* control)
	{
		BHeadlessDisplay::Click(window, Middle(control));
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	}

	// Presses "Apply" and answers the alert, if one comes, with Enter; returns
	// its text ("" when the settings were accepted).
	std::string Apply()
	{
		// Sent without the wait in Click(), because the window may be gone once this click has
		// been handled.
		BHeadlessDisplay::Click(window, Middle(view->okButton));
		BWindow* shown = nullptr;
		// Either the alert comes up or the window closes.
		bigtime_t deadline = system_time() + kWait;
		// Polls every millisecond for either outcome. The text is also empty if the deadline
		// passes with neither, so a caller that expects acceptance has to check as well that the
		// window is gone.
		while (system_time() < deadline) {
			for (BWindow* candidate : BHeadlessDisplay::Windows()) {
				if (dynamic_cast<BAlert*>(candidate) != nullptr)
					shown = candidate;
			}
			if (shown != nullptr || !IsShown(window))
				break;
			snooze(1000);
		}
		if (shown == nullptr)
			return "";
		BAlert* alert = static_cast<BAlert*>(shown);
		EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(alert, kWait));
		EXPECT_STREQ(alert->Title(), "Error");
		EXPECT_EQ(alert->CountButtons(), 1);
		EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Ok");
		EXPECT_EQ(alert->Type(), B_INFO_ALERT);
		std::string text = alert->Text();
		BHeadlessDisplay::KeyDown(alert, "\n");
		EXPECT_TRUE(WaitUntilGone(alert));
		// With the alert gone, the window still has to finish handling the Apply; the settings and
		// controls are read after that.
		EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
		return text;
	}

	TempDir fDir;
	std::unique_ptr<QueueApp> fApp;
	std::unique_ptr<NewsvaneSettings> settings;
	// Plain pointers, because a BWindow deletes itself, and its view with it, when it quits. A
	// test that sees the window close must set this to null, or TearDown would lock a deleted
	// object.
	SetupWnd* window = nullptr;
	SetupView* view = nullptr;
};

}  // namespace

TEST(ReadNumber, ReadsLikeStrtolInBaseTenWithin32Bits)
{
	// Reading stops at the first character that is no decimal digit, so "0x10" gives 0 and "1e3"
	// gives 1. Large values are clamped and not wrapped: 4294967296 is 2 to the power of 32 and
	// would wrap to 0, but INT32_MAX is expected.
	struct {
		const char* text;
		int32 expected;
	} cases[] = {
		{"", 0},
		{"x", 0},
		{"81x", 81},
		{"  42", 42},
		{"+4", 4},
		{"-3", -3},
		{"0", 0},
		{"007", 7},
		{"0x10", 0},
		{"1e3", 1},
		{" - 5", 0},
		{"2147483647", INT32_MAX},
		{"2147483648", INT32_MAX},
		{"99999999999999999999", INT32_MAX},
		{"-2147483649", INT32_MIN},
		{"4294967296", INT32_MAX},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.text);
		EXPECT_EQ(ReadNumber(row.text), row.expected);
	}
	EXPECT_EQ(ReadNumber(nullptr), 0);
}

TEST_F(SetupViewTest, ControlsStandWhereTheLayoutPutsThem)
{
	Open(false);
	EXPECT_STREQ(window->Title(), "Options");
	EXPECT_EQ(window->Look(), B_FLOATING_WINDOW_LOOK);
	EXPECT_EQ(window->Feel(), B_NORMAL_WINDOW_FEEL);
	EXPECT_EQ(window->Flags(), 0u);
	EXPECT_STREQ(view->Name(), "OptionView");
	EXPECT_EQ(view->Frame(), BRect(0, 0, 230, 430));

	// Rows follow the order of the view's children. Where keepsHeight is false the frame's height
	// is nominal: "ProxyCB" is listed from 20 to 23, and the control must have grown beyond that,
	// while its left, top and right edges stay exact.
	struct {
		const char* name;
		const char* label;
		uint32 command;
		BRect frame;
		bool keepsHeight;
	} table[] = {
		{"ProxyCB", "use proxy", 'SWpr', {20, 20, 190, 23}, false},
		{"ProxyServer", "Proxy Server", 0, {40, 40, 190, 43}, false},
		{"ProxyPort", "Proxy Port", 0, {40, 60, 190, 63}, false},
		{"PollCB", "Poll Once", 'SWcp', {20, 90, 190, 93}, false},
		{"PollInterval", "Poll Interval", 0, {40, 110, 190, 113}, false},
		{"StdFontSize", "std. Font Size", 0, {20, 140, 190, 143}, false},
		{"BitFontSize", "big Font Size", 0, {20, 160, 190, 163}, false},
		{"NumVisibleItems", "# visible lines", 0, {20, 180, 190, 183}, false},
		{"FilterDates", "filter by age", 'SWfD', {20, 210, 100, 213}, false},
		{"FilterDays", "days", 0, {40, 230, 100, 253}, true},
		{"OnlyNew", "show only new", 'SWfD', {110, 210, 230, 213}, false},
		{"ShowAll", "show all", 'SWfD', {110, 230, 230, 233}, false},
		{"OnAllWS", "show on all workspaces", 'SWWS', {20, 260, 200, 283}, true},
		{"Scroll", nullptr, 0, {38, 288, 182, 375}, true},
		{"OkButton", "Apply", 'SWok', {20, 390, 100, 410}, true},
		{"CancelButton", "Cancel", 'SWca', {120, 390, 200, 410}, true},
	};
	window->Lock();
	ASSERT_EQ(view->CountChildren(), int32(std::size(table)));
	for (int32 i = 0; i < view->CountChildren(); i++) {
		const auto& row = table[i];
		SCOPED_TRACE(row.name);
		BView* child = view->ChildAt(i);
		EXPECT_STREQ(child->Name(), row.name);
		EXPECT_EQ(child->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
		BRect frame = child->Frame();
		EXPECT_EQ(frame.LeftTop(), row.frame.LeftTop());
		EXPECT_EQ(frame.right, row.frame.right);
		if (row.keepsHeight)
			EXPECT_EQ(frame.bottom, row.frame.bottom);
		else
			EXPECT_GT(frame.bottom, row.frame.bottom);
		// Grown controls stay clear of the others.
		for (int32 j = 0; j < view->CountChildren(); j++) {
			if (j != i) {
				EXPECT_FALSE(frame.Intersects(view->ChildAt(j)->Frame()))
					<< view->ChildAt(j)->Name();
			}
		}
		BControl* control = dynamic_cast<BControl*>(child);
		// The scroll view is the one row without a label; it is no BControl, and the checks below
		// do not apply to it.
		if (row.label == nullptr) {
			EXPECT_EQ(control, nullptr);
			continue;
		}
		ASSERT_NE(control, nullptr);
		EXPECT_STREQ(control->Label(), row.label);
		EXPECT_EQ(control->Command(), row.command);
		EXPECT_EQ(control->Target(), view);
		// Disabled controls are not navigable. The window opens with first-start settings, so the
		// proxy fields, the interval and the days are expected without B_NAVIGABLE.
		EXPECT_EQ(control->Flags() & (B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS),
			uint32(B_WILL_DRAW) | (control->IsEnabled() ? uint32(B_NAVIGABLE) : 0u));

		// Every label fits: a text control's label ends before its field,
		// which keeps room to show a few digits; a box's label fits its frame.
		if (BTextControl* text = dynamic_cast<BTextControl*>(control)) {
			EXPECT_LT(text->LabelEnd(), text->Divider());
			EXPECT_GE(text->FieldFrame().Width(), 20);
		} else if (dynamic_cast<BButton*>(control) == nullptr) {
			float width;
			control->GetPreferredSize(&width, nullptr);
			// A BRect's Width() is right minus left, one less than the pixels it covers: 20 to 190
			// gives 170 but spans 171.
			EXPECT_LE(width, frame.Width() + 1);
		}
	}

	BScrollView* scroll = dynamic_cast<BScrollView*>(view->FindView("Scroll"));
	ASSERT_NE(scroll, nullptr);
	EXPECT_EQ(scroll->Border(), B_FANCY_BORDER);
	EXPECT_EQ(scroll->Target(), view->serviceList);
	// The list lies 2 units inside the scroll view on each side: 38 to 182 is 144 wide, so it runs
	// from 2 to 142, and 288 to 375 is 87 high, so it runs from 2 to 85.
	EXPECT_EQ(view->serviceList->Frame(), BRect(2, 2, 142, 85));
	EXPECT_STREQ(view->serviceList->Name(), "ServiceList");
	EXPECT_EQ(view->serviceList->ListType(), B_SINGLE_SELECTION_LIST);
	EXPECT_EQ(view->serviceList->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS));
	EXPECT_EQ(window->DefaultButton(), view->okButton);
	EXPECT_STREQ(view->stdFontSize->Name(), "StdFontSize");
	window->Unlock();
}

TEST_F(SetupViewTest, InitFillsTheControlsAndTheEnabledStates)
{
	// The first five flags are the settings going in, the numbers are the control values expected,
	// and the last three say which fields are enabled. The days field follows the radio button and
	// not the setting: in the last row FilterPast is true, yet "only new" has taken over the group
	// and the field is disabled.
	struct {
		const char* name;
		bool useProxy, pollOnce, filterPast, onlyNew, onAllWS;
		int32 proxyCB, pollCB, filterDates, onlyNewValue, showAll, onAllWSValue;
		bool serverEnabled, intervalEnabled, daysEnabled;
	} cases[] = {
		{"first start", false, true, false, false, false, 0, 1, 0, 0, 1, 0, false, false, false},
		{"proxy, polling, age", true, false, true, false, true, 1, 0, 1, 0, 0, 1, true, true, true},
		{"only new", false, false, false, true, false, 0, 0, 0, 1, 0, 0, false, true, false},
		// One radio group: the later one wins.
		{"age and only new", true, true, true, true, false, 1, 1, 0, 1, 0, 0, true, false, false},
	};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.name);
		settings->UseProxy = row.useProxy;
		settings->PollOnce = row.pollOnce;
		settings->FilterPast = row.filterPast;
		settings->OnlyNew = row.onlyNew;
		settings->OnAllWS = row.onAllWS;
		settings->ProxyServer = std::string("proxy.local");
		settings->ProxyPort = std::string("8080");
		settings->PollInterval = 30;
		settings->StdFontSize = 19;
		settings->BigFontSize = 23;
		settings->NumItems = 6;
		// A negative number of days is shown as stored, with its sign.
		settings->PastDays = -2;
		Open(false);
		window->Lock();
		EXPECT_EQ(view->proxyCB->Value(), row.proxyCB);
		EXPECT_EQ(view->pollCB->Value(), row.pollCB);
		EXPECT_EQ(view->filterDates->Value(), row.filterDates);
		EXPECT_EQ(view->onlyNew->Value(), row.onlyNewValue);
		EXPECT_EQ(view->showAll->Value(), row.showAll);
		EXPECT_EQ(view->onAllWS->Value(), row.onAllWSValue);
		EXPECT_EQ(view->proxyServer->IsEnabled(), row.serverEnabled);
		EXPECT_EQ(view->proxyPort->IsEnabled(), row.serverEnabled);
		EXPECT_EQ(view->pollInterval->IsEnabled(), row.intervalEnabled);
		EXPECT_EQ(view->filterDays->IsEnabled(), row.daysEnabled);
		EXPECT_STREQ(view->proxyServer->Text(), "proxy.local");
		EXPECT_STREQ(view->proxyPort->Text(), "8080");
		EXPECT_STREQ(view->pollInterval->Text(), "30");
		EXPECT_STREQ(view->stdFontSize->Text(), "19");
		EXPECT_STREQ(view->bigFontSize->Text(), "23");
		EXPECT_STREQ(view->numVisibleItems->Text(), "6");
		EXPECT_STREQ(view->filterDays->Text(), "-2");
		window->Unlock();
		window->Lock();
		window->Quit();
		window = nullptr;
	}
}

TEST_F(SetupViewTest, TheListShowsTheSettingsOwnServicesWithTheirMarkers)
{
	NewsService* first = settings->ServiceAt(0);
	NewsService* second = settings->ServiceAt(1);
	second->IsActive = false;
	Open();
	window->Lock();
	ASSERT_EQ(view->serviceList->CountItems(), 2);
	// The rows are the NewsService objects themselves, not copies, so the list must not delete
	// them when the window closes.
	EXPECT_EQ(view->serviceList->ItemAt(0), first);
	EXPECT_EQ(view->serviceList->ItemAt(1), second);
	// Both markers are two characters long, an asterisk and a space or two spaces, so the names
	// line up.
	EXPECT_EQ(std::string(first->Text()), "* " + first->ServiceName);
	EXPECT_EQ(std::string(second->Text()), "  " + second->ServiceName);
	window->Unlock();

	// Selecting a row changes nothing; closing the window deletes no service.
	BRect row = Locked([&] { return view->serviceList->ItemFrame(1); });
	// Aims at the middle of the second row: a point in the list's coordinates, converted to the
	// screen and then to the window.
	BPoint where = Locked([&] {
		return window->ConvertFromScreen(
			view->serviceList->ConvertToScreen(BPoint(20, (row.top + row.bottom) / 2)));
	});
	BHeadlessDisplay::Click(window, where);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	EXPECT_EQ(Locked([&] { return view->serviceList->CurrentSelection(); }), 1);
	window->Lock();
	window->Quit();
	window = nullptr;
	ASSERT_EQ(settings->Services.CountItems(), 2);
	EXPECT_EQ(settings->ServiceAt(0), first);
	EXPECT_TRUE(first->isInit);
	EXPECT_FALSE(second->IsActive);

	// Nor does the selection outlive the window: it is not stored with the
	// service and the next Options window opens without one.
	EXPECT_FALSE(second->IsSelected());
	BMessage archive;
	ASSERT_EQ(second->Archive(&archive, true), B_OK);
	// FindBool also returns false when the field is absent, so this holds whether the flag is left
	// out or stored as false.
	EXPECT_FALSE(archive.FindBool("_sel"));
	Open();
	EXPECT_EQ(Locked([&] { return view->serviceList->CurrentSelection(); }), -1);
}

TEST_F(SetupViewTest, TogglesUpdateTheEnabledStatesAtOnce)
{
	Open();
	// Four enabled flags (server, port, interval, days) followed by the three radio values (by
	// age, only new, all).
	auto states = [&] {
		return Locked([&] {
			return std::vector<int32>{view->proxyServer->IsEnabled(), view->proxyPort->IsEnabled(),
				view->pollInterval->IsEnabled(), view->filterDays->IsEnabled(),
				view->filterDates->Value(), view->onlyNew->Value(), view->showAll->Value()};
		});
	};
	// First start: proxy off, poll once, no filter.
	EXPECT_EQ(states(), (std::vector<int32>{0, 0, 0, 0, 0, 0, 1}));
	// The steps build on each other, and each expectation is the state after all clicks so far.
	// Choosing "filter by age" enables the days and clears "show all"; choosing "show only new"
	// right after disables the days again.
	struct {
		std::function<BView*()> control;
		std::vector<int32> expected;
	} steps[] = {
		{[&] { return view->proxyCB; }, {1, 1, 0, 0, 0, 0, 1}},
		{[&] { return view->pollCB; }, {1, 1, 1, 0, 0, 0, 1}},
		{[&] { return view->filterDates; }, {1, 1, 1, 1, 1, 0, 0}},
		{[&] { return view->onlyNew; }, {1, 1, 1, 0, 0, 1, 0}},
		{[&] { return view->showAll; }, {1, 1, 1, 0, 0, 0, 1}},
		{[&] { return view->proxyCB; }, {0, 0, 1, 0, 0, 0, 1}},
		{[&] { return view->pollCB; }, {0, 0, 0, 0, 0, 0, 1}},
		{[&] { return view->onAllWS; }, {0, 0, 0, 0, 0, 0, 1}},
	};
	for (const auto& step : steps) {
		BView* control = step.control();
		SCOPED_TRACE(control->Name());
		Click(control);
		EXPECT_EQ(states(), step.expected);
	}
	// "show on all workspaces" only takes effect through "Apply".
	EXPECT_EQ(Locked([&] { return view->onAllWS->Value(); }), 1);
	EXPECT_FALSE(settings->OnAllWS);
	// Toggling is handled within the window; nothing may reach the application before Apply.
	EXPECT_TRUE(fApp->Take().empty());
}

TEST_F(SetupViewTest, TabWalksTheControlsInTheirOrder)
{
	// These three settings enable every text field. With first-start settings Tab would pass over
	// the disabled ones.
	settings->UseProxy = true;
	settings->PollOnce = false;
	settings->FilterPast = true;
	Open();
	std::vector<std::string> walked;
	// There are 16 stops, so the 17th Tab shows the walk wrapping round to the first. The list is
	// a stop in place of the scroll view that holds it.
	for (int i = 0; i < 17; i++) {
		BHeadlessDisplay::KeyDown(window, "\t");
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
		walked.push_back(Locked([&] {
			BView* focus = window->CurrentFocus();
			return std::string(focus != nullptr ? focus->Name() : "(none)");
		}));
	}
	EXPECT_EQ(walked,
		(std::vector<std::string>{"ProxyCB", "ProxyServer", "ProxyPort", "PollCB", "PollInterval",
			"StdFontSize", "BitFontSize", "NumVisibleItems", "FilterDates", "FilterDays", "OnlyNew",
			"ShowAll", "OnAllWS", "ServiceList", "OkButton", "CancelButton", "ProxyCB"}));
}

// The fields are written in a fixed order as soon as each is read; the first
// refused value stops the rest. Each row starts from the same old settings and
// the same new entries, and spoils or changes one of them.
TEST_F(SetupViewTest, ApplyValidatesAndWritesInOrder)
{
	// Numbered in the order of the checks, so that "stage > kPort" means the port was accepted.
	// The values also index alerts below, where kFlags has an empty text because no row is refused
	// there.
	enum Stage : int { kFlags, kPort, kInterval, kStd, kBig, kLines, kDays, kAccepted };
	// The two sets differ in every field except onlyNew, so a field written or skipped by mistake
	// shows. The last row covers onlyNew.
	const Values oldValues = {false, "old.host", "1", true, 5, 19, 23, 4, false, false, 7, false};
	const Values newValues = {true, "new.host", "3128", false, 15, 20, 24, 5, true, false, 9, true};
	const char* alerts[] = {"", "Please enter a valid port number",
		"Please enter an interval [min]", "Please enter a valid font size [8-30]",
		"Please enter a valid font size [8-30]", "Please enter a valid # of visible items [2..10]",
		"Please enter a valid # of days"};

	// edit changes the controls after the new entries are in place, and stored adjusts what an
	// accepted Apply should have written. Refused rows leave stored empty, as the refused value is
	// not written. The port is checked as a number but kept as text, which is why "81x" is
	// accepted and stored unchanged.
	struct Row {
		const char* name;
		std::function<void(SetupView*)> edit;
		Stage refusedAt;
		std::function<void(Values*)> stored;
	} rows[] = {
		{"all new", [](SetupView*) {}, kAccepted, [](Values*) {}},
		{"no proxy, empty port",
			[](SetupView* v) {
				// With the proxy off the port is not checked, so an empty one is accepted and
				// stored as it is.
				v->proxyCB->SetValue(0);
				v->proxyPort->SetText("");
			},
			kAccepted,
			[](Values* s) {
				s->useProxy = false;
				s->proxyPort = "";
			}},
		{"proxy, empty port", [](SetupView* v) { v->proxyPort->SetText(""); }, kPort, {}},
		{"proxy, port 0", [](SetupView* v) { v->proxyPort->SetText("0"); }, kPort, {}},
		{"proxy, port without digits", [](SetupView* v) { v->proxyPort->SetText("http"); }, kPort,
			{}},
		{"port 81x as typed", [](SetupView* v) { v->proxyPort->SetText("81x"); }, kAccepted,
			[](Values* s) { s->proxyPort = "81x"; }},
		{"interval empty", [](SetupView* v) { v->pollInterval->SetText(""); }, kInterval, {}},
		{"interval 0", [](SetupView* v) { v->pollInterval->SetText("0"); }, kInterval, {}},
		{"poll once, empty interval",
			[](SetupView* v) {
				// Polling once makes the interval optional: an empty field passes and is stored as
				// 0, although 0 is refused while polling repeats.
				v->pollCB->SetValue(1);
				v->pollInterval->SetText("");
			},
			kAccepted,
			[](Values* s) {
				s->pollOnce = true;
				s->pollInterval = 0;
			}},
		{"poll once keeps the interval", [](SetupView* v) { v->pollCB->SetValue(1); }, kAccepted,
			[](Values* s) { s->pollOnce = true; }},
		{"interval past 32 bits", [](SetupView* v) { v->pollInterval->SetText("99999999999"); },
			kAccepted, [](Values* s) { s->pollInterval = INT32_MAX; }},
		{"std 7", [](SetupView* v) { v->stdFontSize->SetText("7"); }, kStd, {}},
		{"std 8", [](SetupView* v) { v->stdFontSize->SetText("8"); }, kAccepted,
			[](Values* s) { s->stdFontSize = 8; }},
		{"std 30", [](SetupView* v) { v->stdFontSize->SetText("30"); }, kAccepted,
			[](Values* s) { s->stdFontSize = 30; }},
		{"std 31", [](SetupView* v) { v->stdFontSize->SetText("31"); }, kStd, {}},
		{"std empty", [](SetupView* v) { v->stdFontSize->SetText(""); }, kStd, {}},
		{"big 7", [](SetupView* v) { v->bigFontSize->SetText("7"); }, kBig, {}},
		{"big 8", [](SetupView* v) { v->bigFontSize->SetText("8"); }, kAccepted,
			[](Values* s) { s->bigFontSize = 8; }},
		{"big 30", [](SetupView* v) { v->bigFontSize->SetText("30"); }, kAccepted,
			[](Values* s) { s->bigFontSize = 30; }},
		{"big 31", [](SetupView* v) { v->bigFontSize->SetText("31"); }, kBig, {}},
		{"lines 1", [](SetupView* v) { v->numVisibleItems->SetText("1"); }, kLines, {}},
		{"lines 2", [](SetupView* v) { v->numVisibleItems->SetText("2"); }, kAccepted,
			[](Values* s) { s->numItems = 2; }},
		{"lines 10", [](SetupView* v) { v->numVisibleItems->SetText("10"); }, kAccepted,
			[](Values* s) { s->numItems = 10; }},
		{"lines 11", [](SetupView* v) { v->numVisibleItems->SetText("11"); }, kLines, {}},
		{"days 0", [](SetupView* v) { v->filterDays->SetText("0"); }, kDays, {}},
		{"days x", [](SetupView* v) { v->filterDays->SetText("x"); }, kDays, {}},
		{"days -3", [](SetupView* v) { v->filterDays->SetText("-3"); }, kAccepted,
			[](Values* s) { s->pastDays = -3; }},
		{"days with space and sign", [](SetupView* v) { v->filterDays->SetText(" +12d"); },
			kAccepted, [](Values* s) { s->pastDays = 12; }},
		{"only new", [](SetupView* v) { v->onlyNew->SetValue(1); }, kAccepted,
			[](Values* s) {
				// The buttons form one group, so switching "only new" on has switched the age
				// filter off. The 9 days are still written.
				s->filterPast = false;
				s->onlyNew = true;
			}},
	};

	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// Must come before Open, because the window fills its controls from the settings when it
		// is initialised.
		oldValues.Into(settings.get());
		Open();
		Locked([&] {
			view->proxyCB->SetValue(1);
			view->proxyServer->SetText(newValues.proxyServer.c_str());
			view->proxyPort->SetText(newValues.proxyPort.c_str());
			view->pollCB->SetValue(0);
			view->pollInterval->SetText("15");
			view->stdFontSize->SetText("20");
			view->bigFontSize->SetText("24");
			view->numVisibleItems->SetText("5");
			view->filterDates->SetValue(1);
			view->filterDays->SetText("9");
			view->onAllWS->SetValue(1);
			row.edit(view);
			// SetValue() from code sends no message to the view, unlike a click, so the enabled
			// states have to be brought up to date by hand.
			view->UpdateEnables();
			return 0;
		});

		std::string alert = Apply();
		Values expected = newValues;
		if (row.stored)
			row.stored(&expected);
		// Written: everything before the refused check.
		Values wanted = oldValues;
		Stage stage = row.refusedAt;
		// The flags and the proxy server are not validated, so they are stored even when the very
		// first check, the port, refuses.
		if (stage > kFlags) {
			wanted.useProxy = expected.useProxy;
			wanted.pollOnce = expected.pollOnce;
			wanted.onAllWS = expected.onAllWS;
			wanted.filterPast = expected.filterPast;
			wanted.onlyNew = expected.onlyNew;
			wanted.proxyServer = expected.proxyServer;
		}
		if (stage > kPort)
			wanted.proxyPort = expected.proxyPort;
		if (stage > kInterval)
			wanted.pollInterval = expected.pollInterval;
		if (stage > kStd)
			wanted.stdFontSize = expected.stdFontSize;
		if (stage > kBig)
			wanted.bigFontSize = expected.bigFontSize;
		if (stage > kLines)
			wanted.numItems = expected.numItems;
		if (stage > kDays)
			wanted.pastDays = expected.pastDays;

		Values stored = Values::Of(*settings);
		EXPECT_EQ(stored.useProxy, wanted.useProxy);
		EXPECT_EQ(stored.proxyServer, wanted.proxyServer);
		EXPECT_EQ(stored.proxyPort, wanted.proxyPort);
		EXPECT_EQ(stored.pollOnce, wanted.pollOnce);
		EXPECT_EQ(stored.pollInterval, wanted.pollInterval);
		EXPECT_EQ(stored.stdFontSize, wanted.stdFontSize);
		EXPECT_EQ(stored.bigFontSize, wanted.bigFontSize);
		EXPECT_EQ(stored.numItems, wanted.numItems);
		EXPECT_EQ(stored.filterPast, wanted.filterPast);
		EXPECT_EQ(stored.onlyNew, wanted.onlyNew);
		EXPECT_EQ(stored.pastDays, wanted.pastDays);
		EXPECT_EQ(stored.onAllWS, wanted.onAllWS);

		if (stage == kAccepted) {
			EXPECT_EQ(alert, "");
			// 'SWqt' to the application, then the window closes itself; being
			// the only window, it also asks the application to quit.
			EXPECT_TRUE(WaitUntilGone(window));
			EXPECT_EQ(fApp->Take(kWait), (std::vector<uint32>{kMsgSetupQuit, B_QUIT_REQUESTED}));
			window = nullptr;
		} else {
			EXPECT_EQ(alert, alerts[stage]);
			// The window stays open with what was typed.
			EXPECT_TRUE(IsShown(window));
			EXPECT_TRUE(fApp->Take().empty());
			// Closed directly and not through the close box. This posts nothing to the
			// application, which the next accepted row relies on when it expects exactly two
			// codes.
			window->Lock();
			window->Quit();
			window = nullptr;
		}
	}
}

TEST_F(SetupViewTest, CancelAfterARefusedApplyKeepsWhatWasWritten)
{
	Open();
	Locked([&] {
		view->pollInterval->SetText("");
		view->pollCB->SetValue(0);
		view->onAllWS->SetValue(1);
		view->proxyServer->SetText("written.host");
		// A size of 40 would be refused as well, but the empty interval is checked earlier and
		// stops Apply first. The alert therefore names the interval, and the font size in the
		// settings stays at 19.
		view->stdFontSize->SetText("40");
		return 0;
	});
	EXPECT_EQ(Apply(), "Please enter an interval [min]");
	EXPECT_FALSE(settings->PollOnce);
	EXPECT_TRUE(settings->OnAllWS);
	EXPECT_EQ(settings->ProxyServer.String(), "written.host");
	EXPECT_EQ(settings->StdFontSize.load(), 19);

	// Edits after the refusal go nowhere when the window is cancelled.
	Locked([&] {
		view->pollInterval->SetText("12");
		view->proxyServer->SetText("other.host");
		return 0;
	});
	testing::internal::CaptureStdout();
	BHeadlessDisplay::Click(window, Middle(view->cancelButton));
	// The destructors print the lines looked for below, so the window has to be gone before the
	// capture is read.
	EXPECT_TRUE(WaitUntilGone(window));
	window = nullptr;
	// Text still buffered in std::cout would otherwise miss the capture, which works on the file
	// descriptor underneath.
	std::cout.flush();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(output.find("SetupView::deleted\nSetupWnd::deleted\n"), std::string::npos) << output;
	EXPECT_EQ(settings->ProxyServer.String(), "written.host");
	// The 12 typed after the refusal was never applied.
	EXPECT_EQ(settings->PollInterval.load(), 0);
	EXPECT_FALSE(settings->PollOnce);
	// The Options window was the application's only window.
	EXPECT_EQ(fApp->Take(kWait), (std::vector<uint32>{B_QUIT_REQUESTED}));
}

TEST_F(SetupViewTest, CloseBoxAsksTheApplicationToQuitOnlyWhenNothingElseIsOpen)
{
	struct {
		bool anotherWindow;
		std::vector<uint32> expected;
	} cases[] = {{false, {B_QUIT_REQUESTED}}, {true, {}}};
	for (const auto& row : cases) {
		SCOPED_TRACE(row.anotherWindow);
		// Created before the Options window, so it already counts as open when that one closes,
		// although it is never shown.
		BWindow* other = nullptr;
		if (row.anotherWindow)
			other = new BWindow(BRect(0, 0, 99, 99), "Other", B_TITLED_WINDOW_LOOK,
				B_NORMAL_WINDOW_FEEL, 0);
		Open();
		BHeadlessDisplay::CloseRequest(window);
		EXPECT_TRUE(WaitUntilGone(window));
		window = nullptr;
		// Waiting for a message that should not come takes the full time, so that row settles for
		// 0.2 seconds, while the other may wait up to 10.
		EXPECT_EQ(fApp->Take(row.expected.empty() ? 200000 : kWait), row.expected);
		if (other != nullptr && other->Lock())
			other->Quit();
	}
	EXPECT_EQ(Values::Of(*settings).proxyServer, "");
}

TEST_F(SetupViewTest, TypingAndEnterApplyThroughTheDefaultButton)
{
	Open();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// Poll Once off, a new interval typed in, then a bad big font size.
	Click(view->pollCB);
	Click(view->pollInterval);
	// Goes to the end of the text and deletes backwards. Four backspaces are more than the field
	// needs; on an empty field the extra ones do nothing.
	BHeadlessDisplay::KeyDown(window, "\x04");
	for (int i = 0; i < 4; i++)
		BHeadlessDisplay::KeyDown(window, "\x08");
	BHeadlessDisplay::Type(window, "45");
	Click(view->stdFontSize);
	BHeadlessDisplay::KeyDown(window, "\x04");
	BHeadlessDisplay::KeyDown(window, "\x08");
	BHeadlessDisplay::KeyDown(window, "\x08");
	BHeadlessDisplay::Type(window, "22");
	Click(view->bigFontSize);
	BHeadlessDisplay::KeyDown(window, "\x04");
	// Appended and not replaced: 23 becomes 230, which is above the limit of 30.
	BHeadlessDisplay::Type(window, "0");
	// Enter in a text field presses the window's default button, here Apply.
	BHeadlessDisplay::KeyDown(window, "\n");

	BWindow* alert = BHeadlessDisplay::WaitForWindow("Error", kWait);
	ASSERT_NE(alert, nullptr);
	EXPECT_STREQ(static_cast<BAlert*>(alert)->Text(), "Please enter a valid font size [8-30]");
	BHeadlessDisplay::KeyDown(alert, "\n");
	ASSERT_TRUE(WaitUntilGone(alert));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	// The interval and the standard size are checked before the big size, so they are already
	// stored although this Apply was refused.
	EXPECT_EQ(settings->PollInterval.load(), 45);
	EXPECT_EQ(settings->StdFontSize.load(), 22);
	EXPECT_EQ(settings->BigFontSize.load(), 23);

	// Mended, Enter applies and closes the window.
	Click(view->bigFontSize);
	BHeadlessDisplay::KeyDown(window, "\x04");
	// Three backspaces remove the 230 left from the refused attempt.
	for (int i = 0; i < 3; i++)
		BHeadlessDisplay::KeyDown(window, "\x08");
	BHeadlessDisplay::Type(window, "25");
	BHeadlessDisplay::KeyDown(window, "\n");
	EXPECT_TRUE(WaitUntilGone(window));
	window = nullptr;
	EXPECT_EQ(settings->BigFontSize.load(), 25);
	EXPECT_EQ(fApp->Take(kWait), (std::vector<uint32>{kMsgSetupQuit, B_QUIT_REQUESTED}));

	std::cout.flush();
	std::string output = testing::internal::GetCapturedStdout();
	std::string errors = testing::internal::GetCapturedStderr();
	EXPECT_NE(output.find("Update\nonly new 0\n"), std::string::npos) << output;
	// SyncSettings ran twice. The first run stops after the standard size, where the big size was
	// refused, and the second gets through to "exit". With the proxy off, no step for the port is
	// printed.
	EXPECT_NE(output.find(
				  "SetupView::SyncSettings: use proxy 0\ninterval sync\nstdfont sync\n"
				  "SetupView::SyncSettings: use proxy 0\ninterval sync\nstdfont sync\nexit\n"),
		std::string::npos)
		<< output;
	// Compared whole and not searched, so stderr must hold exactly one line, from the refused
	// attempt; the accepted one adds none.
	EXPECT_EQ(errors, "SetupView::MessageReceived(OK): could not sync settings\n");
}
