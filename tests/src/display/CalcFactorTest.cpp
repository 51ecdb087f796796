/*
 * Checks CalcFactor at hand-computed points, over a sweep of spans and line counts, and for inputs
 * that leave no band.
 */
#include "DrawingRoutines.h"

#include <gtest/gtest.h>

namespace {

struct FactorCase {
	int32 y;
	int32 span;
	int n;
	long double expected;
};

} // namespace

// Inside the band the expected value is twice the distance to the nearer edge over the width: y 50
// gives 2 * (50 - 42) / 27 = 16/27. The odd width puts the peak between rows 55 and 56, so both
// give 26/27.
TEST(CalcFactor, TriangleOverTheMiddleBand)
{
	// span 110 with 4 lines: half 55, width 27, band (42, 69).
	const FactorCase cases[] = {
		{0, 110, 4, 0},
		{42, 110, 4, 0},
		{43, 110, 4, 2.0L / 27},
		{50, 110, 4, 16.0L / 27},
		{55, 110, 4, 26.0L / 27},
		{56, 110, 4, 26.0L / 27},
		{60, 110, 4, 18.0L / 27},
		{68, 110, 4, 2.0L / 27},
		{69, 110, 4, 0},
		{110, 110, 4, 0},
		{-5, 110, 4, 0},
		{500, 110, 4, 0},
		// One line: the band is the whole span.
		{1, 110, 1, 2.0L / 110},
		{55, 110, 1, 1},
		{109, 110, 1, 2.0L / 110},
	};
	for (const FactorCase& c : cases) {
		SCOPED_TRACE(testing::Message() << "y " << c.y << " span " << c.span << " n " << c.n);
		EXPECT_NEAR((double)CalcFactor(c.y, c.span, c.n), (double)c.expected, 1e-12);
	}
}

TEST(CalcFactor, NeverNegativeAndAtMostOne)
{
	for (int n = 1; n <= 12; n++) {
		for (int32 span = 1; span <= 400; span += 13) {
			// Runs 20 rows past both ends, so positions outside the span are covered too.
			for (int32 y = -20; y <= span + 20; y++) {
				long double f = CalcFactor(y, span, n);
				ASSERT_GE(f, 0) << y << " " << span << " " << n;
				ASSERT_LE(f, 1) << y << " " << span << " " << n;
			}
		}
	}
}

TEST(CalcFactor, NoBandGivesZero)
{
	// A window shorter than its number of lines, and nonsense line counts.
	const FactorCase cases[] = {
		{0, 3, 4, 0}, {1, 3, 4, 0}, {2, 3, 4, 0}, {0, 0, 4, 0}, {5, 10, 0, 0}, {5, 10, -2, 0},
	};
	// Compared exactly, without a tolerance: 3 / 4 is 0 in integers, which leaves no width to
	// scale by.
	for (const FactorCase& c : cases)
		EXPECT_EQ(CalcFactor(c.y, c.span, c.n), 0) << c.y << " " << c.span << " " << c.n;
}
