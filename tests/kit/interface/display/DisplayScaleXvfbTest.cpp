#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "Events.h"
#include "OS.h"
#include "View.h"
#include "Window.h"
#include "XvfbEnvironment.h"

// The desktop's scale as a real X server gives it: Xft.dpi in the root
// window's RESOURCE_MANAGER, set before the kit opens the display (once per
// process, so this file has a server of its own).

namespace {

XvfbServer* sServer = nullptr;

// The desktop's scale, and no scale of the environment over it.
void scale_the_desktop(XvfbServer& server)
{
	// 144 dpi: scale 1.5, where logical pixels are one and two device
	// pixels wide in turn.
	ASSERT_EQ(server.Run("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "
						 "\"$(printf 'Xft.antialias:\\t1\\nXft.dpi:\\t144\\n')\""),
		0);
	unsetenv("NEWSVANE_SCALE");
	unsetenv("GDK_SCALE");
	unsetenv("NEWSVANE_BACKEND");
}

const auto* sEnvironment = add_xvfb_environment(&sServer, XvfbServer::kBare, scale_the_desktop);

class PressView : public BView {
public:
	explicit PressView(BRect frame) : BView(frame, "press", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(30, 140, 60);
	}
	void MouseDown(BPoint where) override
	{
		{
			std::lock_guard<std::mutex> guard(lock);
			downWhere = where;
		}
		downs.Note();
	}

	std::mutex lock;
	BPoint downWhere;
	Events downs;
};

}  // namespace

TEST(DisplayScaleXvfb, XftDpiOfTheDesktopScalesWindowsAndThePointer)
{
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "Scaled probe", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0);
	PressView* view = new PressView(window->Bounds());
	window->Lock();
	window->AddChild(view);
	window->Unlock();
	window->Show();

	std::string id;
	ASSERT_TRUE(sServer->WaitForOutput("xdotool search --name '^Scaled probe$'", "\n", 10000, &id));
	id = id.substr(0, id.find('\n'));
	ASSERT_TRUE(sServer->WaitForOutput("xwininfo -id " + id, "IsViewable", 10000));
	// 200 x 100 logical pixels at (100, 100), times 1.5.
	WindowGeometry geometry = sServer->Geometry(id);
	EXPECT_EQ(geometry.x, 150);
	EXPECT_EQ(geometry.y, 150);
	EXPECT_EQ(geometry.width, 300);
	EXPECT_EQ(geometry.height, 150);
	EXPECT_EQ(window->Frame(), BRect(100, 100, 299, 199));
	// The view's colour reaches the last device pixel and no further (once
	// the first frame is on the screen).
	for (int attempt = 0; attempt < 100 && sServer->ScreenPixel(449, 299) != "#1E8C3C"; attempt++)
		snooze(50000);
	EXPECT_EQ(sServer->ScreenPixel(449, 299), "#1E8C3C");
	EXPECT_EQ(sServer->ScreenPixel(150, 150), "#1E8C3C");
	EXPECT_NE(sServer->ScreenPixel(450, 299), "#1E8C3C");

	// Device pixel 46 of the window is in logical pixel 30 (45 to 46), 31 in 20.
	sServer->Xdotool(
		"mousemove " + std::to_string(150 + 46) + " " + std::to_string(150 + 31) + " click 1");
	ASSERT_TRUE(view->downs.Wait());
	{
		std::lock_guard<std::mutex> guard(view->lock);
		EXPECT_EQ(view->downWhere, BPoint(30, 20));
	}
	window->Lock();
	window->Quit();
}
