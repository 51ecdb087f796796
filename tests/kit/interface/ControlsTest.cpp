/*
 * Puts controls into a window on the headless display, injects mouse and key input, and checks the
 * values, messages, focus and pixels that result. The fixture creates the window and a recording
 * panel before each test; a test adds its controls, calls Show, sends input and waits for the
 * window to go idle before it looks at the outcome. Control values are read under the window's
 * lock, while the codes the panel has received are guarded by the panel's own mutex. Pixel checks
 * read a snapshot that does not follow later changes, so a test captures again after it alters
 * something.
 */
#include "Control.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Button.h"
#include "CheckBox.h"
#include "HeadlessDisplay.h"
#include "InterfaceDefs.h"
#include "ListItem.h"
#include "ListView.h"
#include "Message.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "Window.h"

namespace {

// In microseconds, so each wait for idle gives up after ten seconds.
const bigtime_t kWait = 10000000;

// A panel that is the target of the controls and keeps what they send.
class Recorder : public BView {
public:
	explicit Recorder(BRect frame) : BView(frame, "recorder", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	// Runs in the window's thread while the test reads from its own, hence the mutex. Whatever
	// message reaches the panel is recorded and nothing is passed on to BView, so an unexpected
	// message shows up as a wrong count.
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCodes.push_back(message->what);
		fHadFields.push_back(message->HasInt64("when") && message->HasPointer("source"));
	}

	// Returns a copy, so the caller can walk it without the lock. The list is never cleared:
	// counts add up over a whole test.
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCodes;
	}
	// Also true when nothing has arrived, so it proves something only beside a check of the codes.
	bool AllHadFields()
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (bool had : fHadFields) {
			if (!had)
				return false;
		}
		return true;
	}

private:
	std::mutex fLock;
	std::vector<uint32> fCodes;
	// One entry for each entry of fCodes, pushed under the same lock: whether that message carried
	// both "when" and "source".
	std::vector<bool> fHadFields;
};

// One shown headless window with a recording panel; the test adds controls
// to the panel and drives them through the display's injected input.
class ControlsTest : public testing::Test {
protected:
	// Runs once before the first SetUp, so the headless display is selected before the fixture
	// creates a window.
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }

	void SetUp() override
	{
		// Both edges of a BRect count, so this is 320 by 240 pixels, and window coordinates run
		// from 0 to 319 and from 0 to 239.
		window = new BWindow(BRect(100, 100, 419, 339), "Controls", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
		panel = new Recorder(window->Bounds());
		window->Lock();
		window->AddChild(panel);
		window->Unlock();
	}

	void TearDown() override
	{
		// Quit needs the lock and deletes the window together with the views attached to it, so
		// neither an Unlock nor a delete follows. A test that quits the window itself must set the
		// pointer to null.
		if (window != nullptr && window->Lock())
			window->Quit();
	}

	// Attaches a view to the panel, which then belongs to the window. The cast lets plain views
	// and scroll views through as well; only a BControl gets the panel as its target, without
	// which its messages would not be recorded.
	template <typename T> T* Add(T* control)
	{
		window->Lock();
		panel->AddChild(control);
		if (BControl* asControl = dynamic_cast<BControl*>(control))
			asControl->SetTarget(panel);
		window->Unlock();
		return control;
	}

	void Show()
	{
		// The helper returns void because ASSERT_TRUE can leave only a function without a result.
		window->Show();
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	}

	void Idle() { ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait)); }

	// The middle of a view, in window coordinates.
	BPoint Middle(BView* view)
	{
		// Converts twice, from the view to its parent and from the panel to the window, so it fits
		// only direct children of the panel. It starts from the bounds the view has now, not from
		// the frame a test passed in, since low controls grow. A button from x 10 to 90 gives x
		// 50.
		window->Lock();
		BRect frame = view->ConvertToParent(view->Bounds());
		frame = panel->ConvertToParent(frame);
		window->Unlock();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	// Goes by way of the screen, so it works at any depth, such as for a list inside a scroll
	// view, where Middle would miss a level.
	BPoint InWindow(BView* view, BPoint point)
	{
		window->Lock();
		BPoint result = view->ConvertToScreen(point);
		result = window->ConvertFromScreen(result);
		window->Unlock();
		return result;
	}

	void Click(BView* view) { Click(Middle(view)); }
	void Click(BPoint where)
	{
		// The display only receives the event here; waiting for idle lets the window handle it
		// before the caller checks anything.
		BHeadlessDisplay::Click(window, where);
		Idle();
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		BHeadlessDisplay::KeyDown(window, bytes, modifiers);
		BHeadlessDisplay::KeyUp(window, bytes, modifiers);
		Idle();
	}

	// Runs a function under the window's lock and hands back its result by value. The result is
	// stored in a variable, so the function must return something: lambdas that only change state
	// return 0. A pointer into a view would outlive the lock, which is why texts are copied into a
	// std::string inside the lambda.
	template <typename F> auto Locked(F function)
	{
		window->Lock();
		auto result = function();
		window->Unlock();
		return result;
	}

	BHeadlessDisplay::Snapshot Capture()
	{
		BHeadlessDisplay::Snapshot snapshot;
		// EXPECT rather than ASSERT, since this function returns a value.
		EXPECT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
		return snapshot;
	}

	// The bounds of a view at any depth, in window coordinates, which are also the coordinates the
	// snapshots are read with.
	BRect WindowRect(BView* view)
	{
		return Locked([&] {
			BRect rect = view->ConvertToScreen(view->Bounds());
			return window->ConvertFromScreen(rect);
		});
	}

	BWindow* window = nullptr;
	Recorder* panel = nullptr;
};

// The darkest channel sum of the pixels in rect: text, marks and carets are
// dark, the panel and the fields are light.
int32 Darkest(const BHeadlessDisplay::Snapshot& snapshot, BRect rect)
{
	// Starts at white, 765. A rectangle wholly outside the snapshot therefore counts as light. The
	// tests take sums below 3 * 64 = 192 as dark and above 3 * 150 = 450 as light.
	int32 darkest = 3 * 255;
	// Both edges are included, so a rectangle whose top equals its bottom still covers one row of
	// pixels.
	for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++) {
		for (int32 x = int32(rect.left); x <= int32(rect.right); x++) {
			if (x < 0 || y < 0 || x >= snapshot.width || y >= snapshot.height)
				continue;
			rgb_color color = snapshot.ColorAt(x, y);
			darkest = std::min(darkest, int32(color.red) + color.green + color.blue);
		}
	}
	return darkest;
}

class RowItem : public BStringItem {
public:
	explicit RowItem(const char* text) : BStringItem(text) {}
	~RowItem() override { deleted = true; }
	bool deleted = false;
};

}  // namespace

TEST_F(ControlsTest, CheckBoxTogglesAndInvokesUnlessDisabled)
{
	// The frame is only four pixels high; the control grows to the height of its font, as
	// LowFramesTakeTheHeightOfTheFont checks.
	BCheckBox* box =
		Add(new BCheckBox(BRect(10, 10, 150, 13), "box", "check me", new BMessage('chek')));
	Show();

	// The steps build on each other: the value carries over and the messages are a running total.
	// Two clicks give 1 and then 0 with two messages, space gives 1 with a third, and the disabled
	// steps must leave both numbers at 1 and 3.
	struct {
		const char* action;
		bool enabled;
		int32 expectedValue;
		size_t expectedMessages;
	} steps[] = {
		{"click", true, 1, 1},
		{"click", true, 0, 2},
		{"space", true, 1, 3},
		{"enter", true, 1, 3},  // Enter belongs to the default button, not here
		{"click", false, 1, 3},
		{"space", false, 1, 3},
		{"click", true, 0, 4},
	};
	for (const auto& step : steps) {
		SCOPED_TRACE(std::string(step.action) + (step.enabled ? " enabled" : " disabled"));
		Locked([&] {
			box->SetEnabled(step.enabled);
			// Keys go to the view with the focus, so the enabled box takes it before each step.
			if (step.enabled)
				box->MakeFocus(true);
			return 0;
		});
		if (std::string(step.action) == "click")
			Click(box);
		else
			Key(std::string(step.action) == "space" ? " " : "\n");
		EXPECT_EQ(Locked([&] { return box->Value(); }), step.expectedValue);
		EXPECT_EQ(panel->Codes().size(), step.expectedMessages);
	}
	EXPECT_TRUE(panel->AllHadFields());
	for (uint32 code : panel->Codes())
		EXPECT_EQ(code, uint32('chek'));
}

TEST_F(ControlsTest, PressReleasedOutsideDoesNothing)
{
	BCheckBox* box =
		Add(new BCheckBox(BRect(10, 10, 150, 13), "box", "check me", new BMessage('chek')));
	BButton* button =
		Add(new BButton(BRect(10, 60, 90, 80), "button", "Push", new BMessage('push')));
	Show();
	// The casts give the list one element type, so that both kinds of control pass through the
	// same loop.
	for (BControl* control : {static_cast<BControl*>(box), static_cast<BControl*>(button)}) {
		BPoint inside = Middle(control);
		BHeadlessDisplay::MouseDown(window, inside, B_PRIMARY_MOUSE_BUTTON);
		// The button is still held during the move. The point lies inside the window but off both
		// controls, so the release reaches the window and still must not count as a click.
		BHeadlessDisplay::MouseMoved(window, BPoint(300, 200), B_PRIMARY_MOUSE_BUTTON);
		BHeadlessDisplay::MouseUp(window, BPoint(300, 200));
		Idle();
	}
	EXPECT_EQ(Locked([&] { return box->Value(); }), 0);
	EXPECT_TRUE(panel->Codes().empty());
}

TEST_F(ControlsTest, WhatClicksEachControl)
{
	// One control of each kind; a text field handles its input itself and
	// must not be clicked by what clicks the others.
	BButton* button =
		Add(new BButton(BRect(10, 10, 90, 30), "button", "Push", new BMessage('push')));
	BCheckBox* box =
		Add(new BCheckBox(BRect(10, 50, 150, 53), "box", "check me", new BMessage('chek')));
	BRadioButton* radio =
		Add(new BRadioButton(BRect(10, 80, 150, 83), "radio", "pick me", new BMessage('radi')));
	BTextControl* field =
		Add(new BTextControl(BRect(10, 110, 200, 113), "field", "Text", "", new BMessage('text')));
	Show();
	// The order here is the order of the codes below and of the columns in each row's expected
	// counts.
	BControl* controls[] = {button, box, radio, field};
	const uint32 codes[] = {'push', 'chek', 'radi', 'text'};

	enum Action { kClick, kLeaveAndComeBack, kReleaseOutside, kSpace, kControlSpace, kEnter };
	// Inside the window but right of and below all four controls, the widest of which ends at x
	// 200.
	const BPoint outside(300, 200);
	struct {
		const char* name;
		Action action;
		bool enabled;
		// Messages sent by the button, the check box, the radio button, the field.
		size_t expected[4];
	} rows[] = {
		{"click", kClick, true, {1, 1, 1, 0}},
		{"press, leave, come back, release", kLeaveAndComeBack, true, {1, 1, 1, 0}},
		{"release outside", kReleaseOutside, true, {0, 0, 0, 0}},
		{"space", kSpace, true, {1, 1, 1, 0}},
		{"ctrl+space", kControlSpace, true, {1, 1, 1, 0}},
		{"enter", kEnter, true, {1, 0, 0, 1}},
		{"disabled click", kClick, false, {0, 0, 0, 0}},
		{"disabled press, leave, come back, release", kLeaveAndComeBack, false, {0, 0, 0, 0}},
		{"disabled space", kSpace, false, {0, 0, 0, 0}},
		{"disabled enter", kEnter, false, {0, 0, 0, 0}},
	};
	for (const auto& row : rows) {
		// One control at a time gets the row's action, and the controls are not reset between
		// rows. That does no harm, since only messages are counted here: the radio button reports
		// a click even when it is already on.
		for (size_t i = 0; i < 4; i++) {
			BControl* control = controls[i];
			SCOPED_TRACE(std::string(row.name) + " on " + control->Name());
			Locked([&] {
				control->SetEnabled(row.enabled);
				// Straight to the view, since a disabled control refuses the
				// focus: its keys must do nothing all the same.
				control->BView::MakeFocus(true);
				return 0;
			});
			// The panel keeps all earlier messages, so only what is added after this point belongs
			// to the action.
			size_t before = panel->Codes().size();
			BPoint inside = Middle(control);
			switch (row.action) {
				case kClick:
					Click(inside);
					break;
				case kLeaveAndComeBack:
				case kReleaseOutside:
					BHeadlessDisplay::MouseDown(window, inside, B_PRIMARY_MOUSE_BUTTON);
					BHeadlessDisplay::MouseMoved(window, outside, B_PRIMARY_MOUSE_BUTTON);
					// The only difference between the two actions: coming back over the control
					// before the release turns the press into a click again.
					if (row.action == kLeaveAndComeBack)
						BHeadlessDisplay::MouseMoved(window, inside, B_PRIMARY_MOUSE_BUTTON);
					BHeadlessDisplay::MouseUp(window,
						row.action == kLeaveAndComeBack ? inside : outside);
					Idle();
					break;
				case kSpace:
					Key(" ");
					break;
				case kControlSpace:
					Key(" ", B_CONTROL_KEY);
					break;
				// No default button is set in this test, so Enter shows what the focused control
				// does by itself: the button and the text field send their message, the check box
				// and the radio button stay silent.
				case kEnter:
					Key("\n");
					break;
			}
			std::vector<uint32> sent = panel->Codes();
			// The subtraction cannot wrap, because codes are only ever appended. A mismatch ends
			// the test here, before its leftovers confuse the following rows.
			ASSERT_EQ(sent.size() - before, row.expected[i]);
			for (size_t j = before; j < sent.size(); j++)
				EXPECT_EQ(sent[j], codes[i]);
		}
	}
	EXPECT_TRUE(panel->AllHadFields());
}

TEST_F(ControlsTest, RadioButtonsOfOneParentFormOneGroup)
{
	BRadioButton* first =
		Add(new BRadioButton(BRect(10, 10, 150, 13), "first", "first", new BMessage('rad1')));
	BRadioButton* second =
		Add(new BRadioButton(BRect(10, 30, 150, 33), "second", "second", new BMessage('rad2')));
	BRadioButton* third =
		Add(new BRadioButton(BRect(10, 50, 150, 53), "third", "third", new BMessage('rad3')));
	// Under another parent: another group.
	BView* other = Add(new BView(BRect(160, 0, 319, 100), "other", B_FOLLOW_NONE, 0));
	// Attached by hand, because Add would make it a child of the panel and so a member of the
	// first group. It gets no target from the test and is switched on only by code.
	BRadioButton* elsewhere =
		new BRadioButton(BRect(0, 10, 150, 13), "elsewhere", "elsewhere", new BMessage('rad4'));
	Locked([&] {
		other->AddChild(elsewhere);
		elsewhere->SetValue(1);
		first->SetValue(1);
		return 0;
	});
	Show();

	// Reads all four buttons under one lock, so the values belong to the same moment.
	auto values = [&] {
		return Locked([&] {
			return std::vector<int32>{first->Value(), second->Value(), third->Value(),
				elsewhere->Value()};
		});
	};
	EXPECT_EQ(values(), (std::vector<int32>{1, 0, 0, 1}));
	// Turns the first button off and leaves the one under the other parent on.
	Click(third);
	EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
	// A click on the button that is on already still reports it.
	Click(third);
	EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
	// Setting the value in code moves the mark within the group but sends nothing, so the codes at
	// the end hold only the two clicks on the third button.
	Locked([&] {
		second->SetValue(1);
		return 0;
	});
	EXPECT_EQ(values(), (std::vector<int32>{0, 1, 0, 1}));
	EXPECT_EQ(panel->Codes(), (std::vector<uint32>{'rad3', 'rad3'}));
}

TEST_F(ControlsTest, DefaultButtonAnswersEnterAndLooksIt)
{
	// It has no message of its own, unlike the field in WhatClicksEachControl, which answers Enter
	// by sending one.
	BTextControl* field =
		Add(new BTextControl(BRect(10, 10, 200, 13), "field", "Name", "", nullptr));
	BButton* apply =
		Add(new BButton(BRect(10, 60, 90, 80), "apply", "Apply", new BMessage('aply')));
	BButton* cancel =
		Add(new BButton(BRect(110, 60, 190, 80), "cancel", "Cancel", new BMessage('cncl')));
	Locked([&] {
		apply->MakeDefault(true);
		field->MakeFocus(true);
		return 0;
	});
	Show();

	EXPECT_TRUE(Locked([&] { return apply->IsDefault() && window->DefaultButton() == apply; }));
	EXPECT_FALSE(Locked([&] { return cancel->IsDefault(); }));
	// Enter in the text field goes to the default button.
	Key("\n");
	EXPECT_EQ(panel->Codes(), (std::vector<uint32>{'aply'}));

	// The default button wears a dark outer ring, the other does not.
	BHeadlessDisplay::Snapshot snapshot = Capture();
	// Both rectangles are used again after the default role moves, so the buttons have to keep
	// their frames when that happens.
	BRect applyRect = WindowRect(apply);
	BRect cancelRect = WindowRect(cancel);
	// Looks at the topmost row of pixels only, where the ring runs, and leaves out ten pixels at
	// each end to stay clear of the corners.
	EXPECT_LT(Darkest(snapshot,
				  BRect(applyRect.left + 10, applyRect.top, applyRect.right - 10, applyRect.top)),
		3 * 64);
	EXPECT_GT(Darkest(snapshot, BRect(cancelRect.left + 10, cancelRect.top, cancelRect.right - 10,
									cancelRect.top)),
		3 * 150);

	// Handing the role over moves the flag and the look.
	Locked([&] {
		window->SetDefaultButton(cancel);
		return 0;
	});
	// The change of role has to be drawn before the next capture, or the snapshot would still show
	// the old ring.
	Idle();
	EXPECT_FALSE(Locked([&] { return apply->IsDefault(); }));
	EXPECT_TRUE(Locked([&] { return cancel->IsDefault(); }));
	snapshot = Capture();
	EXPECT_GT(Darkest(snapshot,
				  BRect(applyRect.left + 10, applyRect.top, applyRect.right - 10, applyRect.top)),
		3 * 150);
	// The focus has not been moved, yet Enter now reaches the other button, because it follows the
	// default role.
	Key("\n");
	// A click works as well; a disabled button takes neither.
	Click(apply);
	Locked([&] {
		apply->SetEnabled(false);
		return 0;
	});
	Click(apply);
	// Enter with the first default, Enter after the handover, the click on the enabled button; the
	// click on the disabled one adds nothing.
	EXPECT_EQ(panel->Codes(), (std::vector<uint32>{'aply', 'cncl', 'aply'}));
}

TEST_F(ControlsTest, TextControlEditing)
{
	BTextControl* field =
		Add(new BTextControl(BRect(10, 10, 300, 13), "field", "Text", "", nullptr));
	Show();
	// Gives the field the focus, so that the keys below reach it.
	Click(field);

	const char* left = "\x1c";
	const char* right = "\x1d";
	const char* home = "\x01";
	const char* end = "\x04";
	const char* backspace = "\x08";
	const char* del = "\x7f";
	// Each step goes on from the text and caret the last one left. The caret is counted in bytes:
	// after "X" at 1, characters of 2, 3 and 4 bytes take it to 10. Left then jumps over four
	// bytes to 6, and backspace removes three, leaving 3. Keys that would pass either end of the
	// text, or delete beyond it, change nothing.
	struct {
		std::vector<const char*> keys;
		const char* expectedText;
		int32 expectedCaret;
	} steps[] = {
		{{"a", "b", "c"}, "abc", 3},
		{{left, left, "X"}, "aXbc", 2},
		{{home, "<"}, "<aXbc", 1},
		{{end, ">"}, "<aXbc>", 6},
		{{backspace}, "<aXbc", 5},
		{{home, del, del}, "Xbc", 0},
		{{right, del}, "Xc", 1},
		// Multi-byte characters move and go as one.
		{{"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"},
			"X\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"
			"c",
			10},
		{{left, backspace},
			"X\xc3\xa9\xf0\x9d\x84\x9e"
			"c",
			3},
		{{right, right, backspace}, "X\xc3\xa9\xf0\x9d\x84\x9e", 7},
		{{left, left, left}, "X\xc3\xa9\xf0\x9d\x84\x9e", 0},
		{{right, right, del}, "X\xc3\xa9", 3},
		// Stray bytes, control characters and shortcuts are not text.
		{{"\xff", "\x80", "\x1b"}, "X\xc3\xa9", 3},
		{{left, left, left, left, backspace}, "X\xc3\xa9", 0},
		{{end, right, right, del}, "X\xc3\xa9", 3},
	};
	for (const auto& step : steps) {
		// Only key presses are sent, and the wait comes after the whole group, so a step checks
		// the end state and not the states between its keys.
		for (const char* key : step.keys)
			BHeadlessDisplay::KeyDown(window, key);
		Idle();
		SCOPED_TRACE(step.expectedText);
		EXPECT_STREQ(Locked([&] { return std::string(field->Text()); }).c_str(), step.expectedText);
		EXPECT_EQ(Locked([&] { return field->CaretOffset(); }), step.expectedCaret);
	}
	// With Control held the letter is a shortcut and must not be inserted.
	Key("z", B_CONTROL_KEY);
	EXPECT_STREQ(Locked([&] { return std::string(field->Text()); }).c_str(), "X\xc3\xa9");

	BHeadlessDisplay::Type(window, "12");
	Idle();
	// The literal is split because a hex escape takes in every hex digit after it; joined, "12"
	// would become part of \xa9.
	EXPECT_STREQ(Locked([&] { return std::string(field->Text()); }).c_str(), "X\xc3\xa9"
																			 "12");
}

TEST_F(ControlsTest, TextControlClickPlacesTheCaret)
{
	BTextControl* field =
		Add(new BTextControl(BRect(10, 10, 300, 13), "field", "Text", "one two three", nullptr));
	Show();
	// Caret places at both ends of the text and on either side of a space; 13 is the full length
	// of "one two three".
	for (int32 offset : {0, 3, 4, 8, 13}) {
		SCOPED_TRACE(offset);
		float x = Locked([&] {
			BFont font;
			field->GetFont(&font);
			// Just right of the boundary, so that it is the nearest one.
			return field->FieldFrame().left + 4 + font.StringWidth(field->Text(), offset) + 1;
		});
		Click(InWindow(field, BPoint(x, 8)));
		EXPECT_TRUE(Locked([&] { return field->IsFocus(); }));
		EXPECT_EQ(Locked([&] { return field->CaretOffset(); }), offset);
	}
	// Typing goes in where the caret is.
	Key("X");
	// The last click in the loop was at offset 13, so the letter lands at the end.
	EXPECT_STREQ(Locked([&] { return std::string(field->Text()); }).c_str(), "one two threeX");
}

TEST_F(ControlsTest, LongTextScrollsWithTheCaretAndStaysInsideTheField)
{
	BTextControl* field =
		Add(new BTextControl(BRect(10, 10, 130, 13), "field", "Name", "", nullptr));
	Show();
	Click(field);
	BHeadlessDisplay::Type(window, "a rather long text that cannot fit in this field");
	Idle();

	BRect fieldFrame = Locked([&] { return field->FieldFrame(); });
	// The comparisons are strict: a caret on the border of the field counts as outside.
	auto caretInside = [&] {
		return Locked([&] {
			float x = field->CaretX();
			return x > field->FieldFrame().left && x < field->FieldFrame().right;
		});
	};
	// Above zero means the text has been shifted to keep the caret, now at its end, in view.
	EXPECT_GT(Locked([&] { return field->TextScroll(); }), 0);
	EXPECT_TRUE(caretInside());

	// Nothing of the text shows left of the field, between label and border.
	BHeadlessDisplay::Snapshot snapshot = Capture();
	BRect whole = WindowRect(field);
	float labelEnd = Locked([&] { return field->LabelEnd(); });
	// LabelEnd and FieldFrame are in the control's own coordinates, so the control's left edge is
	// added. Rounding the label's end up and adding one keeps its last, partly covered column out
	// of the count.
	BRect gap(whole.left + std::ceil(labelEnd) + 1, whole.top, whole.left + fieldFrame.left - 1,
		whole.bottom);
	EXPECT_EQ(snapshot.CountNot(ui_color(B_PANEL_BACKGROUND_COLOR), gap), 0);
	// The caret shows: a dark column inside the field.
	float caret = Locked([&] { return std::floor(field->CaretX()); });
	// A rectangle one column wide at the caret's whole pixel, kept four pixels away from the top
	// and from the field's lower edge so that the border cannot pass for the caret.
	EXPECT_LT(Darkest(snapshot, BRect(whole.left + caret, whole.top + 4, whole.left + caret,
									whole.top + fieldFrame.bottom - 4)),
		3 * 64);

	Key("\x01");
	EXPECT_EQ(Locked([&] { return field->TextScroll(); }), 0);
	EXPECT_TRUE(caretInside());
	Key("\x04");
	EXPECT_TRUE(caretInside());
	// Deleting from the end pulls the text back so the field stays full.
	for (int i = 0; i < 40; i++)
		BHeadlessDisplay::KeyDown(window, "\x08");
	Idle();
	// Forty of the 48 characters are gone. What remains, "a rather", fits into the field, so
	// nothing may stay scrolled out on the left.
	EXPECT_EQ(Locked([&] { return field->TextScroll(); }), 0);
	EXPECT_TRUE(caretInside());
}

TEST_F(ControlsTest, DisabledTextControlLooksDisabledAndTakesNoInput)
{
	BTextControl* enabled =
		Add(new BTextControl(BRect(10, 10, 200, 13), "enabled", "On", "", nullptr));
	BTextControl* disabled =
		Add(new BTextControl(BRect(10, 40, 200, 43), "disabled", "Off", "", nullptr));
	Locked([&] {
		disabled->SetEnabled(false);
		return 0;
	});
	Show();

	// A click would give an enabled field the focus; here it must not, so the key after it has
	// nowhere to go in this field.
	Click(disabled);
	Key("x");
	EXPECT_FALSE(Locked([&] { return disabled->IsFocus(); }));
	EXPECT_STREQ(Locked([&] { return std::string(disabled->Text()); }).c_str(), "");
	// Typing while it has the focus, made so directly, does nothing either.
	Locked([&] {
		disabled->BView::MakeFocus(true);
		return 0;
	});
	Key("x");
	EXPECT_STREQ(Locked([&] { return std::string(disabled->Text()); }).c_str(), "");
	// Without this flag Tab passes over the field, which
	// TabMovesTheFocusInChildOrderOverEnabledControls relies on for its disabled one.
	EXPECT_EQ(Locked([&] { return disabled->Flags() & B_NAVIGABLE; }), 0u);

	// The enabled field is white inside, the disabled one is not.
	BHeadlessDisplay::Snapshot snapshot = Capture();
	auto fieldColor = [&](BTextControl* control) {
		BRect field = Locked([&] { return control->FieldFrame(); });
		BRect rect = WindowRect(control);
		// Two pixels in from the right end and near the top: both fields are empty, so this shows
		// the background and no text.
		return snapshot.ColorAt(int32(rect.left + field.right - 2), int32(rect.top + 3));
	};
	EXPECT_EQ(fieldColor(enabled), make_color(255, 255, 255));
	EXPECT_NE(fieldColor(disabled), make_color(255, 255, 255));

	// Enabling again brings back input and navigation.
	Locked([&] {
		disabled->SetEnabled(true);
		return 0;
	});
	Click(disabled);
	Key("y");
	EXPECT_STREQ(Locked([&] { return std::string(disabled->Text()); }).c_str(), "y");
	EXPECT_NE(Locked([&] { return disabled->Flags() & B_NAVIGABLE; }), 0u);
}

TEST_F(ControlsTest, TabMovesTheFocusInChildOrderOverEnabledControls)
{
	BTextControl* a = Add(new BTextControl(BRect(10, 10, 200, 13), "a", "A", "", nullptr));
	Add(new BCheckBox(BRect(10, 40, 200, 43), "b", "B", nullptr));
	BTextControl* c = Add(new BTextControl(BRect(10, 70, 200, 73), "c", "C", "", nullptr));
	Add(new BButton(BRect(10, 100, 90, 120), "d", "D", nullptr));
	Locked([&] {
		c->SetEnabled(false);
		a->MakeFocus(true);
		return 0;
	});
	Show();
	auto focus = [&] {
		return Locked([&] { return std::string(window->CurrentFocus()->Name()); });
	};
	// Starting at "a": the first Tab goes to "b", the next skips the disabled "c" for "d", the
	// third wraps round to "a", and the fourth is at "b" again.
	std::vector<std::string> forward;
	for (int i = 0; i < 4; i++) {
		Key("\t");
		forward.push_back(focus());
	}
	EXPECT_EQ(forward, (std::vector<std::string>{"b", "d", "a", "b"}));
	// Only the focused field shows the focus: "a" lost it to "b".
	BHeadlessDisplay::Snapshot snapshot = Capture();
	BRect field = Locked([&] { return a->FieldFrame(); });
	BRect rect = WindowRect(a);
	// A pixel on the left border of the field, which changes colour with the focus. The same place
	// is read again once "a" has it back.
	EXPECT_NE(snapshot.ColorAt(int32(rect.left + field.left), int32(rect.top + 5)),
		ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	Key("\t", B_SHIFT_KEY);
	EXPECT_EQ(focus(), "a");
	snapshot = Capture();
	EXPECT_EQ(snapshot.ColorAt(int32(rect.left + field.left), int32(rect.top + 5)),
		ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	// Going back from the first child wraps round to the last enabled one.
	Key("\t", B_SHIFT_KEY);
	EXPECT_EQ(focus(), "d");
}

TEST_F(ControlsTest, LowFramesTakeTheHeightOfTheFont)
{
	struct {
		BControl* control;
		BRect frame;
		bool grows;
	} cases[] = {
		{new BCheckBox(BRect(20, 20, 190, 23), "check", "use proxy", nullptr), {}, true},
		{new BRadioButton(BRect(20, 210, 100, 213), "radio", "filter by age", nullptr), {}, true},
		{new BTextControl(BRect(40, 40, 190, 43), "text", "Proxy Server", "", nullptr), {}, true},
		{new BButton(BRect(20, 390, 100, 393), "button", "Apply", nullptr), {}, true},
		{new BTextControl(BRect(40, 230, 100, 253), "tall", "days", "7", nullptr), {}, false},
		{new BCheckBox(BRect(20, 260, 200, 283), "tallcheck", "show on all", nullptr), {}, false},
	};
	for (auto& row : cases)
		row.frame = row.control->Frame();
	font_height height;
	BControl::ControlFont().GetHeight(&height);
	float line = std::ceil(height.ascent + height.descent);
	for (auto& row : cases) {
		SCOPED_TRACE(row.control->Name());
		BRect after = row.control->Frame();
		EXPECT_EQ(after.left, row.frame.left);
		EXPECT_EQ(after.top, row.frame.top);
		EXPECT_EQ(after.right, row.frame.right);
		if (row.grows) {
			// Height is bottom minus top, one less than the rows of pixels covered, hence the + 1
			// when comparing with a line of text.
			EXPECT_GE(after.Height() + 1, line);
			float preferredHeight;
			row.control->GetPreferredSize(nullptr, &preferredHeight);
			EXPECT_EQ(after.Height() + 1, preferredHeight);
		} else
			EXPECT_EQ(after.bottom, row.frame.bottom);
		// These controls were never attached to a window, so the test has to delete them.
		delete row.control;
	}
}

TEST_F(ControlsTest, ListViewSelectsOneRowAndLeavesItsItemsAlone)
{
	std::vector<RowItem*> items;
	BList list;
	for (const char* text : {"  first", "* second", "  third"}) {
		items.push_back(new RowItem(text));
		list.AddItem(items.back());
	}
	BListView* listView = new BListView(BRect(10, 10, 150, 100), "list");
	// Only the scroll view is added to the panel; the list view comes along as its child, two
	// levels below the panel.
	BScrollView* scrollView = Add(new BScrollView("scroll", listView));
	ASSERT_TRUE(Locked([&] { return listView->AddList(&list); }));
	Show();

	EXPECT_EQ(Locked([&] { return listView->CountItems(); }), 3);
	for (int32 i = 0; i < 3; i++) {
		// The very same pointers as in the list passed in: the view holds the items themselves,
		// not copies.
		EXPECT_EQ(Locked([&] { return listView->ItemAt(i); }), items[i]);
		// Update gave every row the list's width and one line of its font.
		EXPECT_GT(items[i]->Height(), 10);
		EXPECT_EQ(items[i]->Width(), Locked([&] { return listView->Bounds().Width(); }));
	}
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(); }), -1);

	// ItemFrame is in the list's coordinates, and the list sits inside the scroll view, so the
	// point goes through InWindow.
	auto rowCenter = [&](int32 index) {
		BRect frame = Locked([&] { return listView->ItemFrame(index); });
		return InWindow(listView, BPoint(40, (frame.top + frame.bottom) / 2));
	};
	Click(rowCenter(1));
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(); }), 1);
	Click(rowCenter(2));
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(); }), 2);
	// Asks for a second selected row; -1 means there is none, so the new click replaced the old
	// selection.
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(1); }), -1);
	EXPECT_FALSE(items[1]->IsSelected());
	// Up goes from row 2 to 1. Of the two downs that follow, the first reaches row 2 and the
	// second has to stay there, as it is the last row.
	Key("\x1e");
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(); }), 1);
	Key("\x1f");
	Key("\x1f");
	EXPECT_EQ(Locked([&] { return listView->CurrentSelection(); }), 2);

	// Rows draw themselves: the selected one in the selection colour, the
	// others with their text on the list's background.
	BHeadlessDisplay::Snapshot snapshot = Capture();
	auto rowRect = [&](int32 index) {
		BRect frame = Locked([&] { return listView->ItemFrame(index); });
		BPoint leftTop = InWindow(listView, frame.LeftTop());
		return BRect(leftTop.x, leftTop.y, leftTop.x + frame.Width(), leftTop.y + frame.Height());
	};
	// Near the right end and in the upper part of the row, away from the short text, so the pixel
	// shows the row's background.
	EXPECT_EQ(snapshot.ColorAt(int32(rowRect(2).right - 2), int32(rowRect(2).top + 1)),
		ui_color(B_LIST_SELECTED_BACKGROUND_COLOR));
	EXPECT_EQ(snapshot.ColorAt(int32(rowRect(0).right - 2), int32(rowRect(0).top + 1)),
		ui_color(B_LIST_BACKGROUND_COLOR));
	EXPECT_LT(Darkest(snapshot, rowRect(0)), 3 * 64);

	// The fancy border frames the list and shows its focus.
	BRect border = WindowRect(scrollView);
	// The border is two pixels wide on every side: the list's frame (10, 10, 150, 100) grows by
	// two all round, and the list itself moves to (2, 2) within the scroll view, still 140 wide
	// and 90 high.
	EXPECT_EQ(Locked([&] { return scrollView->Frame(); }), BRect(8, 8, 152, 102));
	EXPECT_EQ(Locked([&] { return listView->Frame(); }), BRect(2, 2, 142, 92));
	EXPECT_EQ(snapshot.ColorAt(int32(border.left + 1), int32(border.top + 20)),
		ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	Locked([&] {
		listView->MakeFocus(false);
		return 0;
	});
	Idle();
	snapshot = Capture();
	EXPECT_NE(snapshot.ColorAt(int32(border.left + 1), int32(border.top + 20)),
		ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	EXPECT_LT(Darkest(snapshot,
				  BRect(border.left + 1, border.top + 20, border.left + 1, border.top + 20)),
		3 * 150);

	// The list forgets its items without deleting them, also when it goes.
	window->Lock();
	window->Quit();
	// Keeps TearDown from locking and quitting a window that is gone.
	window = nullptr;
	for (RowItem* item : items) {
		EXPECT_FALSE(item->deleted);
		// The rows belong to the test, which created them.
		delete item;
	}
}
