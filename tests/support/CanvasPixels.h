#pragma once

// A canvas that draws into memory of its own, zeroed, rows padded to four
// bytes as bitmaps have them, for tests that compare drawn pixels.

#include <vector>

#include "Canvas.h"
#include "GraphicsDefs.h"

struct CanvasPixels {
	CanvasPixels(int32 width, int32 height, color_space space)
		: bytesPerRow(((width * (space == B_RGB16 ? 2 : 4)) + 3) & ~3),
		  fBytes(size_t(bytesPerRow) * height, 0)
	{
		canvas.SetBuffer(fBytes.data(), width, height, bytesPerRow, space);
	}

	// The memory, with every write the canvas holds back done.
	std::vector<uint8>& Bytes()
	{
		canvas.CompleteWrites();
		return fBytes;
	}

	// The pixel's 16-bit (B_RGB16) or 32-bit word.
	uint32 At(int32 x, int32 y)
	{
		const uint8* row = Bytes().data() + size_t(y) * bytesPerRow;
		if (canvas.Space() == B_RGB16)
			return reinterpret_cast<const uint16*>(row)[x];
		return reinterpret_cast<const uint32*>(row)[x];
	}

	int32 bytesPerRow;

private:
	// Before the canvas: it goes after the canvas over it.
	std::vector<uint8> fBytes;

public:
	BPrivate::Canvas canvas;
};
