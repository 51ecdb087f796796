#pragma once

#include <cstddef>

#include "SupportDefs.h"

// The icon the desktop shows for every window of the program (the task bar,
// the window switcher). icon holds one or more sizes, each as its width, its
// height and width x height pixels 0xAARRGGBB (alpha not premultiplied), row
// after row; count is the number of words. Windows shown later get it too.
// Any thread; an icon whose sizes do not add up is refused (B_BAD_VALUE), and
// B_NO_INIT means there is no display.
status_t set_window_icon(const uint32* icon, size_t count);
