#pragma once

// A canvas that draws into memory of its own, zeroed, rows padded to four
// bytes as bitmaps have them, for tests that compare drawn pixels.

#include <vector>

#include "Canvas.h"
#include "GraphicsDefs.h"

struct CanvasPixels {
	CanvasPixels(int32 width, int32 height, color_space space)
		: bytesPerRow(((width * (space == B_RGB16 ? 2 : 4)) + 3) & ~3),
		  bytes(size_t(bytesPerRow) * height, 0)
	{
		canvas.SetBuffer(bytes.data(), width, height, bytesPerRow, space);
	}

	// The pixel's 16-bit (B_RGB16) or 32-bit word.
	uint32 At(int32 x, int32 y) const
	{
		const uint8* row = bytes.data() + size_t(y) * bytesPerRow;
		if (canvas.Space() == B_RGB16)
			return reinterpret_cast<const uint16*>(row)[x];
		return reinterpret_cast<const uint32*>(row)[x];
	}

	int32 bytesPerRow;
	std::vector<uint8> bytes;
	BPrivate::Canvas canvas;
};
