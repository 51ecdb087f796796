/*
 * Hands window frames and monitor layouts to PlaceOnMonitor and compares the rectangle that comes
 * back. One table runs a fixed layout through ordinary and awkward frames; a second test covers a
 * tie and an empty layout. Text spells out the rectangle when a comparison fails.
 */
#include "desktop/MonitorPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const BRect& rect)
{
	return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", "
		   + std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

}  // namespace

// Two monitors side by side, 1280 x 800 each, and one below the right one, as
// a desk with a laptop under its second screen has them.
TEST(MonitorPlacement, MovesTheFrameWhollyOntoTheMonitorItOverlapsMost)
{
	// A BRect includes its right and bottom edges, so a monitor 1280 wide ends at 1279.
	const std::vector<BRect> monitors = {
		BRect(0, 0, 1279, 799),
		BRect(1280, 0, 2559, 799),
		BRect(1280, 800, 2559, 1599),
	};
	// The second frame, 1000 to 1390, lies mostly left of 1280, so it moves left by 111 until its
	// right edge is 1279. A frame taller than its monitor is lined up with the top and hangs over
	// the bottom.
	struct Case {
		const char* what;
		BRect frame;
		BRect placed;
	} cases[] = {
		{"on one monitor already", BRect(100, 100, 490, 250), BRect(100, 100, 490, 250)},
		{"across two, mostly on the left", BRect(1000, 100, 1390, 250), BRect(889, 100, 1279, 250)},
		{"across two, mostly on the right", BRect(1200, 100, 1590, 250),
			BRect(1280, 100, 1670, 250)},
		{"across the bottom edge onto the lower", BRect(1500, 750, 1890, 900),
			BRect(1500, 800, 1890, 950)},
		{"in the hole left of the lower monitor: onto the nearest", BRect(500, 1000, 890, 1150),
			BRect(500, 649, 890, 799)},
		{"off above the left monitor", BRect(10, -400, 400, -250), BRect(10, 0, 400, 150)},
		{"taller than the monitor", BRect(100, 100, 490, 1300), BRect(100, 0, 490, 1200)},
		{"exactly the monitor", BRect(1280, 800, 2559, 1599), BRect(1280, 800, 2559, 1599)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BRect placed = PlaceOnMonitor(c.frame, monitors);
		EXPECT_EQ(placed, c.placed) << Text(placed);
		EXPECT_EQ(placed.Width(), c.frame.Width()) << "never resized";
		EXPECT_EQ(placed.Height(), c.frame.Height()) << "never resized";
	}
}

TEST(MonitorPlacement, EqualOverlapsGoToTheFirstMonitorAndNoMonitorsChangeNothing)
{
	// Columns 540 to 639 and 640 to 739 are 100 each; the tie goes to the right-hand monitor
	// because it is listed first.
	const std::vector<BRect> monitors = {BRect(640, 0, 1279, 799), BRect(0, 0, 639, 799)};
	EXPECT_EQ(PlaceOnMonitor(BRect(540, 10, 739, 110), monitors), BRect(640, 10, 839, 110));
	EXPECT_EQ(PlaceOnMonitor(BRect(-50, 10, 100, 60), {}), BRect(-50, 10, 100, 60));
}
