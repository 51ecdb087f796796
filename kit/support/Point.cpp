#include "Point.h"

#include <cstdio>

const BPoint B_ORIGIN(0.0f, 0.0f);

void BPoint::PrintToStream() const
{
	printf("BPoint(x:%.1f, y:%.1f)\n", x, y);
}
