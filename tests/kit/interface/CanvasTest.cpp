// Copies between canvases: the hand-written unscaled copy gives the very words
// Cairo gives. A source rectangle reaching one column past the source goes
// through Cairo, so the same copy done both ways is compared pixel by pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Canvas.h"
#include "CanvasPixels.h"

using BPrivate::canvas_draw_canvas;

namespace {

struct CopyCase {
	color_space from;
	color_space to;
	drawing_mode mode;
	// Off: the SSE2 forms run even where AVX2 is there.
	bool wideVectors = true;
};

class CanvasCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(CanvasCopy, SameWordsAsCairo)
{
	const CopyCase& c = GetParam();
	BPrivate::set_wide_vectors_allowed(c.wideVectors);
	// 256 x 256 holds every 16-bit value once; 32-bit words are random,
	// the unused top byte included.
	const int32 size = 256;
	CanvasPixels source(size, size, c.from);
	std::mt19937 random(7);
	for (int32 y = 0; y < size; y++) {
		for (int32 x = 0; x < size; x++) {
			uint8* row = source.bytes.data() + size_t(y) * source.bytesPerRow;
			if (c.from == B_RGB16)
				reinterpret_cast<uint16*>(row)[x] = uint16(y * size + x);
			else
				reinterpret_cast<uint32*>(row)[x] = uint32(random());
		}
	}

	// Odd offsets and widths, so that vector and scalar parts both run.
	const BRect sourceRect(3, 1, size - 1, size - 1);
	const BRect clip(0, 0, 300, 300);
	CanvasPixels fast(size + 20, size + 20, c.to);
	CanvasPixels cairo(size + 20, size + 20, c.to);
	memset(fast.bytes.data(), 0x5a, fast.bytes.size());
	memset(cairo.bytes.data(), 0x5a, cairo.bytes.size());
	BRect destination = sourceRect.OffsetToCopy(5, 7);
	canvas_draw_canvas(fast.canvas, clip, source.canvas, sourceRect, destination, c.mode);
	BRect wider(sourceRect.left, sourceRect.top, sourceRect.right + 1, sourceRect.bottom);
	canvas_draw_canvas(cairo.canvas, clip, source.canvas, wider,
		wider.OffsetToCopy(5, 7), c.mode);

	// The unused byte of 32-bit words is not compared: Cairo keeps it in an
	// in-bounds copy and sets it where the source ends.
	const uint32 compared = c.from == B_RGB32 ? 0x00ffffffu : 0xffffffffu;
	int32 differences = 0;
	for (int32 y = 0; y < size + 20; y++) {
		for (int32 x = 0; x < size + 20; x++) {
			bool inside = destination.Contains(BPoint(x, y));
			bool outsideBoth = !inside && !wider.OffsetToCopy(5, 7).Contains(BPoint(x, y));
			if ((inside || outsideBoth) && (fast.At(x, y) & compared) != (cairo.At(x, y) & compared)) {
				if (differences++ == 0)
					ADD_FAILURE() << x << "," << y << ": " << std::hex << fast.At(x, y) << " "
								  << cairo.At(x, y);
			}
		}
	}
	EXPECT_EQ(differences, 0);
	// Pixels outside the destination are left alone.
	EXPECT_EQ(fast.At(4, 7), cairo.At(4, 7));
	EXPECT_EQ(fast.At(size + 19, size + 19), c.to == B_RGB16 ? 0x5a5au : 0x5a5a5a5au);
	BPrivate::set_wide_vectors_allowed(true);
}

INSTANTIATE_TEST_SUITE_P(Spaces, CanvasCopy,
	testing::Values(CopyCase{B_RGB16, B_RGB32, B_OP_COPY}, CopyCase{B_RGB16, B_RGB32, B_OP_OVER},
		CopyCase{B_RGB32, B_RGB32, B_OP_COPY}, CopyCase{B_RGB32, B_RGB32, B_OP_OVER},
		CopyCase{B_RGB16, B_RGB16, B_OP_COPY}, CopyCase{B_RGB16, B_RGB32, B_OP_COPY, false}));

TEST(Canvas, ClippedCopyWritesOnlyTheClip)
{
	CanvasPixels source(40, 20, B_RGB16);
	std::fill(source.bytes.begin(), source.bytes.end(), uint8(0xff));
	CanvasPixels target(40, 20, B_RGB32);
	canvas_draw_canvas(target.canvas, BRect(10, 5, 19, 9), source.canvas, BRect(0, 0, 39, 19),
		BRect(0, 0, 39, 19), B_OP_COPY);
	int32 written = 0;
	for (int32 y = 0; y < 20; y++) {
		for (int32 x = 0; x < 40; x++) {
			bool inClip = x >= 10 && x <= 19 && y >= 5 && y <= 9;
			EXPECT_EQ(target.At(x, y), inClip ? 0xffffffffu : 0u) << x << "," << y;
			written += inClip;
		}
	}
	EXPECT_EQ(written, 50);
}

}  // namespace
