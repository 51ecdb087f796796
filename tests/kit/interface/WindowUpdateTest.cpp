#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "DisplayBackend.h"
#include "HeadlessDisplay.h"
#include "PartialFrames.h"
#include "View.h"
#include "Window.h"

// What a window presents: the places that changed, never the box around
// them, and always every changed pixel (the headless "screen" is what the
// presents copied).

namespace {

// Counting is on for the whole test program; it only costs time.
const bool sCounting = setenv("NEWSVANE_TRACE_PRESENTS", "1", 1) == 0;

FramesWindow show_window(int32 width, int32 height)
{
	BHeadlessDisplay::Select();
	FramesWindow shown = show_frames_window(BRect(0, 0, width - 1, height - 1));
	EXPECT_TRUE(BHeadlessDisplay::WaitForIdle(shown.window));
	return shown;
}

int32 count_differences(const BWindow* window, const std::vector<uint32_t>& expected)
{
	BHeadlessDisplay::Snapshot shot;
	if (!BHeadlessDisplay::Capture(window, &shot))
		return -1;
	int32 differences = 0;
	for (size_t i = 0; i < expected.size() && i < shot.pixels.size(); i++)
		differences += (shot.pixels[i] & 0x00ffffff) != expected[i];
	return differences + int32(expected.size() != shot.pixels.size());
}

}  // namespace

TEST(WindowUpdate, PartialFramesShowExactlyTheBitmap)
{
	ASSERT_TRUE(sCounting);
	FramesWindow shown = show_window(390, 150);
	{
		PartialFrames frames(shown.window, shown.view, 11);
		for (int frame = 0; frame < 120; frame++) {
			frames.Step();
			ASSERT_EQ(count_differences(shown.window, frames.Expected()), 0)
				<< "after frame " << frame;
		}
	}
	shown.window->Lock();
	shown.window->Quit();
}

TEST(WindowUpdate, PresentsSendTheChangedPlacesNotTheirBox)
{
	FramesWindow shown = show_window(390, 150);
	BPrivate::DisplayBackend* display = BPrivate::display_backend();
	{
		PartialFrames frames(shown.window, shown.view, 5);
		for (int frame = 0; frame < 10; frame++)
			frames.Step();
		display->TakePresentCounts();
		for (int frame = 0; frame < 40; frame++)
			frames.Step();
		BPrivate::PresentCounts counts = display->TakePresentCounts();
		ASSERT_GT(counts.bytesChanged, 0);
		// The box around the texts of a frame is the width of the window
		// and all of its height: over 200 KB. Sixteen-pixel pieces of the
		// rows that changed send little more than twice what changed.
		EXPECT_LT(counts.bytesSent, 3 * counts.bytesChanged);
		EXPECT_LT(counts.bytesSent / 40, 390 * 150 * 4 / 2);
		EXPECT_GT(counts.rectangles, 40);

		// A bitmap drawn again unchanged sends nothing.
		int64 presents = BHeadlessDisplay::PresentCount(shown.window);
		frames.ShowAgain();
		EXPECT_EQ(BHeadlessDisplay::PresentCount(shown.window), presents);
	}
	shown.window->Lock();
	shown.window->Quit();
}
