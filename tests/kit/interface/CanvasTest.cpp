// Copies between canvases: the hand-written unscaled copy gives the very words
// Cairo gives. A source rectangle reaching one column past the source goes
// through Cairo, so the same copy done both ways is compared pixel by pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Canvas.h"
#include "CanvasPixels.h"
#include "Font.h"
#include "PixelKernels.h"
#include "TextRenderer.h"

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
			uint8* row = source.Bytes().data() + size_t(y) * source.bytesPerRow;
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
	memset(fast.Bytes().data(), 0x5a, fast.Bytes().size());
	memset(cairo.Bytes().data(), 0x5a, cairo.Bytes().size());
	BRect destination = sourceRect.OffsetToCopy(5, 7);
	canvas_draw_canvas(fast.canvas, clip, source.canvas, sourceRect, destination, c.mode);
	BRect wider(sourceRect.left, sourceRect.top, sourceRect.right + 1, sourceRect.bottom);
	canvas_draw_canvas(cairo.canvas, clip, source.canvas, wider, wider.OffsetToCopy(5, 7), c.mode);

	// The unused byte of 32-bit words is not compared: Cairo keeps it in an
	// in-bounds copy and sets it where the source ends.
	const uint32 compared = c.from == B_RGB32 ? 0x00ffffffu : 0xffffffffu;
	int32 differences = 0;
	for (int32 y = 0; y < size + 20; y++) {
		for (int32 x = 0; x < size + 20; x++) {
			bool inside = destination.Contains(BPoint(x, y));
			bool outsideBoth = !inside && !wider.OffsetToCopy(5, 7).Contains(BPoint(x, y));
			if ((inside || outsideBoth)
				&& (fast.At(x, y) & compared) != (cairo.At(x, y) & compared)) {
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
	std::fill(source.Bytes().begin(), source.Bytes().end(), uint8(0xff));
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

// A bitmap copied into a window frame after frame: after the first copy only
// what changed goes across, and the window must still hold exactly what a
// full copy gives, whatever wrote the bitmap or the window in between.
TEST(Canvas, RepeatedCopyTakesOnlyChangesAndStaysExact)
{
	const int32 width = 150, height = 60;
	CanvasPixels bitmap(width, height, B_RGB16);
	CanvasPixels window(width + 10, height + 10, B_RGB32);
	CanvasPixels other(width + 10, height + 10, B_RGB32);
	BPrivate::TextRenderer text;
	std::mt19937 random(11);
	const BRect whole(0, 0, width - 1, height - 1);
	const BRect placed = whole.OffsetToCopy(3, 4);
	const rgb_color black = {0, 0, 0, 255};
	// What a first, whole copy gives: from fresh canvases over the same
	// pixels, so that the bitmap's own record of its last copy is untouched.
	auto full_copy_of_bitmap = [&](CanvasPixels& into) {
		CanvasPixels source(width, height, B_RGB16);
		source.Bytes() = bitmap.Bytes();
		source.canvas.ChangedAll();
		CanvasPixels fresh(width + 10, height + 10, B_RGB32);
		fresh.Bytes() = into.Bytes();
		fresh.canvas.ChangedAll();
		canvas_draw_canvas(fresh.canvas, fresh.canvas.Rect(), source.canvas, whole, placed,
			B_OP_COPY);
		return fresh.Bytes();
	};
	int32 partialRounds = 0;
	for (int round = 0; round < 300; round++) {
		int what = int(random() % 10);
		int32 x = int32(random() % width), y = int32(random() % height);
		rgb_color color = {uint8(random()), uint8(random()), uint8(random()), 255};
		if (what < 4) {
			BFont font(be_plain_font);
			font.SetSize(9.0f + float(random() % 8));
			text.Draw(bitmap.canvas, bitmap.canvas.Rect(), BPoint(x - 20, y), "Rising, gy Q", 12,
				font, color, black, B_OP_COPY);
		} else if (what < 6) {
			BPrivate::canvas_fill_rect(bitmap.canvas, bitmap.canvas.Rect(),
				BRect(x, y, x + int32(random() % 40), y + int32(random() % 9)), color);
		} else if (what == 6) {
			// A write the canvas is told of only as a whole.
			bitmap.Bytes()[size_t(y) * bitmap.bytesPerRow + 2 * x] ^= 0x5a;
			bitmap.canvas.ChangedAll();
		} else if (what == 7) {
			// Something else drawn into the window over the copy.
			BPrivate::canvas_fill_rect(window.canvas, window.canvas.Rect(),
				BRect(x, y, x + 5, y + 5), color);
		} else if (what == 8) {
			// The bitmap shown in another window, or only a part of it here.
			if (random() % 2 == 0) {
				canvas_draw_canvas(other.canvas, other.canvas.Rect(), bitmap.canvas, whole, placed,
					B_OP_COPY);
			} else {
				BRect part(x / 2, y / 2, x, y);
				canvas_draw_canvas(window.canvas, window.canvas.Rect(), bitmap.canvas, part,
					part.OffsetByCopy(3, 4), B_OP_COPY);
			}
		}

		std::vector<uint8> before = window.Bytes();
		std::vector<uint8> expected = full_copy_of_bitmap(window);
		BRect written = canvas_draw_canvas(window.canvas, window.canvas.Rect(), bitmap.canvas,
			whole, placed, B_OP_COPY);
		ASSERT_EQ(window.Bytes(), expected) << "round " << round << ", after " << what;
		// Pixels changed by the copy lie inside what it says it wrote.
		for (int32 py = 0; py < height + 10; py++) {
			for (int32 px = 0; px < width + 10; px++) {
				size_t at = size_t(py) * window.bytesPerRow + 4 * size_t(px);
				if (memcmp(&before[at], &window.Bytes()[at], 4) != 0) {
					ASSERT_TRUE(written.Contains(BPoint(px, py)))
						<< px << "," << py << " round " << round;
				}
			}
		}
		if (written.IsValid() && written.Width() < placed.Width())
			partialRounds++;
	}
	// Most rounds change a small part: the copies really are partial.
	EXPECT_GT(partialRounds, 100);

	// Nothing changed: nothing is written.
	canvas_draw_canvas(window.canvas, window.canvas.Rect(), bitmap.canvas, whole, placed,
		B_OP_COPY);
	EXPECT_FALSE(canvas_draw_canvas(window.canvas, window.canvas.Rect(), bitmap.canvas, whole,
		placed, B_OP_COPY)
					 .IsValid());
}

}  // namespace
