#pragma once

// Logical units to device pixels and back, at a scale (DisplayScale.h).
//
// A logical pixel x covers the device pixels from round(x * scale) up to
// round((x + 1) * scale) - 1: logical pixels tile the device with no gap
// and no overlap at any scale, and at a scale such as 1.5 they are one or
// two device pixels wide in turn. Rectangles map by the logical pixels they
// cover, so a view fills and is clipped to the same device pixels however
// it is reached; text origins map to the nearest device pixel, so a string
// drawn one logical pixel higher keeps its coverage mask. At scale 1 every
// mapping gives back what it was given, to the bit.

#include "Font.h"
#include "Rect.h"
#include "SupportDefs.h"

namespace BPrivate {

// The device pixels of a length of logical pixels, never fewer than one.
int32 device_length(int32 logicalPixels, float scale);
// The logical pixels of a length of device pixels (a window the window
// manager resized), never fewer than one.
int32 logical_length(int32 devicePixels, float scale);
// Where a logical edge (a window's left or top) lies in device pixels, and
// back to whole logical units.
int32 device_coordinate(float logical, float scale);
float logical_coordinate(int32 device, float scale);
// The logical pixel a device pixel belongs to (the pointer's).
float logical_pixel(float device, float scale);

// The device pixels of the logical pixels a rectangle covers.
BRect device_rect(BRect logical, float scale);
// The whole logical pixels of a rectangle of device pixels (the screen).
BRect logical_rect(BRect device, float scale);
// A text origin: the nearest device pixel.
BPoint device_point(BPoint logical, float scale);
// The middle of a logical pixel, as a device pixel coordinate (a point a
// slanted line runs through).
BPoint device_center(BPoint logical, float scale);
// A pen's width in whole device pixels, at least one.
float device_pen(float penSize, float scale);
// The font at the size its text takes in device pixels.
BFont device_font(const BFont& font, float scale);

}  // namespace BPrivate
