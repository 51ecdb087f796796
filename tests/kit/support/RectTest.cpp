/*
 * Checks BRect and BPoint with literal coordinates, given as left, top, right, bottom. The right
 * and bottom edges belong to the rectangle, so one with equal edges is valid and holds a single
 * point. The methods ending in Copy return a changed rectangle and keep the original, while
 * OffsetTo() and InsetBy() change the object itself and can be chained.
 */
#include "Rect.h"

#include <gtest/gtest.h>

TEST(Rect, EdgesAreInsideTheRectangle)
{
	BRect rect(0, 0, 9, 4);
	// The width is the distance between the edges, 9 - 0 = 9, although the pixel columns 0 to 9
	// are ten.
	EXPECT_FLOAT_EQ(rect.Width(), 9);
	EXPECT_FLOAT_EQ(rect.Height(), 4);
	EXPECT_TRUE(rect.Contains(BPoint(9, 4)));
	EXPECT_TRUE(rect.Contains(BPoint(0, 0)));
	EXPECT_FALSE(rect.Contains(BPoint(9.5f, 4)));
	EXPECT_FALSE(rect.Contains(BPoint(-0.1f, 2)));
	// Touching edges overlap: both rectangles hold the pixel column x = 9.
	EXPECT_TRUE(rect.Intersects(BRect(9, 4, 20, 20)));
	EXPECT_FALSE(rect.Intersects(BRect(9.5f, 0, 20, 20)));
	EXPECT_TRUE(rect.Contains(BRect(0, 0, 9, 4)));
	EXPECT_FALSE(rect.Contains(BRect(0, 0, 10, 4)));
}

TEST(Rect, DefaultIsInvalidAndMeetsNothing)
{
	BRect invalid;
	EXPECT_EQ(invalid, BRect(0, 0, -1, -1));
	EXPECT_FALSE(invalid.IsValid());
	// Comparing edges alone would find an overlap here, since 0 and -1 both lie between -10 and
	// 10. Validity has to be looked at as well.
	EXPECT_FALSE(invalid.Intersects(BRect(-10, -10, 10, 10)));
	EXPECT_FALSE(BRect(-10, -10, 10, 10).Intersects(invalid));
	EXPECT_FALSE(BRect(-10, -10, 10, 10).Contains(invalid));
	EXPECT_TRUE(BRect(3, 3, 3, 3).IsValid());
}

TEST(Rect, IntegerSizesTruncate)
{
	struct {
		BRect rect;
		int32 width;
		int32 height;
	} cases[] = {
		{BRect(0, 0, 9, 4), 9, 4},
		{BRect(0.5f, 0, 10.4f, 2.9f), 9, 2},
		{BRect(0, 0, 0, 0), 0, 0},
		{BRect(10, 10, 40.99f, 11.5f), 30, 1},
	};
	// The fraction is dropped after the subtraction: 10.4 - 0.5 = 9.9 gives 9, where cutting the
	// edges first would give 10 - 0 = 10.
	for (const auto& testCase : cases) {
		EXPECT_EQ(testCase.rect.IntegerWidth(), testCase.width);
		EXPECT_EQ(testCase.rect.IntegerHeight(), testCase.height);
	}
}

TEST(Rect, IntersectionAndUnion)
{
	struct {
		BRect a;
		BRect b;
		BRect intersection;
		BRect unionRect;
	} cases[] = {
		{BRect(0, 0, 10, 10), BRect(5, 5, 20, 20), BRect(5, 5, 10, 10), BRect(0, 0, 20, 20)},
		{BRect(0, 0, 10, 10), BRect(2, 3, 4, 5), BRect(2, 3, 4, 5), BRect(0, 0, 10, 10)},
		{BRect(0, 0, 10, 10), BRect(10, 10, 12, 12), BRect(10, 10, 10, 10), BRect(0, 0, 12, 12)},
	};
	for (const auto& testCase : cases) {
		// The last pair shares one corner, and the result is the valid rectangle of that single
		// point.
		EXPECT_EQ(testCase.a & testCase.b, testCase.intersection);
		EXPECT_EQ(testCase.b & testCase.a, testCase.intersection);
		EXPECT_EQ(testCase.a | testCase.b, testCase.unionRect);
	}
	// The larger left edge is 5 and the smaller right edge is 1, so no point is shared; the caller
	// learns this from IsValid().
	EXPECT_FALSE((BRect(0, 0, 1, 1) & BRect(5, 5, 6, 6)).IsValid());
}

TEST(Rect, MovingKeepsTheSizeAndInsetShrinksBothSides)
{
	BRect rect(10, 20, 30, 60);
	EXPECT_EQ(rect.OffsetToCopy(0, 0), BRect(0, 0, 20, 40));
	EXPECT_EQ(rect.OffsetByCopy(-5, 5), BRect(5, 25, 25, 65));
	// An inset moves both edges of an axis, so 2 takes 4 off the width: 28 - 12 = 16 instead of
	// 20. A negative inset grows the rectangle.
	EXPECT_EQ(rect.InsetByCopy(2, 3), BRect(12, 23, 28, 57));
	EXPECT_EQ(rect.InsetByCopy(-1, -1), BRect(9, 19, 31, 61));
	EXPECT_EQ(rect, BRect(10, 20, 30, 60));
	// The move gives (1, 2, 21, 42), and the inset then works on the same object and gives (2, 3,
	// 20, 41).
	rect.OffsetTo(BPoint(1, 2)).InsetBy(1, 1);
	EXPECT_EQ(rect, BRect(2, 3, 20, 41));
	EXPECT_EQ(rect.LeftTop(), BPoint(2, 3));
	EXPECT_EQ(rect.RightBottom(), BPoint(20, 41));
	EXPECT_EQ(rect.LeftBottom(), BPoint(2, 41));
	EXPECT_EQ(rect.RightTop(), BPoint(20, 3));
	EXPECT_NE(rect, BRect(2, 3, 20, 42));
}

TEST(Point, Arithmetic)
{
	BPoint point(1, 2);
	point += BPoint(3, 4);
	EXPECT_EQ(point, BPoint(4, 6));
	EXPECT_EQ(point - BPoint(4, 6), B_ORIGIN);
	EXPECT_EQ(point + BPoint(-1, 1), BPoint(3, 7));
	point -= BPoint(1, 1);
	EXPECT_NE(point, BPoint(4, 6));
	EXPECT_EQ(point, BPoint(3, 5));
}
