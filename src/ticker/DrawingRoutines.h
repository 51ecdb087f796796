#pragma once

#include <string>

#include "SupportDefs.h"

class BPoint;
class BView;

// Helpers of the ticker's animation thread. The drawing functions work on a
// black background without ever clearing it: each call first draws the texts
// of its previous call again in black, then the new ones. They keep those
// texts in function-static strings, so only one thread may call them, and only
// with the lock of the bitmap that the view draws into.

// The magnification of a headline whose baseline lies y pixels below the top
// edge, for a span (top edge to entry line) shown with n lines: a triangle
// over the middle band of the span, 0 outside it and close to 1 at its centre.
// A span too small for n lines (span / n == 0) has no band and gives 0.
long double CalcFactor(int32 y, int32 span, int n);

// Shows the source and date of the headline in the band and its position
// among count headlines ("3/17").
void DrawInfo(BView* view, std::string source, BPoint sourcePoint, std::string date,
	BPoint datePoint, BPoint counterPoint, int32 index, int32 count);

// Shows "Updating" with a cycle of dots and the service being fetched below
// it; clear removes both.
void DrawUpdate(BView* view, BPoint point, std::string service, bool clear);
