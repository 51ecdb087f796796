/*
 * Holds the one definition of B_ORIGIN, the point (0, 0).
 */
#include "Point.h"

const BPoint B_ORIGIN(0.0f, 0.0f);
