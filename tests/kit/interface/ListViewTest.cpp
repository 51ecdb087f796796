#include "ListView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "HeadlessDisplay.h"
#include "InterfaceDefs.h"
#include "ListItem.h"
#include "ScrollView.h"
#include "Window.h"

// Scrolling a list that holds more rows than it shows: the wheel, and the
// arrow keys keeping the selected row in view, on the headless display.

namespace {

const bigtime_t kWait = 10000000;

class ListViewTest : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }

	// A list like the Options window's service list, framed by a scroll
	// view, with count rows.
	void Open(int32 count)
	{
		window = new BWindow(BRect(100, 100, 329, 529), "List", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
		list = new BListView(BRect(40, 290, 180, 373), "ServiceList");
		for (int32 i = 0; i < count; i++) {
			items.push_back(std::make_unique<BStringItem>(("row " + std::to_string(i)).c_str()));
			list->AddItem(items.back().get());
		}
		scroll = new BScrollView("Scroll", list);
		window->Lock();
		window->AddChild(scroll);
		window->Unlock();
		window->Show();
		Idle();
	}

	void TearDown() override
	{
		if (window != nullptr && window->Lock())
			window->Quit();
	}

	void Idle() { ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait)); }

	BRect Bounds()
	{
		window->Lock();
		BRect bounds = list->Bounds();
		window->Unlock();
		return bounds;
	}
	float RowHeight() { return items.front()->Height(); }
	// A point of the list (its own coordinates) in the window's.
	BPoint InWindow(BPoint point)
	{
		window->Lock();
		BPoint result = window->ConvertFromScreen(list->ConvertToScreen(point));
		window->Unlock();
		return result;
	}
	void Wheel(float steps, BPoint where)
	{
		BHeadlessDisplay::MouseWheel(window, where, steps);
		Idle();
	}
	void Key(const char* bytes)
	{
		BHeadlessDisplay::KeyDown(window, bytes);
		Idle();
	}
	int32 Selection()
	{
		window->Lock();
		int32 selection = list->CurrentSelection();
		window->Unlock();
		return selection;
	}

	BWindow* window = nullptr;
	BListView* list = nullptr;
	BScrollView* scroll = nullptr;
	std::vector<std::unique_ptr<BStringItem>> items;
};

}  // namespace

TEST_F(ListViewTest, WheelScrollsThreeRowsAStepAndStopsAtTheEnds)
{
	Open(20);
	float row = RowHeight();
	float visible = Bounds().Height() + 1;
	float last = 20 * row - visible;
	ASSERT_GT(last, 3 * row);
	BPoint middle = InWindow(BPoint(40, visible / 2));

	Wheel(1, middle);
	EXPECT_EQ(Bounds().top, 3 * row);
	Wheel(100, middle);
	EXPECT_EQ(Bounds().top, last);
	Wheel(-1, middle);
	EXPECT_EQ(Bounds().top, last - 3 * row);
	Wheel(-100, middle);
	EXPECT_EQ(Bounds().top, 0);
	// Over the frame around the list, too.
	BPoint border = InWindow(BPoint(-1, visible / 2));
	Wheel(2, border);
	EXPECT_EQ(Bounds().top, 6 * row);

	// What shows is the scrolled rows: a click on the top row selects row 6,
	// which is drawn there in the selection colour.
	BPoint top = InWindow(BPoint(40, 6 * row + row / 2));
	BHeadlessDisplay::Click(window, top);
	Idle();
	EXPECT_EQ(Selection(), 6);
	BHeadlessDisplay::Snapshot shot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	BPoint rowRight = InWindow(BPoint(Bounds().right - 2, 6 * row + 1));
	EXPECT_EQ(shot.ColorAt(int32(rowRight.x), int32(rowRight.y)),
		ui_color(B_LIST_SELECTED_BACKGROUND_COLOR));
	BPoint below = InWindow(BPoint(Bounds().right - 2, 7 * row + 1));
	EXPECT_EQ(shot.ColorAt(int32(below.x), int32(below.y)), ui_color(B_LIST_BACKGROUND_COLOR));

	// Fewer rows pull the list back so that it ends at its last row.
	window->Lock();
	for (int32 i = 19; i >= 8; i--)
		list->RemoveItem(i);
	window->Unlock();
	EXPECT_EQ(Bounds().top, std::max(0.0f, 8 * row - visible));
}

TEST_F(ListViewTest, RowsThatAllFitDoNotScroll)
{
	Open(3);
	Wheel(3, InWindow(BPoint(40, 10)));
	EXPECT_EQ(Bounds().top, 0);
	BHeadlessDisplay::Click(window, InWindow(BPoint(40, 2)));
	Key("\x04");
	EXPECT_EQ(Selection(), 2);
	EXPECT_EQ(Bounds().top, 0);
}

TEST_F(ListViewTest, ArrowKeysKeepTheSelectedRowInView)
{
	Open(20);
	float row = RowHeight();
	float visible = Bounds().Height() + 1;
	BHeadlessDisplay::Click(window, InWindow(BPoint(40, row / 2)));
	Idle();
	ASSERT_EQ(Selection(), 0);
	struct {
		const char* key;
		int repeat;
		int32 selection;
	} steps[] = {
		{"\x1f", 1, 1},
		{"\x1f", 10, 11},
		{"\x04", 1, 19},
		{"\x1e", 3, 16},
		{"\x01", 1, 0},
		{"\x1f", 19, 19},
	};
	for (const auto& step : steps) {
		for (int i = 0; i < step.repeat; i++)
			BHeadlessDisplay::KeyDown(window, step.key);
		Idle();
		SCOPED_TRACE(step.selection);
		ASSERT_EQ(Selection(), step.selection);
		BRect bounds = Bounds();
		float top = step.selection * row;
		EXPECT_GE(top, bounds.top);
		EXPECT_LE(top + row - 1, bounds.bottom);
		EXPECT_LE(bounds.top, 20 * row - visible);
	}
	// Moving down scrolls only as far as the row needs: it ends at the bottom.
	EXPECT_EQ(Bounds().bottom, 20 * row - 1);
}
