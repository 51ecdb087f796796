#include "DrawingRoutines.h"

long double
CalcFactor(int32 y, int32 span, int n)
{
	if (n < 1)
		return 0;
	int32 width = span / n;
	// Without a band there is nothing to magnify, and the division below
	// would be by zero.
	if (width <= 0)
		return 0;

	int32 half = span / 2;
	int32 lo = half - span / (2 * n);
	int32 hi = lo + width;

	int32 x = 0;
	if (y <= half) {
		if (y > lo)
			x = y - lo;
	} else if (y < hi)
		x = hi - y;

	return 2.0L * x / width;
}
