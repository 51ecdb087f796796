/*
 * Checks a caller's packed icon words, then hands a copy of them to the display backend.
 */
#include "WindowIcon.h"

#include <vector>

#include "DisplayBackend.h"

namespace {

// Whether the words are whole sizes: each size's header and all its pixels.
bool IsWholeIcon(const uint32* icon, size_t count)
{
	if (icon == nullptr || count == 0)
		return false;
	size_t at = 0;
	while (at < count) {
		if (count - at < 2)
			return false;
		// Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32. A 2 x 2 size needs 4
		// words after its header.
		uint64 pixels = uint64(icon[at]) * icon[at + 1];
		if (pixels == 0 || pixels > count - at - 2)
			return false;
		at += 2 + size_t(pixels);
	}
	return true;
}

}  // namespace

status_t set_window_icon(const uint32* icon, size_t count)
{
	if (!IsWholeIcon(icon, count))
		return B_BAD_VALUE;
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	if (backend == nullptr)
		return B_NO_INIT;
	backend->SetIcon(std::vector<uint32>(icon, icon + count));
	return B_OK;
}
