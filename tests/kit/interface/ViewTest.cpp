/*
 * These tests pin down the view hierarchy: links between parents and children, hook order,
 * coordinate conversion, resizing modes and the pixels an update leaves. LoggingView writes its
 * hook calls through sLog into the fixture's fLog, and a test clears that log before the step it
 * wants to judge. Views are attached and changed with the window locked, then WaitForIdle lets the
 * window catch up before a log or snapshot is read. The last test builds its own windows through
 * picture_at and compares the ink found at several scales with the logical coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HeadlessDisplay.h"
#include "HeadlessScale.h"
#include "InterfaceTestSupport.h"
#include "View.h"
#include "Window.h"

// The view tree and its coordinates, the hooks and their order, resizing
// modes, and what the update draws, on the headless display.

namespace {

const rgb_color kRed = {200, 0, 0, 255};
const rgb_color kBlue = {0, 0, 200, 255};
const rgb_color kWhite = {255, 255, 255, 255};

// Points at the running fixture's fLog between SetUp and the end of TearDown, and is null
// otherwise. Views reach it through log(), as they hold no reference to the fixture.
std::vector<std::string>* sLog = nullptr;

void log(const std::string& entry)
{
	if (sLog != nullptr)
		sLog->push_back(entry);
}

// Its destructor is logged too, so a test can tell a view that was merely detached from one that
// was deleted.
class LoggingView : public BView {
public:
	LoggingView(BRect frame, const char* name, uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW)
		: BView(frame, name, mode, flags)
	{
	}
	// Name() still works here because a derived destructor's body runs before the BView part is
	// destroyed.
	~LoggingView() override { log(std::string("deleted ") + Name()); }
	void AttachedToWindow() override { log(std::string("attached ") + Name()); }
	void AllAttached() override { log(std::string("all attached ") + Name()); }
	void DetachedFromWindow() override { log(std::string("detached ") + Name()); }
	void FrameResized(float width, float height) override
	{
		// Sizes follow the BRect convention of right minus left, so a view 60 pixels wide is
		// logged as 59.
		log(std::string("resized ") + Name() + " " + std::to_string(int(width)) + "x"
			+ std::to_string(int(height)));
	}
	void Draw(BRect) override
	{
		draws++;
		log(std::string("draw ") + Name());
	}
	int draws = 0;
};

class ViewTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		BHeadlessDisplay::Select();
		sLog = &fLog;
		// The edges are inclusive: 100 to 299 and 50 to 149 make a window of 200 x 100 pixels
		// whose bounds end at (199, 99).
		window = new BWindow(BRect(100, 50, 299, 149), "Views", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
	}
	void TearDown() override
	{
		// A test that quits the window itself must set the pointer to null, or this would use a
		// deleted window.
		if (window != nullptr) {
			window->Lock();
			window->Quit();
		}
		// This comes after Quit() so that views deleted with the window still log into a live
		// vector.
		sLog = nullptr;
	}
	void ShowAndSettle()
	{
		window->Show();
		// A failed ASSERT leaves only this helper; the calling test carries on.
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	}
	BHeadlessDisplay::Snapshot Capture()
	{
		// EXPECT is used because ASSERT returns without a value and so does not compile in a
		// function that returns a snapshot.
		EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
		BHeadlessDisplay::Snapshot snapshot;
		EXPECT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
		return snapshot;
	}

	BWindow* window = nullptr;
	std::vector<std::string> fLog;
};

}  // namespace

TEST_F(ViewTest, TreeLinksParentsChildrenAndNames)
{
	BView* parent = new LoggingView(BRect(10, 20, 109, 69), "parent");
	BView* first = new LoggingView(BRect(5, 5, 24, 14), "first");
	BView* second = new LoggingView(BRect(30, 5, 49, 14), "second");
	parent->AddChild(first);
	parent->AddChild(second);
	EXPECT_EQ(first->Window(), nullptr);

	window->Lock();
	window->AddChild(parent);
	EXPECT_EQ(window->CountChildren(), 1);
	// A view directly below the window has no parent view, yet its next handler, checked below, is
	// the window.
	EXPECT_EQ(parent->Parent(), nullptr);
	EXPECT_EQ(first->Parent(), parent);
	EXPECT_EQ(first->Window(), window);
	EXPECT_EQ(parent->ChildAt(1), second);
	EXPECT_EQ(first->NextSibling(), second);
	EXPECT_EQ(second->PreviousSibling(), first);
	EXPECT_EQ(window->FindView("second"), second);
	EXPECT_EQ(parent->FindView("parent"), nullptr);
	// The point is written as parent origin plus child origin plus an offset of 3, which makes
	// (43, 28) in window coordinates.
	EXPECT_EQ(window->FindView(BPoint(10 + 30 + 3, 20 + 5 + 3)), second);
	// (70, 50) is inside the parent, which ends at (109, 69), but past the second child, which
	// ends at (59, 34).
	EXPECT_EQ(window->FindView(BPoint(10 + 60, 20 + 30)), parent);
	EXPECT_EQ(window->FindView(BPoint(150, 95)), nullptr);
	// Messages a child does not handle go to its parent, then to the window.
	EXPECT_EQ(first->NextHandler(), parent);
	EXPECT_EQ(parent->NextHandler(), window);
	EXPECT_EQ(first->Looper(), window);

	EXPECT_TRUE(first->RemoveSelf());
	EXPECT_EQ(first->Window(), nullptr);
	EXPECT_EQ(first->Looper(), nullptr);
	// A second removal reports failure instead of doing harm, and the parent likewise refuses a
	// view that is no longer its child.
	EXPECT_FALSE(first->RemoveSelf());
	EXPECT_EQ(parent->CountChildren(), 1);
	EXPECT_FALSE(parent->RemoveChild(first));
	window->Unlock();
	// A removed view belongs to the caller again. The parent is still attached and goes with the
	// window in TearDown.
	delete first;
}

TEST_F(ViewTest, HooksRunParentsFirstAndAllAttachedLast)
{
	BView* parent = new LoggingView(BRect(0, 0, 50, 50), "parent");
	parent->AddChild(new LoggingView(BRect(0, 0, 10, 10), "child"));
	window->Lock();
	window->AddChild(parent);
	EXPECT_EQ(fLog, (std::vector<std::string>{"attached parent", "attached child",
						"all attached child", "all attached parent"}));
	fLog.clear();
	// A view added below an attached one is attached at once.
	parent->AddChild(new LoggingView(BRect(20, 20, 30, 30), "late"));
	EXPECT_EQ(fLog, (std::vector<std::string>{"attached late", "all attached late"}));
	fLog.clear();
	window->RemoveChild(parent);
	// Detaching reports children before their parent, the reverse of attaching, while siblings
	// keep the order in which they were added.
	EXPECT_EQ(fLog,
		(std::vector<std::string>{"detached child", "detached late", "detached parent"}));
	fLog.clear();
	window->Unlock();
	delete parent;
	// The parent's entry comes first because its own destructor body runs before the BView
	// destructor deletes the children. Those go last added first.
	EXPECT_EQ(fLog, (std::vector<std::string>{"deleted parent", "deleted late", "deleted child"}));
}

TEST_F(ViewTest, CoordinatesConvertThroughParentsWindowAndScreen)
{
	BView* parent = new BView(BRect(10, 20, 109, 69), "parent", 0, 0);
	BView* child = new BView(BRect(5, 6, 24, 15), "child", 0, 0);
	parent->AddChild(child);
	window->Lock();
	window->AddChild(parent);

	EXPECT_EQ(child->Bounds(), BRect(0, 0, 19, 9));
	EXPECT_EQ(child->Frame(), BRect(5, 6, 24, 15));
	EXPECT_EQ(child->ConvertToParent(BPoint(1, 2)), BPoint(6, 8));
	EXPECT_EQ(child->ConvertFromParent(BPoint(6, 8)), BPoint(1, 2));
	// The sum is window, parent, child and point: x is 100 + 10 + 5 + 1 = 116 and y is 50 + 20 + 6
	// + 2 = 78.
	EXPECT_EQ(child->ConvertToScreen(BPoint(1, 2)), BPoint(100 + 10 + 5 + 1, 50 + 20 + 6 + 2));
	EXPECT_EQ(child->ConvertFromScreen(BPoint(116, 78)), BPoint(1, 2));
	EXPECT_EQ(child->ConvertToScreen(child->Bounds()), BRect(115, 76, 134, 85));
	EXPECT_EQ(window->ConvertToScreen(BPoint(0, 0)), BPoint(100, 50));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 199, 99));

	// Scrolling the parent moves what its children show.
	parent->ScrollTo(BPoint(0, 4));
	// Scrolling shifts the origin of the bounds and keeps their size, so the bottom goes from 49
	// to 53.
	EXPECT_EQ(parent->Bounds(), BRect(0, 4, 99, 53));
	// The same child point was at y 78 before the scroll and is now 4 higher, at 74.
	EXPECT_EQ(child->ConvertToScreen(BPoint(1, 2)), BPoint(116, 74));

	child->MoveTo(40, 30);
	// ResizeTo takes right minus left, so 9 x 4 from (40, 30) ends at (49, 34).
	child->ResizeTo(9, 4);
	EXPECT_EQ(child->Frame(), BRect(40, 30, 49, 34));
	window->Unlock();
}

TEST_F(ViewTest, ChildrenFollowTheirResizingModes)
{
	// All views start at (10, 10, 29, 29). Following one far side shifts the view by the full
	// growth, 10 + 40 = 50 and 10 + 20 = 30. Following both sides moves only the far edge, 29 + 40
	// = 69. Centring shifts by half the growth, 20 and 10.
	struct Case {
		const char* name;
		uint32 mode;
		BRect expected;
	};
	// The window grows by 40 x 20 pixels.
	const Case cases[] = {
		{"none", B_FOLLOW_NONE, BRect(10, 10, 29, 29)},
		{"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 29)},
		{"all", B_FOLLOW_ALL_SIDES, BRect(10, 10, 69, 49)},
		{"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(50, 30, 69, 49)},
		{"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(30, 20, 49, 39)},
		{"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 69, 29)},
	};
	std::vector<BView*> views;
	window->Lock();
	for (const Case& item : cases) {
		// B_FRAME_EVENTS asks for the FrameResized calls that the log check below depends on.
		views.push_back(new LoggingView(BRect(10, 10, 29, 29), item.name, item.mode,
			B_WILL_DRAW | B_FRAME_EVENTS));
		window->AddChild(views.back());
	}
	window->Unlock();
	ShowAndSettle();
	fLog.clear();
	// The arguments are right and bottom of the new bounds, so the window becomes 240 x 120
	// pixels.
	BHeadlessDisplay::UserResize(window, 239, 119);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	window->Lock();
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 239, 119));
	for (size_t i = 0; i < std::size(cases); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
	window->Unlock();
	// Only views whose size changed hear of it.
	EXPECT_NE(std::find(fLog.begin(), fLog.end(), "resized all 59x39"), fLog.end());
	// 19x19 is what the view that follows nothing would log if it were told of its unchanged size.
	EXPECT_EQ(std::find(fLog.begin(), fLog.end(), "resized none 19x19"), fLog.end());
	BHeadlessDisplay::Snapshot snapshot = Capture();
	EXPECT_EQ(snapshot.width, 240);
	EXPECT_EQ(snapshot.height, 120);
}

TEST_F(ViewTest, UpdatePaintsViewColoursAndDrawsChildrenOverParents)
{
	LoggingView* parent = new LoggingView(BRect(10, 10, 109, 59), "parent");
	parent->SetViewColor(kRed);
	LoggingView* child = new LoggingView(BRect(20, 10, 39, 29), "child");
	child->SetViewColor(kBlue);
	parent->AddChild(child);
	window->Lock();
	window->AddChild(parent);
	window->Unlock();
	ShowAndSettle();

	BHeadlessDisplay::Snapshot snapshot = Capture();
	// The child starts at x 10 + 20 = 30 in the window, so columns 10 to 29 must show the parent's
	// colour alone.
	EXPECT_EQ(snapshot.CountNot(kRed, BRect(10, 10, 29, 59)), 0);
	EXPECT_EQ(snapshot.CountNot(kBlue, BRect(30, 20, 49, 39)), 0);
	EXPECT_EQ(snapshot.CountNot(kWhite, BRect(110, 0, 199, 99)), 0);
	EXPECT_EQ(snapshot.CountNot(kWhite, BRect(0, 60, 199, 99)), 0);
	EXPECT_GE(parent->draws, 1);
	EXPECT_GE(child->draws, 1);

	// A hidden child leaves its parent's colour; Invalidate draws again.
	int drawsBefore = parent->draws;
	window->Lock();
	child->Hide();
	EXPECT_TRUE(child->IsHidden());
	window->Unlock();
	snapshot = Capture();
	EXPECT_EQ(snapshot.CountNot(kRed, BRect(10, 10, 109, 59)), 0);
	// Hiding the child has to make the parent draw again, since the uncovered area now belongs to
	// it.
	EXPECT_GT(parent->draws, drawsBefore);
	window->Lock();
	child->Show();
	window->Unlock();
	snapshot = Capture();
	EXPECT_EQ(snapshot.CountNot(kBlue, BRect(30, 20, 49, 39)), 0);
}

TEST_F(ViewTest, QuittingWindowDeletesItsViews)
{
	window->Lock();
	window->AddChild(new LoggingView(BRect(0, 0, 10, 10), "one"));
	window->AddChild(new LoggingView(BRect(20, 0, 30, 10), "two"));
	window->Unlock();
	ShowAndSettle();
	fLog.clear();
	window->Lock();
	window->Quit();
	// Quit() has deleted the window, so TearDown must not touch it. The log is a member of the
	// fixture and outlives the views.
	window = nullptr;
	EXPECT_NE(std::find(fLog.begin(), fLog.end(), "deleted one"), fLog.end());
	EXPECT_NE(std::find(fLog.begin(), fLog.end(), "deleted two"), fLog.end());
}

namespace {

const rgb_color kGreen = {0, 160, 0, 255};
const rgb_color kBlack = {0, 0, 0, 255};

// Shapes and a string in logical units.
class PictureView : public BView {
public:
	explicit PictureView(BRect frame) : BView(frame, "picture", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetViewColor(kWhite);
	}
	void Draw(BRect) override
	{
		SetHighColor(kRed);
		FillRect(BRect(10, 10, 29, 19));
		SetHighColor(kBlue);
		StrokeRect(BRect(40, 10, 59, 29));
		SetHighColor(kGreen);
		SetPenSize(2);
		StrokeLine(BPoint(10, 40), BPoint(29, 40));
		SetPenSize(1);
		SetHighColor(kBlack);
		SetFontSize(20);
		DrawString("HEADLINE", BPoint(10, 80));
	}
};

// Where a device pixel edge of logical edge x lies.
int32 edge(float x, float scale)
{
	// For example, at scale 1.5 edge(10) is 15 and edge(30) is 45, so logical pixels 10 to 29
	// cover device pixels 15 to 44.
	return int32(std::lround(x * scale));
}

// The start values are inverted so that the first matching pixel replaces all four. A bottom of -1
// afterwards means that nothing matched.
struct Ink {
	int32 left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
};

// Finds the smallest box around pixels of exactly this colour. Blended pixels at the edge of a
// glyph do not count. The rectangle is clamped to the snapshot, so callers may pass one that
// reaches past it.
Ink ink_of(const BHeadlessDisplay::Snapshot& shot, rgb_color color, BRect rect)
{
	Ink ink;
	for (int32 y = std::max(0, int32(rect.top)); y <= std::min(shot.height - 1, int32(rect.bottom));
		 y++) {
		for (int32 x = std::max(0, int32(rect.left));
			 x <= std::min(shot.width - 1, int32(rect.right)); x++) {
			if (shot.ColorAt(x, y) != color)
				continue;
			ink.left = std::min(ink.left, x);
			ink.right = std::max(ink.right, x);
			ink.top = std::min(ink.top, y);
			ink.bottom = std::max(ink.bottom, y);
		}
	}
	return ink;
}

BHeadlessDisplay::Snapshot picture_at(float scale)
{
	// The scale is set before the window is created and stays in scope until after Quit().
	HeadlessScale atScale(scale);
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 99), "Picture", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Lock();
	window->AddChild(new PictureView(window->Bounds()));
	window->Unlock();
	window->Show();
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	BHeadlessDisplay::Snapshot shot;
	EXPECT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	window->Lock();
	window->Quit();
	return shot;
}

}  // namespace

TEST(View, ShapesPensAndTextCoverTheirLogicalPixelsTimesTheScale)
{
	BHeadlessDisplay::Select();
	BHeadlessDisplay::Snapshot one = picture_at(1);
	Ink text = ink_of(one, kBlack, BRect(0, 45, 99, 99));
	// Without any black pixel the box would hold its start values, and the comparisons in the loop
	// would mean nothing.
	ASSERT_GE(text.bottom, 0);
	for (float scale : {1.0f, 2.0f, 1.5f}) {
		BHeadlessDisplay::Snapshot shot = picture_at(scale);
		ASSERT_EQ(shot.width, edge(100, scale)) << scale;
		// The filled rectangle: exactly its logical pixels' device pixels.
		BRect fill(edge(10, scale), edge(10, scale), edge(30, scale) - 1, edge(20, scale) - 1);
		EXPECT_EQ(shot.CountNot(kRed, fill), 0) << scale;
		// Searching the whole shot also catches red outside the expected rectangle, which the
		// count above cannot see.
		Ink red = ink_of(shot, kRed, BRect(0, 0, shot.width - 1, shot.height - 1));
		EXPECT_EQ(BRect(red.left, red.top, red.right, red.bottom), fill) << scale;
		// A pen of 1 is the scale's pixels wide, rounded: its side from the
		// edge in, and nothing inside.
		int32 pen = std::max(1, int32(std::lround(scale)));
		// At scale 1.5 the pen is 2 pixels wide and the side starts at 60, so columns 60 and 61
		// are blue while 59 and 62 are white. Row 20 lies between the top and bottom strokes, so
		// only the left side is crossed.
		int32 side = edge(40, scale), middle = edge(20, scale);
		for (int32 x = side; x < side + pen; x++)
			EXPECT_EQ(shot.ColorAt(x, middle), kBlue) << scale << " " << x;
		EXPECT_EQ(shot.ColorAt(side + pen, middle), kWhite) << scale;
		EXPECT_EQ(shot.ColorAt(side - 1, middle), kWhite) << scale;
		// A straight line with a pen of 2 covers its length's logical pixels and
		// two logical pixels across, from its row down.
		Ink green = ink_of(shot, kGreen, BRect(0, 30, shot.width - 1, 50 * scale));
		EXPECT_EQ(green.left, edge(10, scale)) << scale;
		EXPECT_EQ(green.right, edge(30, scale) - 1) << scale;
		EXPECT_EQ(green.top, edge(40, scale)) << scale;
		// Bottom is inclusive, hence the + 1. At scale 1.5 the line covers 3 rows, 60 to 62.
		EXPECT_EQ(green.bottom - green.top + 1, std::max(1, int32(std::lround(2 * scale))))
			<< scale;
		// The string: as tall and as wide as at scale 1 times the scale, on
		// the same baseline.
		Ink scaled = ink_of(shot, kBlack, BRect(0, 45 * scale, shot.width - 1, shot.height - 1));
		// Adding 1 turns the last row into an edge, which is what scales: row 79 ends at edge 80,
		// and at scale 2 that becomes 160, the end of row 159.
		EXPECT_NEAR(scaled.bottom + 1, (text.bottom + 1) * scale, 1.5) << scale;
		EXPECT_NEAR(scaled.bottom - scaled.top + 1, (text.bottom - text.top + 1) * scale,
			1.5 * scale)
			<< scale;
		EXPECT_NEAR(scaled.right - scaled.left + 1, (text.right - text.left + 1) * scale, 2 * scale)
			<< scale;
		EXPECT_NEAR(scaled.left, text.left * scale, 1.5 * scale) << scale;
	}
}
