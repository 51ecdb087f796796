/*
 * Measures how much of what is presented really differs from what was shown before. Allocated
 * starts a black copy of a window's pixels, Sent compares each rectangle with that copy and
 * updates it, and Forget drops it. The totals grow until Take hands them out and starts again from
 * none. One mutex guards copies and totals, while fOn is set only in the constructor and read
 * without it.
 */
#include "PresentCounter.h"

#include <cstdlib>
#include <cstring>

namespace BPrivate {

PresentCounter::PresentCounter()
{
	const char* value = getenv("NEWSVANE_TRACE_PRESENTS");
	fOn = value != nullptr && *value != '\0' && strcmp(value, "0") != 0;
}

void PresentCounter::Allocated(const void* window, int32 width, int32 height)
{
	if (!fOn)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	Shadow& shadow = fShadows[window];
	shadow.width = width;
	shadow.height = height;
	shadow.pixels.assign(size_t(width) * height, 0);
}

void PresentCounter::Forget(const void* window)
{
	if (!fOn)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	fShadows.erase(window);
}

void PresentCounter::Sent(const void* window, const uint32* bits, int32 bitsWidth, int32 x, int32 y,
	int32 width, int32 height)
{
	if (!fOn)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	fCounts.rectangles++;
	fCounts.bytesSent += int64(width) * height * 4;
	auto found = fShadows.find(window);
	// Rows line up only when both widths agree; otherwise the rectangle counts as sent but is not
	// compared.
	if (found == fShadows.end() || found->second.width != bitsWidth)
		return;
	Shadow& shadow = found->second;
	for (int32 row = y; row < y + height && row < shadow.height; row++) {
		const uint32* from = bits + size_t(row) * bitsWidth + x;
		uint32* to = shadow.pixels.data() + size_t(row) * shadow.width + x;
		for (int32 column = 0; column < width; column++) {
			// The byte above the colour is not shown.
			if (((from[column] ^ to[column]) & 0x00ffffff) != 0)
				fCounts.bytesChanged += 4;
			to[column] = from[column];
		}
	}
}

void PresentCounter::Presented()
{
	if (!fOn)
		return;
	std::lock_guard<std::mutex> guard(fLock);
	fCounts.presents++;
}

PresentCounts PresentCounter::Take()
{
	std::lock_guard<std::mutex> guard(fLock);
	PresentCounts counts = fCounts;
	fCounts = PresentCounts();
	return counts;
}

}  // namespace BPrivate
