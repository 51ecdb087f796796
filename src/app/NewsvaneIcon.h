#pragma once

#include <cstddef>

#include "SupportDefs.h"

// The program's icon for the window list and the task bar, drawn at build
// time by data/icon/DrawIcon.cpp (the same drawing as the desktop entry's
// newsvane.svg): 16, 32, 48 and 64 pixels, each as its width, its height and
// its pixels 0xAARRGGBB row after row, as set_window_icon takes them.
extern const uint32 kNewsvaneIcon[];
extern const size_t kNewsvaneIconLength;
