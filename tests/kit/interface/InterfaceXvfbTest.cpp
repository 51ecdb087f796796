#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "AppDefs.h"
#include "Application.h"
#include "InterfaceTestSupport.h"
#include "Message.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TempDir.h"
#include "View.h"
#include "Window.h"
#include "XvfbEnvironment.h"

// The interface kit on a real X server (Xvfb with openbox), driven with
// xdotool and inspected with xprop and xwininfo. One server serves the whole
// program: the kit opens the display once per process.

namespace {

XvfbServer* sServer = nullptr;

const auto* sEnvironment = add_xvfb_environment(&sServer, XvfbServer::kWithWindowManager);

struct Recorded {
	std::mutex lock;
	BPoint downWhere;
	int32 downButtons = 0;
	int32 transits[4] = {};
	BPoint lastMoved;
	std::string chosen;
	std::string typed;
	// Outside the view: the window deletes the view while the test may still
	// look at these.
	Events downs;
	Events moves;
	Events menuClosed;
};

class ProbeView : public BView {
public:
	ProbeView(BRect frame, Recorded* recorded)
		: BView(frame, "probe", B_FOLLOW_ALL, B_WILL_DRAW), fRecorded(recorded)
	{
		SetViewColor(30, 140, 60);
	}

	void MouseDown(BPoint where) override
	{
		{
			std::lock_guard<std::mutex> guard(fRecorded->lock);
			fRecorded->downWhere = where;
			fRecorded->downButtons = Window()->CurrentMessage()->FindInt32("buttons");
		}
		fRecorded->downs.Note();
		if ((Window()->CurrentMessage()->FindInt32("buttons") & B_SECONDARY_MOUSE_BUTTON) != 0
			&& menu != nullptr) {
			BMenuItem* item = menu->Go(ConvertToScreen(where), false, false, false);
			{
				std::lock_guard<std::mutex> guard(fRecorded->lock);
				fRecorded->chosen = item != nullptr ? item->Label() : "";
			}
			fRecorded->menuClosed.Note();
		}
	}

	void AttachedToWindow() override { MakeFocus(true); }

	void KeyDown(const char* bytes, int32) override
	{
		std::lock_guard<std::mutex> guard(fRecorded->lock);
		fRecorded->typed += bytes;
	}

	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		{
			std::lock_guard<std::mutex> guard(fRecorded->lock);
			if (transit < 4)
				fRecorded->transits[transit]++;
			fRecorded->lastMoved = where;
		}
		fRecorded->moves.Note();
	}

	BPopUpMenu* menu = nullptr;

private:
	Recorded* fRecorded;
};

class ProbeWindow : public BWindow {
public:
	ProbeWindow(BRect frame, const char* title, Events* quits, Events* deleted)
		: BWindow(frame, title, B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_ALL_WORKSPACES),
		  fQuits(quits), fDeleted(deleted)
	{
	}
	~ProbeWindow() override { fDeleted->Note(); }
	bool QuitRequested() override
	{
		fQuits->Note();
		return true;
	}

private:
	Events* fQuits;
	Events* fDeleted;
};

// A probe window filled by a probe view, on the screen; what they see is kept
// here, which outlives them.
struct Probe {
	Probe(BRect frame, const char* title, BPopUpMenu* menu = nullptr)
		: window(new ProbeWindow(frame, title, &quits, &deleted)),
		  view(new ProbeView(window->Bounds(), &recorded))
	{
		view->menu = menu;
		window->Lock();
		window->AddChild(view);
		window->Unlock();
		window->Show();
	}

	// Tells the window to quit; true once it has been deleted.
	bool Quit()
	{
		window->Lock();
		window->Quit();
		return deleted.Wait();
	}

	Events quits, deleted;
	Recorded recorded;
	ProbeWindow* window;
	ProbeView* view;
};

// Clicks at (x, y) until the view records a press: under a busy machine the
// window manager now and then swallows the very first click on a new window.
bool click_until_pressed(Events& downs, int x, int y)
{
	for (int attempt = 0; attempt < 4; attempt++) {
		sServer->Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
		if (downs.Wait(1, 5))
			return true;
	}
	return false;
}

// A pop-up (override-redirect) window is never taken on by the window manager:
// pass managed = false for one.
std::string window_id(const char* title, bool managed = true)
{
	std::string id;
	sServer->WaitForOutput(std::string("xdotool search --name '^") + title + "$'", "\n", 10000,
		&id);
	while (!id.empty() && id.back() == '\n')
		id.pop_back();
	// The first match is enough: titles are unique per test.
	id = id.substr(0, id.find('\n'));
	// Input reaches a window only once it is on the screen, and lands where
	// the test aims only once the window manager has taken it on.
	if (!id.empty()) {
		sServer->WaitForOutput("xwininfo -id " + id, "IsViewable", 10000);
		if (managed)
			sServer->WaitForOutput("wmctrl -l", title, 10000);
	}
	return id;
}

}  // namespace

TEST(InterfaceXvfb, WindowShowsAtItsFrameWithABorderAndNoTitleBarOnAllWorkspaces)
{
	Probe probe(BRect(100, 120, 489, 269), "Frame probe");

	std::string id = window_id("Frame probe");
	ASSERT_FALSE(id.empty());
	std::string info;
	EXPECT_TRUE(
		sServer->WaitForOutput("xwininfo -id " + id, "Absolute upper-left X:  100", 10000, &info))
		<< info;
	EXPECT_NE(info.find("Absolute upper-left Y:  120"), std::string::npos) << info;
	EXPECT_NE(info.find("Width: 390"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 150"), std::string::npos) << info;

	std::string motif = sServer->Output("xprop -id " + id + " _MOTIF_WM_HINTS");
	EXPECT_NE(motif.find("= 0x2, 0x0, 0x2, 0x0, 0x0"), std::string::npos) << motif;
	std::string desktop = sServer->Output("xprop -id " + id + " _NET_WM_DESKTOP");
	EXPECT_NE(desktop.find("4294967295"), std::string::npos) << desktop;
	// openbox draws a one-pixel border on every side and no title bar.
	std::string extents;
	EXPECT_TRUE(sServer->WaitForOutput("xprop -id " + id + " _NET_FRAME_EXTENTS", "= 1, 1, 1, 1",
		10000, &extents))
		<< extents;
	std::string wmClass = sServer->Output("xprop -id " + id + " WM_CLASS");
	EXPECT_NE(wmClass.find("\"newsvane\", \"Newsvane\""), std::string::npos) << wmClass;

	// The view's colour reaches the screen inside the window.
	std::string pixel;
	for (int i = 0; i < 100 && pixel != "#1E8C3C"; i++) {
		pixel = sServer->ScreenPixel(250, 200);
		if (pixel != "#1E8C3C")
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	EXPECT_EQ(pixel, "#1E8C3C") << sServer->Output("xwininfo -root -tree");

	EXPECT_TRUE(probe.Quit());
}

TEST(InterfaceXvfb, CloseFromTheWindowManagerReachesQuitRequested)
{
	RunningApp running;
	Probe probe(BRect(200, 200, 399, 299), "Close probe");
	ASSERT_FALSE(window_id("Close probe").empty());
	EXPECT_EQ(running.App()->CountWindows(), 1);

	EXPECT_TRUE(sServer->CloseWindow("Close probe"));
	EXPECT_TRUE(probe.quits.Wait());
	// The window deletes itself once it agreed to quit.
	EXPECT_TRUE(probe.deleted.Wait());
	for (int i = 0; i < 500 && running.App()->CountWindows() != 0; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(running.App()->CountWindows(), 0);
}

TEST(InterfaceXvfb, CtrlQAndAltQAskTheApplicationToQuit)
{
	for (const char* keys : {"ctrl+q", "alt+q"}) {
		RunningApp running;
		Probe probe(BRect(300, 300, 499, 399), "Key probe");
		std::string id = window_id("Key probe");
		ASSERT_FALSE(id.empty());
		// A click gives the window the keyboard focus under openbox.
		ASSERT_TRUE(click_until_pressed(probe.recorded.downs, 400, 350));
		sServer->Xdotool(std::string("key ") + keys);
		EXPECT_TRUE(running.App()->quitRequests.Wait()) << keys;
		// The application's quit asks the window, which agrees and goes.
		EXPECT_TRUE(probe.quits.Wait()) << keys;
		EXPECT_TRUE(probe.deleted.Wait()) << keys;
	}
}

TEST(InterfaceXvfb, PointerMotionAndClicksReachTheView)
{
	Probe probe(BRect(400, 100, 599, 249), "Pointer probe");
	ASSERT_FALSE(window_id("Pointer probe").empty());
	sServer->Xdotool("mousemove 10 10");
	sServer->Xdotool("mousemove 450 150");
	sServer->Xdotool("mousemove 460 160");
	ASSERT_TRUE(probe.recorded.moves.Wait(2));
	ASSERT_TRUE(click_until_pressed(probe.recorded.downs, 460, 160));
	sServer->Xdotool("mousemove 10 10");
	for (int i = 0; i < 200; i++) {
		std::lock_guard<std::mutex> guard(probe.recorded.lock);
		if (probe.recorded.transits[B_EXITED_VIEW] > 0)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	{
		std::lock_guard<std::mutex> guard(probe.recorded.lock);
		EXPECT_EQ(probe.recorded.downWhere, BPoint(60, 60));
		EXPECT_EQ(probe.recorded.downButtons, B_PRIMARY_MOUSE_BUTTON);
		EXPECT_EQ(probe.recorded.transits[B_ENTERED_VIEW], 1);
		EXPECT_GE(probe.recorded.transits[B_INSIDE_VIEW], 1);
		EXPECT_EQ(probe.recorded.transits[B_EXITED_VIEW], 1);
	}
	EXPECT_TRUE(probe.Quit());
}

TEST(InterfaceXvfb, PopUpMenuOpensAtThePointerAndAClickOutsideDismissesIt)
{
	BPopUpMenu* menu = new BPopUpMenu("Options");
	menu->AddItem(new BMenuItem("Settings...", new BMessage('NVvo')));
	Probe probe(BRect(500, 300, 889, 449), "Menu probe", menu);
	ASSERT_FALSE(window_id("Menu probe").empty());

	// Open with a right click; the menu window appears just below right of the
	// pointer and the release of the opening click leaves it open.
	sServer->Xdotool("mousemove 600 350 click 3");
	std::string tree;
	EXPECT_TRUE(sServer->WaitForOutput("xwininfo -root -tree", "\"Options\"", 10000, &tree));
	std::string id = window_id("Options", false);
	std::string info = sServer->Output("xwininfo -id " + id);
	EXPECT_NE(info.find("Absolute upper-left X:  601"), std::string::npos) << info;
	EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
	EXPECT_EQ(probe.recorded.menuClosed.Count(), 0);
	const char* artifacts = getenv("NEWSVANE_ARTIFACTS");
	if (artifacts != nullptr)
		sServer->Screenshot(std::string(artifacts) + "/popup-menu.png");

	sServer->Xdotool("mousemove 100 700 click 1");
	ASSERT_TRUE(probe.recorded.menuClosed.Wait());
	{
		std::lock_guard<std::mutex> guard(probe.recorded.lock);
		EXPECT_EQ(probe.recorded.chosen, "");
	}

	// Again, and this time choose the item.
	sServer->Xdotool("mousemove 600 350 click 3");
	EXPECT_TRUE(sServer->WaitForOutput("xwininfo -root -tree", "\"Options\"", 10000));
	ASSERT_FALSE(window_id("Options", false).empty());
	sServer->Xdotool("mousemove 630 362 click 1");
	ASSERT_TRUE(probe.recorded.menuClosed.Wait(2));
	{
		std::lock_guard<std::mutex> guard(probe.recorded.lock);
		EXPECT_EQ(probe.recorded.chosen, "Settings...");
	}

	probe.window->Lock();
	probe.view->RemoveSelf();
	delete menu;
	delete probe.view;
	probe.window->Quit();
	EXPECT_TRUE(probe.deleted.Wait());
}

TEST(InterfaceXvfb, TypedTextArrivesAsUtf8EvenForCharactersOffTheKeymap)
{
	Probe probe(BRect(700, 500, 899, 599), "Typing probe");
	ASSERT_FALSE(window_id("Typing probe").empty());
	ASSERT_TRUE(click_until_pressed(probe.recorded.downs, 800, 550));
	// xdotool remaps a spare key code for "ü" and "€": the kit must reload the
	// keymap to see them.
	sServer->Xdotool("type --delay 30 'Zu\xc3\xbcrich 5\xe2\x82\xac'");
	sServer->Xdotool("key BackSpace Return");
	std::string typed;
	for (int i = 0; i < 300; i++) {
		{
			std::lock_guard<std::mutex> guard(probe.recorded.lock);
			typed = probe.recorded.typed;
		}
		if (typed.size() >= strlen("Zuürich 5€\b\n"))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	EXPECT_EQ(typed, "Zu\xc3\xbcrich 5\xe2\x82\xac\b\n");
	EXPECT_TRUE(probe.Quit());
}

TEST(InterfaceXvfb, PressOnTheEdgeOfABorderedWindowResizesItThroughTheWindowManager)
{
	// A window with a border and no title bar, which openbox gives no handles.
	Probe probe(BRect(100, 400, 399, 549), "Resize probe");
	std::string id = window_id("Resize probe");
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(
		sServer->WaitForOutput("xprop -id " + id + " _NET_FRAME_EXTENTS", "= 1, 1, 1, 1", 10000));
	WindowGeometry before = sServer->Geometry(id);
	ASSERT_EQ(before.width, 300);
	ASSERT_EQ(before.height, 150);

	// Press in the bottom-right corner's last pixels and drag 60 right and 40
	// down; the window manager follows the pointer until the release. Under
	// a busy machine the first press on a new window may go astray: press
	// again until the size changes.
	int cornerX = before.x + before.width - 2;
	int cornerY = before.y + before.height - 2;
	WindowGeometry after = before;
	for (int attempt = 0; attempt < 4 && after.width == before.width; attempt++) {
		sServer->Xdotool("mousemove " + std::to_string(cornerX) + " " + std::to_string(cornerY)
						 + " mousedown 1");
		for (int step = 0; step < 50 && after.width != before.width + 60; step++) {
			// Moves until the window manager has taken the pointer and the
			// size follows it.
			sServer->Xdotool("mousemove " + std::to_string(cornerX + 60 - step % 2) + " "
							 + std::to_string(cornerY + 40));
			sServer->Xdotool(
				"mousemove " + std::to_string(cornerX + 60) + " " + std::to_string(cornerY + 40));
			after = sServer->Geometry(id);
		}
		sServer->Xdotool("mouseup 1");
	}
	EXPECT_EQ(after.width, before.width + 60);
	EXPECT_EQ(after.height, before.height + 40);
	EXPECT_EQ(after.x, before.x);
	EXPECT_EQ(after.y, before.y);
	// The press went to the window manager, not to the view; the window
	// learnt its new size.
	EXPECT_EQ(probe.recorded.downs.Count(), 0);
	for (int i = 0; i < 200 && probe.window->Frame().Width() != 359; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(probe.window->Frame(), BRect(100, 400, 459, 589));

	// Inside the edges the view keeps its clicks.
	ASSERT_TRUE(click_until_pressed(probe.recorded.downs, before.x + 100, before.y + 50));
	EXPECT_EQ(sServer->Geometry(id).width, before.width + 60);
	EXPECT_TRUE(probe.Quit());
}
