#pragma once

// What both displays with two buffers a window do when the spare takes its
// turn: it is brought up to what the window shows by copying into it what
// the presents from the current buffer showed since it was last up to date.

#include <cstring>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {

// Copies the rectangles lacking (any type with x, y, width and height) from
// current into spare, both width x height 32-bit pixels, and empties
// lacking. Where they cover half the window or more (what many frames
// showed), one copy of it all costs less than the rows one by one.
template <typename Rect>
void bring_spare_up_to_date(uint32* spare, const uint32* current, int32 width, int32 height,
	std::vector<Rect>* lacking)
{
	int64 area = 0;
	for (const Rect& rect : *lacking)
		area += int64(rect.width) * rect.height;
	if (area * 2 >= int64(width) * height)
		memcpy(spare, current, size_t(width) * height * 4);
	else {
		for (const Rect& rect : *lacking) {
			for (int32 row = rect.y; row < rect.y + rect.height; row++) {
				size_t offset = size_t(row) * width + rect.x;
				memcpy(spare + offset, current + offset, size_t(rect.width) * 4);
			}
		}
	}
	lacking->clear();
}

}  // namespace BPrivate
