#include "TextControl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "HeadlessDisplay.h"
#include "InterfaceDefs.h"
#include "Window.h"

// Selecting in a text field, and copying, cutting and pasting through the
// headless display's clipboard and primary selection.

namespace {

const bigtime_t kWait = 10000000;

const char* kLeft = "\x1c";
const char* kRight = "\x1d";
const char* kHome = "\x01";
const char* kEnd = "\x04";
const char* kBackspace = "\x08";
const char* kDelete = "\x7f";

using Range = std::pair<int32, int32>;

class TextControlTest : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }

	void SetUp() override
	{
		BHeadlessDisplay::SetClipboard(nullptr);
		BHeadlessDisplay::SetPrimary(nullptr);
		window = new BWindow(BRect(100, 100, 419, 199), "Fields", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
		a = new BTextControl(BRect(10, 10, 300, 13), "a", "Proxy", "", nullptr);
		b = new BTextControl(BRect(10, 50, 300, 53), "b", "Port", "", nullptr);
		window->Lock();
		window->AddChild(a);
		window->AddChild(b);
		window->Unlock();
		window->Show();
		Idle();
	}

	void TearDown() override
	{
		if (window->Lock())
			window->Quit();
	}

	void Idle() { ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait)); }

	template <typename F> auto Locked(F function)
	{
		window->Lock();
		auto result = function();
		window->Unlock();
		return result;
	}

	void SetText(BTextControl* field, const char* text)
	{
		Locked([&] {
			field->SetText(text);
			return 0;
		});
	}
	std::string Text(BTextControl* field)
	{
		return Locked([&] { return std::string(field->Text()); });
	}
	Range Selection(BTextControl* field)
	{
		return Locked([&] {
			Range range;
			field->GetSelection(&range.first, &range.second);
			return range;
		});
	}

	// Where the boundary at offset lies, in window coordinates, a pixel to
	// its right so that it is the nearest one.
	BPoint At(BTextControl* field, int32 offset)
	{
		return Locked([&] {
			float x = field->FieldFrame().left + 4 + field->StringWidth(field->Text(), offset) + 1;
			return window->ConvertFromScreen(field->ConvertToScreen(BPoint(x, 8)));
		});
	}

	// Clicks the field at the boundary, which also gives it the focus.
	void ClickAt(BTextControl* field, int32 offset, int32 clicks = 1, uint32 modifiers = 0)
	{
		BPoint where = At(field, offset);
		BHeadlessDisplay::MouseDown(window, where, B_PRIMARY_MOUSE_BUTTON, clicks, modifiers);
		BHeadlessDisplay::MouseUp(window, where);
		Idle();
	}

	void Key(const char* bytes, uint32 modifiers = 0, int repeat = 1)
	{
		for (int i = 0; i < repeat; i++)
			BHeadlessDisplay::KeyDown(window, bytes, modifiers);
		Idle();
	}

	BWindow* window = nullptr;
	BTextControl* a = nullptr;
	BTextControl* b = nullptr;
};

}  // namespace

TEST_F(TextControlTest, ShiftMovesAndCtrlASelect)
{
	SetText(a, "proxy.example.com");
	ClickAt(a, 17);
	struct {
		const char* key;
		uint32 modifiers;
		int repeat;
		Range selection;
		int32 caret;
	} steps[] = {
		{kLeft, B_SHIFT_KEY, 3, {14, 17}, 14},
		{kHome, B_SHIFT_KEY, 1, {0, 17}, 0},
		// Without Shift a selection collapses to the end the key points at.
		{kRight, 0, 1, {17, 17}, 17},
		{kHome, B_SHIFT_KEY, 1, {0, 17}, 0},
		{kLeft, 0, 1, {0, 0}, 0},
		{kRight, B_SHIFT_KEY, 5, {0, 5}, 5},
		{kEnd, B_SHIFT_KEY, 1, {0, 17}, 17},
		{kLeft, B_SHIFT_KEY, 1, {0, 16}, 16},
		{kHome, 0, 1, {0, 0}, 0},
		{"a", B_CONTROL_KEY, 1, {0, 17}, 17},
		{"A", B_COMMAND_KEY | B_SHIFT_KEY, 1, {0, 17}, 17},
	};
	for (const auto& step : steps) {
		Key(step.key, step.modifiers, step.repeat);
		SCOPED_TRACE(testing::Message() << step.selection.first << "-" << step.selection.second);
		EXPECT_EQ(Selection(a), step.selection);
		EXPECT_EQ(Locked([&] { return a->CaretOffset(); }), step.caret);
	}
	// What Shift and Ctrl+A select is the primary selection.
	EXPECT_EQ(BHeadlessDisplay::Primary(), "proxy.example.com");
	EXPECT_EQ(Text(a), "proxy.example.com");

	// Whole characters only.
	SetText(a, "d\xc3\xa9j\xc3\xa0");
	Key(kLeft, B_SHIFT_KEY);
	EXPECT_EQ(Selection(a), Range(4, 6));
	Key(kLeft, B_SHIFT_KEY, 2);
	EXPECT_EQ(Selection(a), Range(1, 6));
	EXPECT_EQ(BHeadlessDisplay::Primary(), "\xc3\xa9j\xc3\xa0");
}

TEST_F(TextControlTest, TypingAndDeletingReplaceTheSelection)
{
	struct {
		Range select;
		const char* key;
		const char* text;
		int32 caret;
	} cases[] = {
		{{6, 13}, "X", "proxy.X.com", 7},
		{{6, 13}, kBackspace, "proxy..com", 6},
		{{6, 13}, kDelete, "proxy..com", 6},
		{{0, 17}, "\xc3\xa9", "\xc3\xa9", 2},
		// Keys that are no text leave the selection and the text alone.
		{{6, 13}, "\x1b", "proxy.example.com", 13},
		{{6, 13}, "z", "proxy.example.com", 13},
	};
	ClickAt(a, 0);
	for (const auto& test : cases) {
		SCOPED_TRACE(test.text);
		SetText(a, "proxy.example.com");
		Locked([&] {
			a->Select(test.select.first, test.select.second);
			return 0;
		});
		Key(test.key, test.key[0] == 'z' ? B_CONTROL_KEY : 0);
		EXPECT_EQ(Text(a), test.text);
		EXPECT_EQ(Locked([&] { return a->CaretOffset(); }), test.caret);
	}
}

TEST_F(TextControlTest, CopyCutAndPasteGoThroughTheClipboard)
{
	SetText(a, "proxy.local:3128");
	ClickAt(a, 0);
	// Nothing selected: nothing to copy.
	Key("c", B_CONTROL_KEY);
	EXPECT_EQ(BHeadlessDisplay::Clipboard(), "");
	Key("a", B_CONTROL_KEY);
	Key("c", B_CONTROL_KEY);
	EXPECT_EQ(BHeadlessDisplay::Clipboard(), "proxy.local:3128");
	EXPECT_EQ(Text(a), "proxy.local:3128");

	ClickAt(b, 0);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), "proxy.local:3128");
	Key(kLeft, B_SHIFT_KEY, 5);
	Key("x", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), "proxy.local");
	EXPECT_EQ(BHeadlessDisplay::Clipboard(), ":3128");
	Key(kHome);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), ":3128proxy.local");
	EXPECT_EQ(Locked([&] { return b->CaretOffset(); }), 5);
	// Over a selection, the paste replaces it.
	Key("a", B_CONTROL_KEY);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), ":3128");

	// Another program's text: a line is all a field takes.
	BHeadlessDisplay::SetClipboard(" http://proxy\r\n\t:8080\x1b\xc2\x85/\xe2\x80\xa8x\xff\n");
	Key("a", B_CONTROL_KEY);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), " http://proxy:8080/x");
	// A clipboard that only holds what a line drops changes nothing.
	BHeadlessDisplay::SetClipboard("\r\n");
	Key("a", B_CONTROL_KEY);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), " http://proxy:8080/x");
	BHeadlessDisplay::SetClipboard(nullptr);
	Key(kEnd);
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), " http://proxy:8080/x");

	// A disabled field takes no paste.
	BHeadlessDisplay::SetClipboard("more");
	Locked([&] {
		b->SetEnabled(false);
		return 0;
	});
	Key("v", B_CONTROL_KEY);
	EXPECT_EQ(Text(b), " http://proxy:8080/x");
}

TEST_F(TextControlTest, TheMouseSelectsAndTheMiddleButtonPastesThePrimarySelection)
{
	SetText(a, "one two, three");
	// Press at 4, drag to 7 and back over to 1, release.
	BHeadlessDisplay::MouseDown(window, At(a, 4), B_PRIMARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, At(a, 7), B_PRIMARY_MOUSE_BUTTON);
	Idle();
	EXPECT_EQ(Selection(a), Range(4, 7));
	BHeadlessDisplay::MouseMoved(window, At(a, 1), B_PRIMARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseUp(window, At(a, 1));
	Idle();
	EXPECT_EQ(Selection(a), Range(1, 4));
	EXPECT_EQ(Locked([&] { return a->CaretOffset(); }), 1);
	EXPECT_EQ(BHeadlessDisplay::Primary(), "ne ");
	// Moves after the release select nothing more.
	BHeadlessDisplay::MouseMoved(window, At(a, 12));
	Idle();
	EXPECT_EQ(Selection(a), Range(1, 4));
	// Nor do moves after a release that went elsewhere.
	BHeadlessDisplay::MouseDown(window, At(a, 0), B_PRIMARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, At(a, 3), B_PRIMARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseMoved(window, At(a, 7));
	BHeadlessDisplay::MouseMoved(window, At(a, 12));
	Idle();
	EXPECT_EQ(Selection(a), Range(0, 3));
	EXPECT_EQ(BHeadlessDisplay::Primary(), "one");

	// A double click takes the run of one kind under the pointer: a word,
	// spaces, punctuation; a triple click all of it.
	struct {
		int32 offset;
		int32 clicks;
		Range selection;
	} clicks[] = {
		{5, 2, {4, 7}},
		{0, 2, {0, 3}},
		{9, 2, {9, 14}},
		{13, 2, {9, 14}},
		{7, 2, {7, 8}},
		{3, 2, {3, 4}},
		{5, 3, {0, 14}},
	};
	for (const auto& test : clicks) {
		SCOPED_TRACE(test.offset);
		ClickAt(a, test.offset, test.clicks);
		EXPECT_EQ(Selection(a), test.selection);
	}
	EXPECT_EQ(BHeadlessDisplay::Primary(), "one two, three");
	// Shift with a click moves the selection's end.
	ClickAt(a, 4);
	ClickAt(a, 9, 1, B_SHIFT_KEY);
	EXPECT_EQ(Selection(a), Range(4, 9));
	EXPECT_EQ(BHeadlessDisplay::Primary(), "two, ");

	// The middle button pastes the primary selection where it clicks.
	SetText(b, "[]");
	BPoint middle = At(b, 1);
	BHeadlessDisplay::MouseDown(window, middle, B_TERTIARY_MOUSE_BUTTON);
	BHeadlessDisplay::MouseUp(window, middle);
	Idle();
	EXPECT_EQ(Text(b), "[two, ]");
	EXPECT_EQ(Locked([&] { return b->CaretOffset(); }), 6);
	// The clipboard is another thing.
	EXPECT_EQ(BHeadlessDisplay::Clipboard(), "");
}

TEST_F(TextControlTest, TheSelectionShowsHighlightedWhileTheFieldHasTheFocus)
{
	rgb_color highlight = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	auto inField = [&](BTextControl* field) {
		return Locked(
			[&] { return window->ConvertFromScreen(field->ConvertToScreen(field->FieldFrame())); });
	};
	auto highlighted = [&](BTextControl* field) {
		BHeadlessDisplay::Snapshot shot;
		EXPECT_TRUE(BHeadlessDisplay::Capture(window, &shot));
		BRect rect = inField(field);
		int32 count = 0;
		for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++) {
			for (int32 x = int32(rect.left); x <= int32(rect.right); x++)
				count += shot.ColorAt(x, y) == highlight;
		}
		return count;
	};
	SetText(a, "selected");
	ClickAt(a, 0);
	EXPECT_EQ(highlighted(a), 0);
	Key("a", B_CONTROL_KEY);
	int32 all = highlighted(a);
	float width = Locked([&] { return a->StringWidth("selected"); });
	// The box behind the text, less what the white text takes of it.
	EXPECT_GT(all, int32(width) * 4);
	EXPECT_LT(all, int32(width + 2) * int32(inField(a).Height()));
	Key(kLeft, B_SHIFT_KEY, 4);
	int32 half = highlighted(a);
	EXPECT_GT(half, 0);
	EXPECT_LT(half, all);
	// Another field takes the focus: the selection goes.
	ClickAt(b, 0);
	EXPECT_EQ(highlighted(a), 0);
	EXPECT_EQ(Selection(a), Range(4, 4));
}
