#pragma once

// How many device pixels a logical unit takes: the scale the desktop asks
// for, and the one the kit works at now.
//
// The program and the kit's classes give every place, size, font size and
// pen width in logical units; windows, the bitmaps that accept views and the
// display itself work in device pixels, `scale` of them per logical unit
// (DeviceGeometry.h maps between the two). The scale is the display's: a
// backend works out what its desktop asks for when it opens, and each window
// and bitmap keeps the scale it was made at.

#include "SupportDefs.h"

namespace BPrivate {

// The desktop's scale: override (NEWSVANE_SCALE) when it is a readable
// scale, else the X resource Xft.dpi of resources (the root window's
// RESOURCE_MANAGER text) over 96, else gdkScale (GDK_SCALE). Any may be
// nullptr. A source that gives no number, or one outside 1 to 8, is passed
// over: a desktop set below 96 dpi keeps whole logical pixels. The result is
// rounded to eighths, so that a dpi a little off a usual one (97, 100) gives
// the usual scale, and 1 when no source gives one.
float desktop_scale(const char* override, const char* resources, const char* gdkScale);

// The value of Xft.dpi in an X resource text ("Xft.dpi:\t192\n..."), 0 when
// it has none or none that reads as a number.
float resource_dpi(const char* resources);

// The scale new windows and bitmaps take: the open display's, 1 before a
// display is open. Any thread.
float display_scale();
void set_display_scale(float scale);

}  // namespace BPrivate
