#include <gtest/gtest.h>

#include <cstdlib>

#include "HeadlessDisplay.h"
#include "Window.h"

// The headless display reads NEWSVANE_SCALE once, when it is first used: the
// one test of this program sets it before anything opens the display.

TEST(HeadlessBackend, TakesItsScaleFromNewsvaneScaleUntilATestSetsOne)
{
	setenv("NEWSVANE_SCALE", "1.5", 1);
	setenv("GDK_SCALE", "3", 1);
	ASSERT_TRUE(BHeadlessDisplay::Select());
	// GDK_SCALE is the desktop's business; there is no desktop here.
	EXPECT_EQ(BHeadlessDisplay::Scale(), 1.5f);
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 39), "Scaled", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	BHeadlessDisplay::Snapshot shot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &shot));
	EXPECT_EQ(shot.width, 150);
	EXPECT_EQ(shot.height, 60);
	window->Lock();
	window->Quit();

	BHeadlessDisplay::SetScale(2);
	EXPECT_EQ(BHeadlessDisplay::Scale(), 2);
	BHeadlessDisplay::SetScale(20);
	EXPECT_EQ(BHeadlessDisplay::Scale(), 1);
	unsetenv("NEWSVANE_SCALE");
	unsetenv("GDK_SCALE");
}
