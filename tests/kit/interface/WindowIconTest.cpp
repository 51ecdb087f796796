/*
 * Checks which word arrays set_window_icon accepts: one or more images, each a width, a height and
 * then width times height pixels, with nothing missing or left over.
 */
#include "WindowIcon.h"

#include <gtest/gtest.h>

#include <vector>

#include "HeadlessDisplay.h"

TEST(WindowIcon, TakesOnlyIconsWhoseSizesAddUp)
{
	ASSERT_TRUE(BHeadlessDisplay::Select());
	std::vector<uint32> twoByTwo = {2, 2, 0xff000000, 0xffffffff, 0x80ff0000, 0};
	std::vector<uint32> twoSizes = twoByTwo;
	twoSizes.insert(twoSizes.end(), {1, 1, 0xff00ff00});
	// In the overflow case 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits.
	struct Case {
		const char* what;
		std::vector<uint32> icon;
		status_t status;
	} cases[] = {
		{"one size", twoByTwo, B_OK},
		{"two sizes", twoSizes, B_OK},
		{"nothing", {}, B_BAD_VALUE},
		{"a pixel short", std::vector<uint32>(twoByTwo.begin(), twoByTwo.end() - 1), B_BAD_VALUE},
		{"a word left over", {1, 1, 0xff000000, 7}, B_BAD_VALUE},
		{"no pixels", {0, 4}, B_BAD_VALUE},
		{"sizes that overflow", {0x10000, 0x10000, 0}, B_BAD_VALUE},
	};
	for (const Case& c : cases)
		EXPECT_EQ(set_window_icon(c.icon.data(), c.icon.size()), c.status) << c.what;
	EXPECT_EQ(set_window_icon(nullptr, 3), B_BAD_VALUE);
}
