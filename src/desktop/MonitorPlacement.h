#pragma once

#include <vector>

#include "Rect.h"

// The frame moved, never resized, so that it lies wholly on the monitor it
// overlaps most (the first of those that overlap it equally; the nearest one
// when it overlaps none). Along a side where the frame is longer than that
// monitor it starts at the monitor's edge. A frame saved with another monitor
// layout could otherwise open across two monitors, or mostly on one that is
// gone. No monitors: the frame as it is.
BRect PlaceOnMonitor(BRect frame, const std::vector<BRect>& monitors);
