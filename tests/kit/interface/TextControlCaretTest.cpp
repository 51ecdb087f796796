// The text field's caret moves and deletes by grapheme clusters, and shows
// where the line is drawn, right-to-left words included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessDisplay.h"
#include "TextControl.h"
#include "Window.h"

namespace {

const bigtime_t kWait = 10000000;
const char* kLeft = "\x1c";
const char* kRight = "\x1d";
const char* kEnd = "\x04";
const char* kBackspace = "\x08";
const char* kDelete = "\x7f";

class TextControlCaret : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(BHeadlessDisplay::Select()); }

	void SetUp() override
	{
		window = new BWindow(BRect(100, 100, 499, 199), "Caret", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
		field = new BTextControl(BRect(10, 10, 390, 13), "field", "Text", "", nullptr);
		window->Lock();
		window->AddChild(field);
		field->MakeFocus(true);
		window->Unlock();
		window->Show();
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	}

	void TearDown() override
	{
		if (window->Lock())
			window->Quit();
	}

	void SetText(const std::string& text)
	{
		window->Lock();
		field->SetText(text.c_str());
		window->Unlock();
	}

	void Keys(std::vector<const char*> keys)
	{
		for (const char* key : keys)
			BHeadlessDisplay::KeyDown(window, key);
		ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window, kWait));
	}

	std::string Text()
	{
		window->Lock();
		std::string text = field->Text();
		window->Unlock();
		return text;
	}

	int32 Caret()
	{
		window->Lock();
		int32 caret = field->CaretOffset();
		window->Unlock();
		return caret;
	}

	float CaretX()
	{
		window->Lock();
		float x = field->CaretX();
		window->Unlock();
		return x;
	}

	BWindow* window = nullptr;
	BTextControl* field = nullptr;
};

TEST_F(TextControlCaret, MovesAndDeletesByClusters)
{
	// "a", "e" with a combining acute, "b": the mark goes with its letter.
	SetText("ae\xcc\x81"
			"b");
	struct {
		std::vector<const char*> keys;
		const char* text;
		int32 caret;
	} steps[] = {
		{{kEnd},
			"ae\xcc\x81"
			"b",
			5},
		{{kLeft},
			"ae\xcc\x81"
			"b",
			4},
		{{kLeft},
			"ae\xcc\x81"
			"b",
			1},
		{{kRight},
			"ae\xcc\x81"
			"b",
			4},
		{{kBackspace}, "ab", 1},
		{{kLeft, kDelete}, "b", 0},
	};
	for (const auto& step : steps) {
		Keys(step.keys);
		SCOPED_TRACE(step.text);
		EXPECT_EQ(Text(), step.text);
		EXPECT_EQ(Caret(), step.caret);
	}

	// An emoji with a skin tone, and a family joined by ZWJs, go at once.
	SetText("x\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"
			"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
	Keys({kEnd, kBackspace});
	EXPECT_EQ(Text(), "x\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");
	Keys({kBackspace});
	EXPECT_EQ(Text(), "x");
}

TEST_F(TextControlCaret, ShowsWhereARightToLeftWordIsDrawn)
{
	// "ab " then a Hebrew word: its first letter stands at the line's right
	// end, and the end of the text at the word's left edge.
	std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
	SetText("ab " + hebrew);
	Keys({kEnd});
	EXPECT_EQ(Caret(), 11);
	// Leftwards through the word the caret goes right, letter by letter.
	std::vector<float> xs = {CaretX()};
	for (int32 offset : {9, 7, 5, 3}) {
		Keys({kLeft});
		EXPECT_EQ(Caret(), offset);
		xs.push_back(CaretX());
		EXPECT_GT(xs.back(), xs[xs.size() - 2]) << "at " << offset;
	}
	// Before the space it stands left of all of the word.
	Keys({kLeft});
	EXPECT_EQ(Caret(), 2);
	EXPECT_LT(CaretX(), xs.front());
}

}  // namespace
