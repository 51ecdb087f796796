#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "AppDefs.h"
#include "SelectionClient.h"
#include "TextControl.h"
#include "Window.h"
#include "XvfbEnvironment.h"

// Text fields and the X selections on a real X server (Xvfb with openbox):
// a copy in one field pasted into another, this program's clipboard read by
// another X client, and another client's clipboard and primary selection
// pasted here. The other client is a second connection of the test itself.

namespace {

XvfbServer* sServer = nullptr;

const auto* sEnvironment = add_xvfb_environment(&sServer, XvfbServer::kWithWindowManager);

// Polls until the condition holds or five seconds pass: what another
// process does shows only in what it leaves.
bool eventually(const std::function<bool()>& condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

// A window with two fields, shown.
class Fields {
public:
	explicit Fields(const char* title)
		: window(new BWindow(BRect(300, 200, 619, 299), title, B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0)),
		  a(new BTextControl(BRect(10, 10, 300, 13), "a", "Proxy", "", nullptr)),
		  b(new BTextControl(BRect(10, 50, 300, 53), "b", "Port", "", nullptr))
	{
		window->Lock();
		window->AddChild(a);
		window->AddChild(b);
		window->Unlock();
		window->Show();
	}
	~Fields()
	{
		window->Lock();
		window->Quit();
	}

	std::string Text(BTextControl* field)
	{
		window->Lock();
		std::string text = field->Text();
		window->Unlock();
		return text;
	}

	// The screen point of a field's text at x (field coordinates).
	BPoint OnScreen(BTextControl* field, float x)
	{
		window->Lock();
		BPoint where = field->ConvertToScreen(BPoint(field->FieldFrame().left + x, 8));
		window->Unlock();
		return where;
	}

	// Clicks into the field until it has the focus: the window manager may
	// swallow the first click on a new window.
	bool Focus(BTextControl* field)
	{
		for (int attempt = 0; attempt < 4; attempt++) {
			Click(field, 4, 1);
			if (eventually([&] {
					window->Lock();
					bool focus = field->IsFocus() && window->IsActive();
					window->Unlock();
					return focus;
				})) {
				return true;
			}
		}
		return false;
	}

	void Click(BTextControl* field, float x, int button)
	{
		BPoint where = OnScreen(field, x);
		sServer->Xdotool("mousemove " + std::to_string(int(where.x)) + " "
						 + std::to_string(int(where.y)) + " click " + std::to_string(button));
	}

	BWindow* window;
	BTextControl* a;
	BTextControl* b;
};

}  // namespace

TEST(TextControlXvfb, CopyInOneFieldPastesInTheOtherAndOtherClientsReadIt)
{
	SelectionClient other;
	ASSERT_TRUE(other.Open(sServer->Display()));
	ASSERT_TRUE(other.Offer("CLIPBOARD", "theirs"));
	Fields fields("Copy probe");
	ASSERT_TRUE(fields.Focus(fields.a));
	const std::string proxy = "proxy.example.com:3128";
	sServer->Xdotool("type --delay 20 '" + proxy + "'");
	ASSERT_TRUE(eventually([&] { return fields.Text(fields.a) == proxy; }))
		<< fields.Text(fields.a);

	sServer->Xdotool("key ctrl+a ctrl+c");
	// The copy takes the clipboard from the other client, which then asks
	// this program for it.
	EXPECT_TRUE(eventually([&] { return other.Lost(); }));
	std::string bytes, type;
	ASSERT_TRUE(other.Request("CLIPBOARD", "TARGETS", &bytes, &type));
	EXPECT_EQ(type, "ATOM");
	EXPECT_NE(bytes.find("UTF8_STRING\n"), std::string::npos) << bytes;
	EXPECT_NE(bytes.find("STRING\n"), std::string::npos) << bytes;
	ASSERT_TRUE(other.Request("CLIPBOARD", "UTF8_STRING", &bytes, &type));
	EXPECT_EQ(bytes, proxy);
	EXPECT_EQ(type, "UTF8_STRING");
	ASSERT_TRUE(other.Request("CLIPBOARD", "STRING", &bytes, &type));
	EXPECT_EQ(bytes, proxy);
	EXPECT_EQ(type, "STRING");
	EXPECT_FALSE(other.Request("CLIPBOARD", "image/png", &bytes, &type));
	// Ctrl+A selected it all: that is the primary selection.
	ASSERT_TRUE(other.Request("PRIMARY", "UTF8_STRING", &bytes, &type));
	EXPECT_EQ(bytes, proxy);

	ASSERT_TRUE(fields.Focus(fields.b));
	sServer->Xdotool("key ctrl+v");
	EXPECT_TRUE(eventually([&] { return fields.Text(fields.b) == proxy; }))
		<< fields.Text(fields.b);
	EXPECT_EQ(fields.Text(fields.a), proxy);
}

TEST(TextControlXvfb, AnotherClientsClipboardAndPrimarySelectionPasteHere)
{
	Fields fields("Paste probe");
	SelectionClient other;
	ASSERT_TRUE(other.Open(sServer->Display()));
	// UTF-8 with a line break the field leaves out.
	ASSERT_TRUE(other.Offer("CLIPBOARD", "http://external:8080/\xc3\xa9\r\n"));
	ASSERT_TRUE(fields.Focus(fields.a));
	sServer->Xdotool("key ctrl+v");
	EXPECT_TRUE(eventually([&] {
		return fields.Text(fields.a) == "http://external:8080/\xc3\xa9";
	})) << fields.Text(fields.a);

	// Latin-1 from a client that offers only STRING, pasted with the middle
	// button where it clicks.
	ASSERT_TRUE(other.Offer("PRIMARY", "\xe9t\xe9", {"STRING"}));
	fields.Click(fields.b, 4, 2);
	EXPECT_TRUE(eventually([&] { return fields.Text(fields.b) == "\xc3\xa9t\xc3\xa9"; }))
		<< fields.Text(fields.b);
}
