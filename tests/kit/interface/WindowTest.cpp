/*
 * These tests send pointer, key, wheel, close and resize input through the headless display and
 * check which view or handler receives it. InputView notes what it gets in a Recorder, and
 * describe() turns the entries into one string that fixes both content and order. Input is handled
 * in the window's own thread, so a test waits, through WaitForIdle or an Events count, before it
 * reads results, and locks the window before touching its views. The closing tests run one
 * scenario at several scales and expect the same logical results from each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Button.h"
#include "HeadlessDisplay.h"
#include "HeadlessScale.h"
#include "InterfaceTestSupport.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

// Input through the window on the headless display: pointer transits per view,
// the pressed view keeping the pointer, keys to the focus view, Tab order, the
// default button, the quit shortcut and the close box.

namespace {

// One hook call as a view saw it. The point is in that view's coordinates, and transit has a
// meaning only for "moved" entries.
struct Entry {
	std::string view;
	std::string what;
	BPoint where;
	uint32 transit = 0;
	int32 buttons = 0;
};

// Views add entries from the window's thread while the test takes them from its own, so both paths
// hold the lock.
class Recorder {
public:
	void Add(const Entry& entry)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fEntries.push_back(entry);
	}
	std::vector<Entry> Take()
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<Entry> entries;
		// Swapping empties the record in the same step, so each Take() returns just what came in
		// since the one before.
		entries.swap(fEntries);
		return entries;
	}

private:
	std::mutex fLock;
	std::vector<Entry> fEntries;
};

class InputView : public BView {
public:
	InputView(BRect frame, const char* name, Recorder* recorder, uint32 flags = B_WILL_DRAW)
		: BView(frame, name, B_FOLLOW_NONE, flags), fRecorder(recorder)
	{
	}
	void MouseDown(BPoint where) override { _Add("down", where); }
	void MouseUp(BPoint where) override { _Add("up", where); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		_Add("moved", where, transit);
	}
	void KeyDown(const char* bytes, int32) override { _Add(std::string("key ") + bytes, {}); }
	void MakeFocus(bool focus) override
	{
		// The base class does the actual change of focus, so it has to be called. Only losing the
		// focus is recorded; gaining it leaves no entry.
		BView::MakeFocus(focus);
		if (!focus)
			_Add("unfocused", {});
	}

private:
	void _Add(const std::string& what, BPoint where, uint32 transit = 0)
	{
		Entry entry;
		entry.view = Name();
		entry.what = what;
		entry.where = where;
		entry.transit = transit;
		// MakeFocus can be called straight from a test, outside the handling of any message. The
		// entry then gets -1 for its buttons.
		BMessage* message = Window()->CurrentMessage();
		entry.buttons = message != nullptr ? message->FindInt32("buttons") : -1;
		fRecorder->Add(entry);
	}

	Recorder* fRecorder;
};

// Tells being asked to quit apart from being deleted. The two Events belong to the test and must
// outlive the window, since the destructor still uses one of them.
class QuitProbe : public BWindow {
public:
	QuitProbe(Events* asked, Events* deleted, bool agree)
		: BWindow(BRect(10, 10, 209, 109), "Quit probe", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
			0),
		  fAsked(asked), fDeleted(deleted), fAgree(agree)
	{
	}
	~QuitProbe() override { fDeleted->Note(); }
	bool QuitRequested() override
	{
		fAsked->Note();
		return fAgree;
	}

private:
	Events* fAsked;
	Events* fDeleted;
	bool fAgree;
};

class WindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		BHeadlessDisplay::Select();
		window = new BWindow(BRect(0, 0, 199, 99), "Input", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
	}
	void TearDown() override
	{
		// Null here means that the test has already quit the window and cleared the pointer.
		if (window != nullptr) {
			window->Lock();
			window->Quit();
		}
	}
	// Locks the window itself, so it works before and after Show(). The window owns the view from
	// then on, while the recorder is a fixture member and outlives both.
	InputView* Add(BRect frame, const char* name, uint32 flags = B_WILL_DRAW)
	{
		InputView* view = new InputView(frame, name, &recorder, flags);
		window->Lock();
		window->AddChild(view);
		window->Unlock();
		return view;
	}
	// Waiting comes first, as events still in the queue would otherwise turn up in the next call.
	std::vector<Entry> Settle()
	{
		EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
		return recorder.Take();
	}

	BWindow* window = nullptr;
	Recorder recorder;
};

std::string describe(const std::vector<Entry>& entries)
{
	// Indexed by the transit code, so the names must stay in the order of B_ENTERED_VIEW,
	// B_INSIDE_VIEW, B_EXITED_VIEW and B_OUTSIDE_VIEW, 0 to 3.
	static const char* kTransits[] = {"entered", "inside", "exited", "outside"};
	std::string text;
	for (const Entry& entry : entries) {
		text += entry.view + " " + entry.what;
		if (entry.what == "moved")
			text += std::string(" ") + kTransits[entry.transit];
		text += "; ";
	}
	return text;
}

}  // namespace

TEST_F(WindowTest, PointerTransitsAreComputedPerView)
{
	Add(BRect(0, 0, 49, 49), "left");
	Add(BRect(50, 0, 99, 49), "right");
	window->Show();
	BHeadlessDisplay::MouseMoved(window, BPoint(10, 10));
	BHeadlessDisplay::MouseMoved(window, BPoint(12, 11));
	BHeadlessDisplay::MouseMoved(window, BPoint(60, 11));
	// This point is over neither view: the right one hears that the pointer left, and nobody hears
	// of the new position.
	BHeadlessDisplay::MouseMoved(window, BPoint(150, 80));
	BHeadlessDisplay::MouseMoved(window, BPoint(70, 20));
	// Leaving the window counts as leaving the view under the pointer, which gives the last entry.
	BHeadlessDisplay::MouseExited(window);
	std::vector<Entry> entries = Settle();
	EXPECT_EQ(describe(entries),
		"left moved entered; left moved inside; left moved exited; right moved entered; "
		"right moved exited; right moved entered; right moved exited; ");
	ASSERT_GE(entries.size(), 4u);
	// Points arrive in the receiving view's coordinates.
	EXPECT_EQ(entries[1].where, BPoint(12, 11));
	// The right view starts at x 50, so window x 60 arrives as 10.
	EXPECT_EQ(entries[3].where, BPoint(10, 11));
}

TEST_F(WindowTest, PressedViewKeepsThePointerUntilRelease)
{
	Add(BRect(0, 0, 49, 49), "left");
	Add(BRect(50, 0, 99, 49), "right");
	window->Show();
	BHeadlessDisplay::MouseMoved(window, BPoint(10, 10));
	BHeadlessDisplay::MouseDown(window, BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON);
	// With the button held, the left view gets the exit and the right one gets no entry. The next
	// move, still off the left view, arrives as "outside".
	BHeadlessDisplay::MouseMoved(window, BPoint(60, 10), B_SECONDARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, BPoint(70, 10), B_SECONDARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, BPoint(20, 10), B_SECONDARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, BPoint(60, 10), B_SECONDARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseUp(window, BPoint(60, 10), 0);
	// The right view learns of the pointer only with the first move after the release, though the
	// pointer was already over it.
	BHeadlessDisplay::MouseMoved(window, BPoint(61, 10));
	std::vector<Entry> entries = Settle();
	EXPECT_EQ(describe(entries),
		"left moved entered; left down; left moved exited; left moved outside; "
		"left moved entered; left moved exited; left up; right moved entered; ");
	ASSERT_GE(entries.size(), 7u);
	EXPECT_EQ(entries[1].buttons, B_SECONDARY_MOUSE_BUTTON);
	EXPECT_EQ(entries[1].where, BPoint(10, 10));
	// The release is reported where it happened, in the pressed view's terms.
	EXPECT_EQ(entries[6].where, BPoint(60, 10));
	// The release carries the buttons still held after it, here none.
	EXPECT_EQ(entries[6].buttons, 0);
}

TEST_F(WindowTest, KeysGoToTheFocusViewAndTabWalksNavigableViewsInOrder)
{
	InputView* first = Add(BRect(0, 0, 9, 9), "first", B_WILL_DRAW | B_NAVIGABLE);
	// This view lacks B_NAVIGABLE and the one named "hidden" is hidden, so Tab has to pass over
	// both.
	Add(BRect(10, 0, 19, 9), "plain");
	InputView* second = Add(BRect(20, 0, 29, 9), "second", B_WILL_DRAW | B_NAVIGABLE);
	InputView* hidden = Add(BRect(30, 0, 39, 9), "hidden", B_WILL_DRAW | B_NAVIGABLE);
	InputView* third = Add(BRect(40, 0, 49, 9), "third", B_WILL_DRAW | B_NAVIGABLE);
	window->Lock();
	hidden->Hide();
	window->Unlock();
	window->Show();

	// Without a focus view keys go nowhere.
	BHeadlessDisplay::KeyDown(window, "a");
	EXPECT_EQ(describe(Settle()), "");

	// The steps run on from each other: the fourth Tab wraps from the last view to the first, and
	// the first Shift-Tab wraps back the other way.
	const struct {
		const char* bytes;
		uint32 modifiers;
		BView* focus;
	} steps[] = {
		{"\t", 0, first},
		{"\t", 0, second},
		{"\t", 0, third},
		{"\t", 0, first},
		{"\t", B_SHIFT_KEY, third},
		{"\t", B_SHIFT_KEY, second},
	};
	for (const auto& step : steps) {
		BHeadlessDisplay::KeyDown(window, step.bytes, step.modifiers);
		// The key has to be handled before the focus is read. The entries are thrown away, so
		// "unfocused" notes from these steps do not reach the checks below.
		Settle();
		window->Lock();
		EXPECT_EQ(window->CurrentFocus(), step.focus);
		window->Unlock();
	}
	// The é is two bytes in UTF-8 but must arrive as a single KeyDown holding both.
	BHeadlessDisplay::Type(window, "hé");
	EXPECT_EQ(describe(Settle()), "second key h; second key é; ");

	window->Lock();
	third->MakeFocus(true);
	EXPECT_TRUE(third->IsFocus());
	EXPECT_FALSE(second->IsFocus());
	window->Unlock();
	// The third view took the focus, but InputView notes only the loss, so one entry is expected.
	EXPECT_EQ(describe(Settle()), "second unfocused; ");
}

TEST_F(WindowTest, EnterPressesTheDefaultButtonUnlessAButtonHasTheFocus)
{
	// Stands in for the receiver of both buttons' messages. It keeps the codes in order of
	// arrival, under a lock because they arrive in the window's thread.
	class Target : public BHandler {
	public:
		void MessageReceived(BMessage* message) override
		{
			std::lock_guard<std::mutex> guard(lock);
			received.push_back(message->what);
			events.Note();
		}
		std::mutex lock;
		std::vector<uint32> received;
		Events events;
	};
	Target target;
	InputView* field = Add(BRect(0, 0, 99, 19), "field", B_WILL_DRAW | B_NAVIGABLE);
	BButton* ok = new BButton(BRect(0, 30, 79, 49), "ok", "Apply", new BMessage('SWok'));
	BButton* cancel = new BButton(BRect(90, 30, 169, 49), "cancel", "Cancel", new BMessage('SWca'));
	window->Lock();
	window->AddHandler(&target);
	window->AddChild(ok);
	window->AddChild(cancel);
	ok->SetTarget(&target);
	cancel->SetTarget(&target);
	// The focus is on a plain view, so the first Enter has to reach this button by way of its
	// default role.
	window->SetDefaultButton(ok);
	field->MakeFocus(true);
	window->Unlock();
	window->Show();

	BHeadlessDisplay::KeyDown(window, "\n");
	ASSERT_TRUE(target.events.Wait(1));
	// The field itself does not see the Enter the default button took.
	EXPECT_EQ(describe(Settle()), "");

	window->Lock();
	// Now a button that is not the default has the focus, and it must win: the second message is
	// that of cancel, not of ok.
	cancel->MakeFocus(true);
	window->Unlock();
	BHeadlessDisplay::KeyDown(window, "\n");
	// The count runs on from the first press, so 2 stands for one further message.
	ASSERT_TRUE(target.events.Wait(2));
	{
		std::lock_guard<std::mutex> guard(target.lock);
		EXPECT_EQ(target.received, (std::vector<uint32>{'SWok', 'SWca'}));
	}
	window->Lock();
	// The target is a local variable, destroyed before TearDown quits the window, so the window
	// must let go of it first.
	window->RemoveHandler(&target);
	window->Unlock();
}

TEST(Window, CloseRequestAsksTheWindowWhichDeletesItselfWhenItAgrees)
{
	BHeadlessDisplay::Select();
	RunningApp running;
	// Both probes share these counters, which is why the second deletion is awaited as a count of
	// 2.
	Events asked, deleted;
	QuitProbe* stubborn = new QuitProbe(&asked, &deleted, false);
	stubborn->Show();
	BHeadlessDisplay::CloseRequest(stubborn);
	ASSERT_TRUE(asked.Wait(1));
	// Being asked is noted before the answer is returned, so the window must come to rest before
	// the test can say that it was not deleted.
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(stubborn));
	EXPECT_EQ(deleted.Count(), 0);
	EXPECT_EQ(running.App()->CountWindows(), 1);
	stubborn->Lock();
	// Quit() deletes the window even though its QuitRequested would refuse.
	stubborn->Quit();
	ASSERT_TRUE(deleted.Wait(1));

	QuitProbe* willing = new QuitProbe(&asked, &deleted, true);
	willing->Show();
	EXPECT_EQ(running.App()->CountWindows(), 1);
	BHeadlessDisplay::CloseRequest(willing);
	ASSERT_TRUE(deleted.Wait(2));
	// The probe notes its deletion at the start of destruction, before the BWindow part is gone,
	// so the application's count may drop a little later. This polls for up to 500 x 10 ms, about
	// five seconds.
	for (int i = 0; i < 500 && running.App()->CountWindows() != 0; i++)
		snooze(10000);
	EXPECT_EQ(running.App()->CountWindows(), 0);
}

TEST(Window, QuitShortcutAsksTheApplicationFromAnyWindow)
{
	BHeadlessDisplay::Select();
	RunningApp running;
	// A refusal keeps the application running, so that a second shortcut can be counted.
	running.App()->refuseQuit = true;
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 99), "Shortcut", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Show();
	BHeadlessDisplay::KeyDown(window, "q");
	BHeadlessDisplay::KeyDown(window, "q", B_SHIFT_KEY);
	// Both keys without Control or Command must have been handled before a count of 0 proves
	// anything.
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	EXPECT_EQ(running.App()->quitRequests.Count(), 0);
	BHeadlessDisplay::KeyDown(window, "q", B_CONTROL_KEY);
	EXPECT_TRUE(running.App()->quitRequests.Wait(1));
	// The capital letter and the added Shift show that neither stops the shortcut from matching.
	BHeadlessDisplay::KeyDown(window, "Q", B_COMMAND_KEY | B_SHIFT_KEY);
	EXPECT_TRUE(running.App()->quitRequests.Wait(2));
	window->Lock();
	window->Quit();
}

TEST(Window, PulseReachesTheViewsThatAskForIt)
{
	// Counts its pulses in an Events object that the test declares before the window and that
	// therefore outlives the view.
	class PulseView : public BView {
	public:
		PulseView(BRect frame, uint32 flags, Events* pulses)
			: BView(frame, "pulse", B_FOLLOW_NONE, flags), fPulses(pulses)
		{
		}
		void Pulse() override { fPulses->Note(); }

	private:
		Events* fPulses;
	};
	BHeadlessDisplay::Select();
	Events wanted, unwanted;
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 99), "Pulse", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Lock();
	window->AddChild(new PulseView(BRect(0, 0, 9, 9), B_WILL_DRAW | B_PULSE_NEEDED, &wanted));
	window->AddChild(new PulseView(BRect(10, 0, 19, 9), B_WILL_DRAW, &unwanted));
	// The rate is in microseconds, so a pulse is due every 20 ms.
	window->SetPulseRate(20000);
	window->Unlock();
	window->Show();
	// Waiting for three pulses gives the view without B_PULSE_NEEDED as many chances to receive
	// one by mistake.
	EXPECT_TRUE(wanted.Wait(3));
	EXPECT_EQ(unwanted.Count(), 0);
	window->Lock();
	window->Quit();
}

TEST_F(WindowTest, PressOnTheEdgeOfABorderedWindowResizesItAndReachesNoView)
{
	// The window is 200 x 100 pixels, and the cases mark a border 4 pixels deep: x 0 to 3 is left
	// and 196 to 199 is right, while 4 and 195 belong to the view. When one direction is fixed, a
	// corner falls back to the edge that can still move, so (0, 0) with B_NOT_H_RESIZABLE gives
	// "top".
	struct Case {
		window_look look;
		uint32 flags;
		BPoint where;
		uint32 buttons;
		// The edge a resize begins from; nullptr: the view gets the press.
		const char* edge;
	} cases[] = {
		{B_MODAL_WINDOW_LOOK, 0, BPoint(0, 50), B_PRIMARY_MOUSE_BUTTON, "left"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(3, 50), B_PRIMARY_MOUSE_BUTTON, "left"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(4, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(199, 50), B_PRIMARY_MOUSE_BUTTON, "right"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(196, 50), B_PRIMARY_MOUSE_BUTTON, "right"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(195, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(100, 0), B_PRIMARY_MOUSE_BUTTON, "top"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(100, 99), B_PRIMARY_MOUSE_BUTTON, "bottom"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(100, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		// Corners reach a little along both edges.
		{B_MODAL_WINDOW_LOOK, 0, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON, "top-left"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(1, 10), B_PRIMARY_MOUSE_BUTTON, "top-left"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(190, 2), B_PRIMARY_MOUSE_BUTTON, "top-right"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(199, 99), B_PRIMARY_MOUSE_BUTTON, "bottom-right"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(10, 98), B_PRIMARY_MOUSE_BUTTON, "bottom-left"},
		{B_MODAL_WINDOW_LOOK, 0, BPoint(199, 20), B_PRIMARY_MOUSE_BUTTON, "right"},
		{B_BORDERED_WINDOW_LOOK, 0, BPoint(199, 99), B_PRIMARY_MOUSE_BUTTON, "bottom-right"},
		// Other buttons, windows that cannot be resized, and looks with a
		// title bar or without a border keep the press.
		{B_MODAL_WINDOW_LOOK, 0, BPoint(0, 50), B_SECONDARY_MOUSE_BUTTON, nullptr},
		{B_MODAL_WINDOW_LOOK, B_NOT_RESIZABLE, BPoint(0, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		{B_MODAL_WINDOW_LOOK, B_NOT_H_RESIZABLE, BPoint(0, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		{B_MODAL_WINDOW_LOOK, B_NOT_H_RESIZABLE, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON, "top"},
		{B_MODAL_WINDOW_LOOK, B_NOT_V_RESIZABLE, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON, "left"},
		{B_TITLED_WINDOW_LOOK, 0, BPoint(0, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
		{B_NO_BORDER_WINDOW_LOOK, 0, BPoint(0, 50), B_PRIMARY_MOUSE_BUTTON, nullptr},
	};
	// The look and flags are given at construction, so the fixture's window is dropped and each
	// case makes its own.
	window->Lock();
	window->Quit();
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << test.look << " " << test.flags << " (" << test.where.x
										<< ", " << test.where.y << ")");
		window =
			new BWindow(BRect(0, 0, 199, 99), "Edges", test.look, B_NORMAL_WINDOW_FEEL, test.flags);
		// The view fills the window, so a press that starts no resize has to land on it.
		Add(window->Bounds(), "all");
		window->Show();
		// Under X the window manager takes the pointer: the release never comes.
		BHeadlessDisplay::MouseDown(window, test.where, test.buttons);
		std::vector<Entry> entries = Settle();
		// Has to be read before the window quits, as the edges are asked for by window.
		std::vector<std::string> edges = BHeadlessDisplay::ResizeEdges(window);
		if (test.edge != nullptr) {
			EXPECT_EQ(edges, std::vector<std::string>{test.edge});
			EXPECT_EQ(describe(entries), "");
		} else {
			EXPECT_TRUE(edges.empty());
			EXPECT_EQ(describe(entries), "all down; ");
		}
		window->Lock();
		window->Quit();
		// Keeps TearDown from using the deleted window after the last case.
		window = nullptr;
	}
}

TEST_F(WindowTest, WheelGoesToTheViewUnderThePointerAndOnToItsParents)
{
	// Takes the wheel or declines it, depending on the handles argument, so one class can play
	// both the view under the pointer and the parent that gets the message next.
	class WheelView : public BView {
	public:
		WheelView(BRect frame, const char* name, bool handles, Recorder* recorder)
			: BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fHandles(handles), fRecorder(recorder)
		{
		}
		void MessageReceived(BMessage* message) override
		{
			if (message->what != B_MOUSE_WHEEL_CHANGED || !fHandles) {
				// The base class passes a message it does not handle to the next handler, which
				// for a child view is its parent.
				BView::MessageReceived(message);
				return;
			}
			Entry entry;
			entry.view = Name();
			entry.what = "wheel " + std::to_string(int(message->FindFloat("be:wheel_delta_y")));
			entry.where = message->FindPoint("where");
			fRecorder->Add(entry);
		}

	private:
		bool fHandles;
		Recorder* fRecorder;
	};
	WheelView* outer = new WheelView(BRect(10, 10, 109, 89), "outer", true, &recorder);
	outer->AddChild(new WheelView(BRect(10, 10, 49, 49), "inner", false, &recorder));
	window->Lock();
	window->AddChild(outer);
	window->AddChild(new WheelView(BRect(120, 10, 189, 89), "side", true, &recorder));
	window->Unlock();
	window->Show();
	BHeadlessDisplay::MouseWheel(window, BPoint(130, 20), 1);
	// (30, 30) is over the inner view, whose origin in the window is (20, 20), so the message
	// carries (10, 10). In the outer view's coordinates the same point would be (20, 20).
	BHeadlessDisplay::MouseWheel(window, BPoint(30, 30), -2);
	// No wheel view lies under (5, 5), so this turn must leave no entry.
	BHeadlessDisplay::MouseWheel(window, BPoint(5, 5), 1);
	std::vector<Entry> entries = Settle();
	EXPECT_EQ(describe(entries), "side wheel 1; outer wheel -2; ");
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[0].where, BPoint(10, 10));
	// The inner view passed it up unchanged: where is still the inner view's.
	EXPECT_EQ(entries[1].where, BPoint(10, 10));
}

namespace {

// What a window and its views tell of themselves and of the pointer, all in
// logical units, and what the display shows, in device pixels.
struct Layout {
	BRect frame;
	BRect bounds;
	BRect buttonFrame;
	float labelWidth = 0;
	font_height height = {};
	std::vector<Entry> input;
	BRect screenRect;
	BRect resizedBounds;
	BRect stripAfterResize;
	int32 shownWidth = 0, shownHeight = 0;
	int32 resizedWidth = 0, resizedHeight = 0;
};

// Runs one fixed scenario at the given scale and returns what it saw. The scale is set before the
// window exists and stays in scope until it has quit. Layout values are read under the lock before
// Show(), input is taken next, and the resize comes last so that it cannot disturb the earlier
// results.
Layout layout_at(float scale)
{
	HeadlessScale atScale(scale);
	Recorder recorder;
	Layout layout;
	BWindow* window = new BWindow(BRect(50, 60, 249, 159), "Scaled", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0);
	InputView* probe = new InputView(BRect(10, 10, 109, 59), "probe", &recorder);
	BView* strip = new BView(BRect(0, 80, 199, 99), "strip", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW);
	BButton* button = new BButton(BRect(120, 10, 130, 20), "button", "Apply", nullptr);
	window->Lock();
	window->AddChild(probe);
	window->AddChild(strip);
	window->AddChild(button);
	float width, height;
	button->GetPreferredSize(&width, &height);
	// The button is created at a token size and takes its preferred one here, before its frame is
	// recorded, so the frame reflects how the label measures at this scale.
	button->ResizeTo(width, height);
	layout.buttonFrame = button->Frame();
	layout.labelWidth = probe->StringWidth("Headline number 12: markets, weather and the news");
	probe->GetFontHeight(&layout.height);
	layout.screenRect = probe->ConvertToScreen(probe->Bounds());
	window->Unlock();
	window->Show();
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));

	// The pointer at the probe's first and last logical pixel, then a click.
	BHeadlessDisplay::MouseMoved(window, BPoint(10, 10));
	// The far corner is inclusive: (109, 59) less the origin (10, 10) is (99, 49), the probe's
	// last pixel. One pixel further, at (110, 60), the pointer must have left.
	BHeadlessDisplay::MouseMoved(window, BPoint(109, 59));
	BHeadlessDisplay::MouseDown(window, BPoint(30, 20), B_PRIMARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseUp(window, BPoint(31, 21));
	BHeadlessDisplay::MouseMoved(window, BPoint(110, 60));
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	layout.input = recorder.Take();
	layout.frame = window->Frame();
	layout.bounds = window->Bounds();
	BHeadlessDisplay::Snapshot shot;
	EXPECT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	layout.shownWidth = shot.width;
	layout.shownHeight = shot.height;

	// The user makes it larger.
	BHeadlessDisplay::UserResize(window, 299, 149);
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	window->Lock();
	layout.resizedBounds = window->Bounds();
	layout.stripAfterResize = strip->Frame();
	window->Unlock();
	EXPECT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	layout.resizedWidth = shot.width;
	layout.resizedHeight = shot.height;
	window->Lock();
	window->Quit();
	return layout;
}

}  // namespace

TEST(Window, EveryScaleGivesTheSameLogicalLayoutAndTheScaledPixels)
{
	BHeadlessDisplay::Select();
	// Scale 1 is the reference for the loop. Its own values are checked against fixed numbers
	// before and after it.
	Layout one = layout_at(1);
	EXPECT_EQ(one.shownWidth, 200);
	EXPECT_EQ(one.shownHeight, 100);
	for (float scale : {2.0f, 1.5f, 1.25f}) {
		Layout scaled = layout_at(scale);
		EXPECT_EQ(scaled.frame, one.frame) << scale;
		EXPECT_EQ(scaled.bounds, one.bounds) << scale;
		EXPECT_EQ(scaled.screenRect, one.screenRect) << scale;
		EXPECT_EQ(scaled.resizedBounds, BRect(0, 0, 299, 149)) << scale;
		EXPECT_EQ(scaled.stripAfterResize, one.stripAfterResize) << scale;
		// Text is measured as drawn, at its device size: hinting moves each
		// advance by less than a device pixel.
		EXPECT_NEAR(scaled.labelWidth, one.labelWidth, one.labelWidth * 0.03f) << scale;
		EXPECT_NEAR(scaled.height.ascent, one.height.ascent, 1) << scale;
		EXPECT_NEAR(scaled.buttonFrame.Width(), one.buttonFrame.Width(), 2) << scale;
		// Only the corner has to match exactly, as the button's size comes from measured text.
		EXPECT_EQ(scaled.buttonFrame.LeftTop(), one.buttonFrame.LeftTop()) << scale;
		EXPECT_EQ(describe(scaled.input), describe(one.input)) << scale;
		// The loop below indexes both lists, so it must not run when their lengths differ.
		ASSERT_EQ(scaled.input.size(), one.input.size()) << scale;
		for (size_t i = 0; i < one.input.size(); i++)
			EXPECT_EQ(scaled.input[i].where, one.input[i].where) << scale << " " << i;
		// The pixels are the logical ones times the scale.
		EXPECT_EQ(scaled.shownWidth, int32(std::lround(200 * scale))) << scale;
		EXPECT_EQ(scaled.shownHeight, int32(std::lround(100 * scale))) << scale;
		EXPECT_EQ(scaled.resizedWidth, int32(std::lround(300 * scale))) << scale;
		// At scale 1.25 the height is 187.5, which lround takes up to 188.
		EXPECT_EQ(scaled.resizedHeight, int32(std::lround(150 * scale))) << scale;
	}
	// The loop only compares scales with each other, so these lines make sure that the shared
	// result is also the right one.
	EXPECT_EQ(describe(one.input),
		"probe moved entered; probe moved inside; probe down; probe up; probe moved exited; ");
	EXPECT_EQ(one.input[1].where, BPoint(99, 49));
	EXPECT_EQ(one.input[2].where, BPoint(20, 10));
	// The strip follows the bottom, so the 50 added pixels move it from 80 to 130 at the same
	// height, and it follows both sides, so its right edge goes from 199 to 299.
	EXPECT_EQ(one.stripAfterResize, BRect(0, 130, 299, 149));
}
