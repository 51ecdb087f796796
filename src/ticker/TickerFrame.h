#pragma once

#include "Rect.h"

// The smallest frame the ticker draws a headline line in: room for a line at
// the largest font size the Options window accepts, and for the counter and
// the update indicator that stand near the right edge.
const float kMinTickerWidth = 100;
const float kMinTickerHeight = 30;

// The frame for the ticker window from a stored one: never smaller than the
// smallest frame above and, when screen is valid, never larger than the screen
// and moved as far as needed to lie on it. A settings file may hold any
// rectangle, and a window of 100000 x 100000 pixels cannot even be allocated.
// An edge that is no finite number counts as 0.
BRect FitTickerFrame(BRect frame, BRect screen = BRect());
