#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ChangeList.h"

using BPrivate::ChangeList;

namespace {

struct PixelRun {
	int32 y, left, right;
};

std::vector<ChangeList::Box> boxes_for(const std::vector<PixelRun>& runs)
{
	ChangeList list;
	for (const PixelRun& run : runs)
		list.AddRun(run.y, run.left, run.right);
	return list.Finish();
}

bool covered(const std::vector<ChangeList::Box>& boxes, int32 x, int32 y)
{
	for (const ChangeList::Box& box : boxes) {
		if (box.x0 <= x && x <= box.x1 && box.y0 <= y && y <= box.y1)
			return true;
	}
	return false;
}

int64 area(const std::vector<ChangeList::Box>& boxes)
{
	int64 total = 0;
	for (const ChangeList::Box& box : boxes)
		total += box.Area();
	return total;
}

}  // namespace

TEST(ChangeList, JoinsOnlyWhereThatSendsLess)
{
	struct Case {
		const char* name;
		std::vector<PixelRun> runs;
		size_t boxes;
	};
	const Case cases[] = {
		{"one run", {{5, 16, 31}}, 1},
		{"rows of the same run", {{5, 16, 95}, {6, 16, 95}, {7, 16, 95}}, 1},
		// Two headlines far apart, and the two info texts in the corners.
		{"texts apart", {{5, 16, 95}, {6, 16, 95}, {60, 16, 95}, {61, 16, 95}}, 2},
		{"corners", {{2, 0, 47}, {3, 0, 47}, {2, 336, 383}, {3, 336, 383}}, 2},
		// A run a piece wider than the box above it joins it; two pieces
		// wider it costs the box more than a box of its own.
		{"a piece wider", {{5, 16, 95}, {6, 8, 95}}, 1},
		{"two pieces wider", {{5, 16, 95}, {6, 0, 95}}, 2},
		// A narrow run under a wide box costs it more than its own box.
		{"narrow under wide", {{5, 0, 383}, {6, 0, 383}, {7, 160, 175}}, 2},
		{"touching boxes", {{5, 0, 15}, {5, 16, 31}}, 1},
	};
	for (const Case& test : cases) {
		std::vector<ChangeList::Box> boxes = boxes_for(test.runs);
		EXPECT_EQ(boxes.size(), test.boxes) << test.name;
		for (const PixelRun& run : test.runs) {
			for (int32 x = run.left; x <= run.right; x++)
				EXPECT_TRUE(covered(boxes, x, run.y)) << test.name;
		}
	}
}

TEST(ChangeList, CoversEveryRunAndStaysShort)
{
	// Runs of pieces as a canvas's changes give them: a few
	// texts, and a frame that changes pieces everywhere.
	for (int density : {3, 40, 95}) {
		std::mt19937 generator{uint32_t(density)};
		std::vector<PixelRun> runs;
		for (int32 y = 0; y < 300; y++) {
			for (int32 piece = 0; piece < 120; piece++) {
				if (int(generator() % 100) >= density)
					continue;
				int32 length = 1 + int32(generator() % 4);
				runs.push_back({y, piece * 16, (piece + length) * 16 - 1});
				piece += length;
			}
		}
		std::vector<ChangeList::Box> boxes = boxes_for(runs);
		EXPECT_LE(int32(boxes.size()), ChangeList::kMaxBoxes) << density;
		for (const PixelRun& run : runs) {
			ASSERT_TRUE(covered(boxes, run.left, run.y)) << density;
			ASSERT_TRUE(covered(boxes, run.right, run.y)) << density;
		}
		// Never more than the box around them all: nothing sent twice.
		int32 right = 0;
		for (const PixelRun& run : runs)
			right = std::max(right, run.right);
		EXPECT_LE(area(boxes), int64(300) * (right + 1)) << density;
	}
}

TEST(ChangeList, ABoxToSendWholeStaysWhole)
{
	ChangeList list;
	list.AddRun(3, 0, 15);
	list.AddBox(ChangeList::Box{100, 50, 199, 79});
	std::vector<ChangeList::Box> boxes = list.Finish();
	EXPECT_TRUE(covered(boxes, 0, 3));
	EXPECT_TRUE(covered(boxes, 100, 50));
	EXPECT_TRUE(covered(boxes, 199, 79));
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_TRUE(list.Finish().empty());
}
