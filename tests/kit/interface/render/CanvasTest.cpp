// Copies between canvases: the hand-written unscaled copy gives the very words
// Cairo gives. A source rectangle reaching one column past the source goes
// through Cairo, so the same copy done both ways is compared pixel by pixel.
// Text erased and drawn again in one pass leaves the very pixels the two
// writes one after the other leave.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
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

namespace {

// Random coverage over a box, a third of it empty, some of it full.
std::vector<uint8> random_coverage(std::mt19937& random, int32 width, int32 height)
{
	std::vector<uint8> coverage(size_t(width) * height);
	for (uint8& c : coverage) {
		uint32 kind = random() % 6;
		c = kind < 2 ? 0 : kind == 2 ? 255 : uint8(random());
	}
	return coverage;
}

struct HeldCase {
	color_space space;
	// Off: the SSE2 forms run even where AVX2 is there.
	bool wideVectors;
};

class HeldWrites : public testing::TestWithParam<HeldCase> {
protected:
	void SetUp() override { BPrivate::set_wide_vectors_allowed(GetParam().wideVectors); }
	void TearDown() override { BPrivate::set_wide_vectors_allowed(true); }
};

TEST_P(HeldWrites, FillThenWriteInOnePassLeavesWhatTwoWritesLeave)
{
	const color_space space = GetParam().space;
	const int32 width = 97, height = 41;
	std::mt19937 random(5);
	for (int round = 0; round < 400; round++) {
		CanvasPixels joined(width, height, space);
		CanvasPixels twice(width, height, space);
		for (uint8& byte : joined.Bytes())
			byte = uint8(random());
		twice.Bytes() = joined.Bytes();
		const std::vector<uint8> original = joined.Bytes();

		// An erase and a write near it, as a headline a pixel higher and a
		// little larger; now and then far apart or of one colour too.
		BPrivate::CoverageBox fill, over;
		fill.width = 1 + int32(random() % 60);
		fill.height = 1 + int32(random() % 20);
		fill.x0 = int32(random() % uint32(width - fill.width + 1));
		fill.y0 = int32(random() % uint32(height - fill.height + 1));
		over.width = std::min(width, fill.width + int32(random() % 7) - 3);
		over.width = std::max(over.width, int32(1));
		over.height = std::clamp(fill.height + int32(random() % 5) - 2, int32(1), height);
		over.x0 = std::clamp(fill.x0 + int32(random() % 7) - 3, int32(0), width - over.width);
		over.y0 = std::clamp(fill.y0 - 1, int32(0), height - over.height);
		if (round % 10 == 0) {
			over.x0 = int32(random() % uint32(width - over.width + 1));
			over.y0 = int32(random() % uint32(height - over.height + 1));
		}
		std::vector<uint8> fillCoverage = random_coverage(random, fill.width, fill.height);
		std::vector<uint8> overCoverage = random_coverage(random, over.width, over.height);
		fill.coverage = fillCoverage.data();
		fill.stride = fill.width;
		over.coverage = overCoverage.data();
		over.stride = over.width;

		rgb_color high = {uint8(random()), uint8(random()), uint8(random()), 255};
		rgb_color low = round % 7 == 0 ? high : rgb_color{uint8(random()), 0, 0, 255};
		uint32 table[256];
		BPrivate::make_mix_table(table, space, high, low);
		BPrivate::CoverageColors colors;
		colors.table = table;
		colors.high = high;
		colors.low = low;
		uint32 fillValue = twice.canvas.Pack(rgb_color{uint8(random()), 0, 40, 255});

		auto rows_of = [](CanvasPixels& pixels, const BPrivate::CoverageBox& box) {
			BPrivate::CoverageRows rows;
			rows.coverage = box.coverage;
			rows.stride = box.stride;
			rows.sixteen = pixels.canvas.Space() == B_RGB16;
			rows.bytesPerRow = pixels.bytesPerRow;
			rows.pixels = pixels.Bytes().data() + size_t(box.y0) * pixels.bytesPerRow
						  + size_t(box.x0) * (rows.sixteen ? 2 : 4);
			rows.width = box.width;
			rows.height = box.height;
			rows.changes = &pixels.canvas.Changes();
			rows.x0 = box.x0;
			rows.y0 = box.y0;
			return rows;
		};
		// Pixel by pixel, as the two writes one after the other have it.
		auto coverage_at = [](const BPrivate::CoverageBox& box, int32 x, int32 y) {
			if (x < box.x0 || y < box.y0 || x >= box.x0 + box.width || y >= box.y0 + box.height)
				return uint8(0);
			return box.coverage[size_t(y - box.y0) * box.stride + size_t(x - box.x0)];
		};
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				uint8 upper = coverage_at(over, x, y), lower = coverage_at(fill, x, y);
				if (upper == 0 && lower == 0)
					continue;
				uint32 pixel = upper != 0 ? table[upper] : fillValue;
				uint8* at = twice.Bytes().data() + size_t(y) * twice.bytesPerRow;
				if (space == B_RGB16)
					reinterpret_cast<uint16*>(at)[x] = uint16(pixel);
				else
					reinterpret_cast<uint32*>(at)[x] = pixel;
			}
		}
		BPrivate::CanvasBits bits{joined.Bytes().data(), joined.bytesPerRow, space == B_RGB16,
			&joined.canvas.Changes()};
		BPrivate::fill_then_write_coverage(bits, fill, fillValue, over, colors);
		ASSERT_EQ(joined.Bytes(), twice.Bytes()) << "round " << round;

		// The fill done apart, and the write alone after it, give the same.
		CanvasPixels apart(width, height, space);
		apart.Bytes() = original;
		BPrivate::fill_coverage(rows_of(apart, fill), fillValue);
		BPrivate::write_coverage(rows_of(apart, over), colors);
		ASSERT_EQ(apart.Bytes(), twice.Bytes()) << "round " << round << " apart";
	}
}

// The ticker's frames on two canvases, one holding its erases back and one
// not, each copied into a window of its own through its change bits: the
// canvases and the windows stay the same byte for byte.
TEST_P(HeldWrites, HeadlinesErasedAndDrawnAgainLeaveTheSamePixels)
{
	const color_space space = GetParam().space;
	const int32 width = 260, height = 90;
	const BRect whole(0, 0, width - 1, height - 1);
	CanvasPixels held(width, height, space);
	CanvasPixels plain(width, height, space);
	CanvasPixels heldWindow(width, height, B_RGB32);
	CanvasPixels plainWindow(width, height, B_RGB32);
	BPrivate::TextRenderer heldText;
	BPrivate::TextRenderer plainText;
	const rgb_color black = {0, 0, 0, 255};
	const char* pieces[] = {"Breaking", " news", ": ", "Zürich", " 2026", " — ", "jpqy",
		" (update)", "Wg", " ÄÖÜß", "مرحبا", "新闻", " น้ำท่วม", " \xf0\x9f\xa6\x8a",
		"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"};
	struct Line {
		std::string text;
		BPoint where;
		float size;
		bool drawn = false;
	};
	std::mt19937 random(9);
	std::vector<Line> lines;
	for (int i = 0; i < 12; i++) {
		Line line;
		for (int n = 1 + int(random() % 6); n > 0; n--)
			line.text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
		line.where = BPoint(float(int32(random() % 80)) - 20, float(int32(random() % 110)));
		if (random() % 2 == 0)
			line.where.x += 0.37f;
		line.size = 8.0f + float(random() % 20);
		lines.push_back(line);
	}
	// Both canvases get the same calls; only the holding differs.
	auto both = [&](auto draw) {
		BPrivate::set_held_writes_allowed(true);
		draw(held, heldText);
		BPrivate::set_held_writes_allowed(false);
		draw(plain, plainText);
		BPrivate::set_held_writes_allowed(true);
	};
	for (int step = 0; step < 60; step++) {
		for (Line& line : lines) {
			BFont old(be_plain_font);
			old.SetSize(line.size);
			if (line.drawn) {
				both([&](CanvasPixels& pixels, BPrivate::TextRenderer& text) {
					text.Draw(pixels.canvas, pixels.canvas.Rect(), line.where, line.text.c_str(),
						int32(line.text.size()), old, black, black, B_OP_COPY);
				});
			}
			line.where.y -= 1;
			line.where.x += float(int32(random() % 3)) - 1;
			line.size = std::clamp(line.size + float(int32(random() % 3)) - 1, 8.0f, 30.0f);
			uint32 what = random() % 12;
			rgb_color color = {uint8(random()), uint8(random()), uint8(random()), 255};
			if (what == 0) {
				// Something else between the erase and the new drawing.
				BRect box(float(random() % width), float(random() % height), 0, 0);
				box.right = box.left + 30;
				box.bottom = box.top + 6;
				both([&](CanvasPixels& pixels, BPrivate::TextRenderer&) {
					BPrivate::canvas_fill_rect(pixels.canvas, pixels.canvas.Rect(), box, color);
				});
			} else if (what == 1) {
				// An info text drawn elsewhere between them.
				both([&](CanvasPixels& pixels, BPrivate::TextRenderer& text) {
					text.Draw(pixels.canvas, pixels.canvas.Rect(), BPoint(10, 20), "Example News",
						12, old, color, black, B_OP_COPY);
				});
			}
			BFont font(be_plain_font);
			font.SetSize(line.size);
			// Now and then blended, or in black itself.
			drawing_mode mode = what == 2 ? B_OP_OVER : B_OP_COPY;
			if (what == 3)
				color = black;
			both([&](CanvasPixels& pixels, BPrivate::TextRenderer& text) {
				text.Draw(pixels.canvas, pixels.canvas.Rect(), line.where, line.text.c_str(),
					int32(line.text.size()), font, color, black, mode);
			});
			line.drawn = true;
		}
		canvas_draw_canvas(heldWindow.canvas, heldWindow.canvas.Rect(), held.canvas, whole, whole,
			B_OP_COPY);
		canvas_draw_canvas(plainWindow.canvas, plainWindow.canvas.Rect(), plain.canvas, whole,
			whole, B_OP_COPY);
		ASSERT_EQ(held.Bytes(), plain.Bytes()) << "step " << step;
		ASSERT_EQ(heldWindow.Bytes(), plainWindow.Bytes()) << "step " << step;
	}
}

INSTANTIATE_TEST_SUITE_P(Spaces, HeldWrites,
	testing::Values(HeldCase{B_RGB16, true}, HeldCase{B_RGB16, false}, HeldCase{B_RGB32, true}),
	[](const testing::TestParamInfo<HeldCase>& info) {
		return std::string(info.param.space == B_RGB16 ? "Rgb16" : "Rgb32")
			   + (info.param.wideVectors ? "" : "Narrow");
	});

}  // namespace
