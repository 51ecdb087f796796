#include <gtest/gtest.h>

#include <future>
#include <string>

#include "HeadlessDisplay.h"
#include "InterfaceDefs.h"
#include "InterfaceTestSupport.h"
#include "Looper.h"
#include "MenuItem.h"
#include "Message.h"
#include "PopUpMenu.h"
#include "Window.h"

// BPopUpMenu::Go on the headless display: the call waits in its thread while
// the menu runs in a pop-up window of its own, and returns the item chosen by
// a click or the keys, or nullptr when a click outside or Escape dismisses it.

namespace {

class PopUpMenuTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		BHeadlessDisplay::Select();
		menu = new BPopUpMenu("Options");
		menu->AddItem(new BMenuItem("Settings...", new BMessage('NVvo')));
		menu->AddItem(new BMenuItem("About", new BMessage('NVab')));
	}
	void TearDown() override { delete menu; }

	// Opens the menu at a screen point from another thread.
	std::future<BMenuItem*> Open(BPoint where, bool deliver = false)
	{
		std::future<BMenuItem*> result = std::async(std::launch::async,
			[this, where, deliver] { return menu->Go(where, deliver, false, false); });
		popUp = BHeadlessDisplay::WaitForWindow(nullptr);
		EXPECT_NE(popUp, nullptr);
		return result;
	}
	BPoint ItemCenter(int32 index)
	{
		BRect frame = menu->ItemAt(index)->Frame();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}
	static bool Done(std::future<BMenuItem*>& result)
	{
		return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
	}

	BPopUpMenu* menu = nullptr;
	BWindow* popUp = nullptr;
};

}  // namespace

TEST_F(PopUpMenuTest, OpensAtThePointAndAClickOnAnItemChoosesIt)
{
	std::future<BMenuItem*> result = Open(BPoint(300, 200));
	ASSERT_NE(popUp, nullptr);
	EXPECT_EQ(popUp->Frame().LeftTop(), BPoint(301, 201));
	// The menu shows its items: the text leaves non-background pixels.
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(popUp));
	BHeadlessDisplay::Snapshot snapshot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(popUp, &snapshot));
	EXPECT_GT(snapshot.CountNot(ui_color(B_MENU_BACKGROUND_COLOR), menu->ItemAt(0)->Frame()), 20);

	// The release of the click that opened it does not choose anything.
	BHeadlessDisplay::MouseUp(popUp, ItemCenter(0), 0);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(popUp));
	EXPECT_FALSE(Done(result));

	BHeadlessDisplay::MouseMoved(popUp, ItemCenter(1));
	BHeadlessDisplay::Click(popUp, ItemCenter(1));
	BMenuItem* chosen = result.get();
	ASSERT_NE(chosen, nullptr);
	EXPECT_STREQ(chosen->Label(), "About");
	EXPECT_EQ(menu->Window(), nullptr);
}

TEST_F(PopUpMenuTest, AClickOutsideOrEscapeDismissesIt)
{
	std::future<BMenuItem*> outside = Open(BPoint(100, 100));
	ASSERT_NE(popUp, nullptr);
	BHeadlessDisplay::MouseMoved(popUp, BPoint(-50, 300));
	BHeadlessDisplay::Click(popUp, BPoint(-50, 300));
	EXPECT_EQ(outside.get(), nullptr);

	std::future<BMenuItem*> escaped = Open(BPoint(100, 100));
	ASSERT_NE(popUp, nullptr);
	BHeadlessDisplay::KeyDown(popUp, "\x1b");
	EXPECT_EQ(escaped.get(), nullptr);
}

TEST_F(PopUpMenuTest, KeysChooseAndDeliveringPostsTheMessageToTheTarget)
{
	class Receiver : public BLooper {
	public:
		void MessageReceived(BMessage* message) override
		{
			what = message->what;
			got.Note();
		}
		uint32 what = 0;
		Events got;
	};
	Receiver* receiver = new Receiver;
	receiver->Run();
	menu->SetTargetForItems(receiver);

	std::future<BMenuItem*> result = Open(BPoint(10, 10), true);
	ASSERT_NE(popUp, nullptr);
	BHeadlessDisplay::KeyDown(popUp, "\x1f");
	BHeadlessDisplay::KeyDown(popUp, "\n");
	BMenuItem* chosen = result.get();
	ASSERT_NE(chosen, nullptr);
	EXPECT_STREQ(chosen->Label(), "Settings...");
	ASSERT_TRUE(receiver->got.Wait());
	EXPECT_EQ(receiver->what, uint32('NVvo'));
	receiver->Lock();
	receiver->Quit();
}

TEST_F(PopUpMenuTest, StaysOnTheScreenNearItsEdge)
{
	std::future<BMenuItem*> result = Open(BPoint(1915, 1075));
	ASSERT_NE(popUp, nullptr);
	BRect frame = popUp->Frame();
	EXPECT_LE(frame.right, 1919);
	EXPECT_LE(frame.bottom, 1079);
	BHeadlessDisplay::KeyDown(popUp, "\x1b");
	EXPECT_EQ(result.get(), nullptr);
}
