/*
 * Compares what a window shows after repeated bitmap copies with a second bitmap that received the
 * same drawing. Each random operation goes into a tested bitmap, which is copied to the windows,
 * and into a mirror, which is never copied and so serves as the reference. After each frame's copy
 * the window is captured and compared pixel by pixel at the place of the copy. A second test
 * counts presents, to show that copying an unchanged bitmap presents nothing and that a small
 * change presents once. Bitmaps are drawn into and windows copied into under their own locks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "View.h"
#include "Window.h"

// Copying a bitmap into a window again and again, as the ticker does each
// frame, after random drawing into the bitmap (views' drawing calls and
// direct writes into its bits), from changing places, with updates, scaled
// copies and copies into another window in between: what reaches the screen
// is always the bitmap's pixels, as a full copy would show them.

namespace {

constexpr int32 kWidth = 64;
constexpr int32 kHeight = 40;

// A bitmap with a view drawing into it.
struct Offscreen {
	Offscreen()
		:
		bitmap(BRect(0, 0, kWidth - 1, kHeight - 1), B_RGB16, true),
		view(new BView(bitmap.Bounds(), "off", 0, B_WILL_DRAW))
	{
		bitmap.AddChild(view);
	}
	~Offscreen()
	{
		// The view is the maker's to delete, so it is detached before the members, and with them
		// the bitmap, are destroyed.
		bitmap.RemoveChild(view);
		delete view;
	}
	BBitmap bitmap;
	BView* view;
};

class ShownView : public BView {
public:
	ShownView(BRect frame, const BBitmap* bitmap)
		:
		BView(frame, "shown", 0, B_WILL_DRAW),
		fBitmap(bitmap)
	{
		SetViewColor(0, 0, 40);
	}
	// Source and destination are the same rectangle, so an update shows the bitmap unscaled at the
	// origin, wherever the last direct copy put it.
	void Draw(BRect updateRect) override { DrawBitmap(fBitmap, updateRect, updateRect); }

private:
	const BBitmap* fBitmap;
};

BWindow* make_window(const char* title, BView* view)
{
	BWindow* window = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), title,
		B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Lock();
	window->AddChild(view);
	window->Unlock();
	window->Show();
	return window;
}

// One random drawing operation, done the same way into both bitmaps.
void draw_random(std::mt19937& random, Offscreen& tested, Offscreen& mirror)
{
	// Every value is picked before the loop over the two bitmaps; picking inside it would draw
	// different things into each.
	auto pick = [&random](int32 low, int32 high) {
		return std::uniform_int_distribution<int32>(low, high)(random);
	};
	rgb_color color = make_color(uint8(pick(0, 255)), uint8(pick(0, 255)),
		uint8(pick(0, 255)));
	BRect rect(pick(-10, kWidth), pick(-10, kHeight), 0, 0);
	rect.right = rect.left + pick(0, 30);
	rect.bottom = rect.top + pick(0, 20);
	BPoint a(pick(-5, kWidth + 5), pick(-5, kHeight + 5));
	BPoint b(pick(-5, kWidth + 5), pick(-5, kHeight + 5));
	BPoint c(pick(-5, kWidth + 5), pick(-5, kHeight + 5));
	int operation = pick(0, 9);
	float size = float(pick(6, 20));
	std::string text = "Headline " + std::to_string(pick(0, 999));
	int32 pokeX = pick(0, kWidth - 1), pokeY = pick(0, kHeight - 1);
	uint16 pokeValue = uint16(pick(0, 0xffff));

	for (Offscreen* offscreen : {&tested, &mirror}) {
		BView* view = offscreen->view;
		ASSERT_TRUE(offscreen->bitmap.Lock());
		view->SetHighColor(color);
		view->SetDrawingMode(B_OP_COPY);
		switch (operation) {
			case 0:
				view->FillRect(rect);
				break;
			case 1:
				view->StrokeRect(rect);
				break;
			case 2:
			case 3: {
				BFont font;
				font.SetSize(size);
				view->SetFont(&font);
				view->SetLowColor(make_color(0, 0, 0));
				view->DrawString(text.c_str(), a);
				break;
			}
			case 4:
				view->InvertRect(rect);
				break;
			case 5:
				view->StrokeLine(a, b);
				break;
			case 6:
				view->FillEllipse(rect);
				break;
			case 7:
				view->FillTriangle(a, b, c);
				break;
			case 8:
				view->SetDrawingMode(B_OP_ALPHA);
				view->SetHighColor(make_color(color.red, color.green, color.blue, 100));
				view->FillRoundRect(rect, 4, 3);
				break;
			case 9: {
				uint8* bits = static_cast<uint8*>(offscreen->bitmap.Bits());
				// The row offset is in bytes and the column in 16-bit pixels: with 128-byte rows,
				// pixel (3, 2) lies at byte 2 * 128 + 3 * 2 = 262.
				uint16* pixel = reinterpret_cast<uint16*>(
					bits + size_t(pokeY) * offscreen->bitmap.BytesPerRow()) + pokeX;
				*pixel = pokeValue;
				break;
			}
		}
		view->Sync();
		offscreen->bitmap.Unlock();
	}
}

rgb_color expand(uint16 pixel)
{
	uint8 r = uint8((pixel >> 11) & 0x1f), g = uint8((pixel >> 5) & 0x3f), b = uint8(pixel & 0x1f);
	// The high bits are repeated in the low ones so that full intensity stays full: 31 becomes 248
	// | 7 = 255, and 16 becomes 128 | 4 = 132.
	return make_color(uint8((r << 3) | (r >> 2)), uint8((g << 2) | (g >> 4)),
		uint8((b << 3) | (b >> 2)));
}

// Every window pixel the bitmap placed at where covers shows the mirror's pixel.
int32 count_wrong(const BWindow* window, const BBitmap& mirror, BPoint where)
{
	BHeadlessDisplay::Snapshot snapshot;
	// -1 is no valid count, so a failed capture cannot pass for zero wrong pixels.
	if (!BHeadlessDisplay::Capture(window, &snapshot))
		return -1;
	const uint8* bits = static_cast<const uint8*>(mirror.Bits());
	int32 wrong = 0;
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			// With where at (3, -2), window pixel (3, 0) shows bitmap pixel (0, 2), and window
			// column 0 maps to -3 and is skipped.
			int32 bx = x - int32(where.x), by = y - int32(where.y);
			if (bx < 0 || by < 0 || bx >= kWidth || by >= kHeight)
				continue;
			uint16 pixel = reinterpret_cast<const uint16*>(
				bits + size_t(by) * mirror.BytesPerRow())[bx];
			rgb_color want = expand(pixel);
			rgb_color got = snapshot.ColorAt(x, y);
			if (got.red != want.red || got.green != want.green || got.blue != want.blue)
				wrong++;
		}
	}
	return wrong;
}

}  // namespace

TEST(BitmapDirty, RepeatedCopiesAlwaysShowTheWholeBitmap)
{
	BHeadlessDisplay::Select();
	Offscreen tested;
	Offscreen mirror;
	ShownView* shown = new ShownView(BRect(0, 0, kWidth - 1, kHeight - 1), &tested.bitmap);
	BWindow* window = make_window("Dirty", shown);
	ShownView* other = new ShownView(BRect(0, 0, kWidth - 1, kHeight - 1), &tested.bitmap);
	BWindow* otherWindow = make_window("Other", other);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(otherWindow));

	// A fixed seed makes the sequence repeat from run to run, so the frame number in the trace
	// identifies a failure.
	std::mt19937 random(20261222);
	auto pick = [&random](int32 low, int32 high) {
		return std::uniform_int_distribution<int32>(low, high)(random);
	};
	BPoint where(0, 0);
	for (int frame = 0; frame < 300; frame++) {
		SCOPED_TRACE(frame);
		int32 operations = pick(0, 4);
		for (int32 i = 0; i < operations; i++)
			draw_random(random, tested, mirror);

		int event = pick(0, 19);
		if (event == 0)
			where = BPoint(pick(-3, 3), pick(-3, 3));
		BWindow* target = window;
		BView* view = shown;
		// The second window is copied to in about one frame of twenty, so by then the bitmap has
		// usually changed several times since that window's last copy.
		if (event == 1) {
			target = otherWindow;
			view = other;
		}
		ASSERT_EQ(target->LockWithTimeout(2000000), B_OK);
		// The scaled copy lands on 5..36 by 5..24, inside the area the usual copy covers for any
		// where within 3 of the origin, so no trace of it may remain.
		if (event == 2) {
			// A scaled copy over part of the window, then the usual copy.
			view->DrawBitmap(&tested.bitmap, BRect(0, 0, 15, 9), BRect(5, 5, 36, 24));
		}
		if (event == 3) {
			// Other drawing into the window between copies.
			view->SetHighColor(make_color(200, 10, 10));
			view->FillRect(BRect(pick(0, 40), pick(0, 30), pick(40, 63), pick(30, 39)));
		}
		view->DrawBitmap(&tested.bitmap, where);
		target->Unlock();
		ASSERT_EQ(count_wrong(target, mirror.bitmap, where), 0);

		if (event == 4) {
			// An update repaints with Draw; the next copy has to put the
			// bitmap back where Draw left it.
			ASSERT_TRUE(target->Lock());
			view->Invalidate();
			target->Unlock();
			ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(target));
			// Draw painted at the origin, so the comparison uses (0, 0) and not where.
			ASSERT_EQ(count_wrong(target, mirror.bitmap, BPoint(0, 0)), 0);
		}
	}

	// The windows go before tested does, since their views point at its bitmap.
	for (BWindow* each : {window, otherWindow}) {
		each->Lock();
		each->Quit();
	}
}

TEST(BitmapDirty, UnchangedBitmapCopiesNothingAndAChangeShowsAlone)
{
	BHeadlessDisplay::Select();
	Offscreen tested;
	ShownView* shown = new ShownView(BRect(0, 0, kWidth - 1, kHeight - 1), &tested.bitmap);
	BWindow* window = make_window("Unchanged", shown);
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));

	auto copy = [&] {
		ASSERT_EQ(window->LockWithTimeout(2000000), B_OK);
		shown->DrawBitmap(&tested.bitmap, BPoint(0, 0));
		window->Unlock();
	};
	copy();
	// Taken after a first copy, which brings the window level with the bitmap whatever was shown
	// before.
	int64 presents = BHeadlessDisplay::PresentCount(window);
	copy();
	EXPECT_EQ(BHeadlessDisplay::PresentCount(window), presents);

	ASSERT_TRUE(tested.bitmap.Lock());
	tested.view->SetHighColor(make_color(255, 255, 255));
	tested.view->FillRect(BRect(10, 10, 12, 11));
	tested.view->Sync();
	tested.bitmap.Unlock();
	copy();
	EXPECT_EQ(BHeadlessDisplay::PresentCount(window), presents + 1);
	BHeadlessDisplay::Snapshot snapshot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
	EXPECT_EQ(snapshot.CountNot(make_color(255, 255, 255), BRect(10, 10, 12, 11)), 0);
	// The untouched bitmap is black while the view colour has blue 40, so black here is the
	// bitmap's own content.
	EXPECT_EQ(snapshot.CountNot(make_color(0, 0, 0), BRect(0, 0, 9, 39)), 0);

	window->Lock();
	window->Quit();
}
