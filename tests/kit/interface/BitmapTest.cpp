/*
 * Checks the size and zeroed contents of bitmaps, drawing into them through views, and copying
 * them to a headless window. Windows are built, shown and waited on until idle, and then a capture
 * of their pixels is compared with colours computed here. Bitmaps made for views are drawn into
 * under the bitmap's lock, and copies made outside Draw happen under the window's lock, whose
 * release shows them. The scale tests tell two kinds apart: a bitmap for views has device pixels,
 * a plain one keeps one pixel per unit and is enlarged when copied.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "HeadlessScale.h"
#include "View.h"
#include "Window.h"

// Bitmaps: their memory layout, views drawing into them, and copying them into
// a window as the ticker does every frame (16-bit bitmap into the window's
// 32-bit pixels), inside Draw and from another thread under the window lock.

namespace {

uint16 rgb565(uint8 r, uint8 g, uint8 b)
{
	// The low bits are dropped: red 255 becomes 31 << 11 = 63488, green 255 becomes 63 << 5 =
	// 2016.
	return uint16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Colours exact in 5-6-5.
const rgb_color kStripes[] = {
	{255, 0, 0, 255},
	{0, 255, 0, 255},
	{0, 0, 255, 255},
	{255, 255, 255, 255},
};

void fill_stripes(BBitmap& bitmap)
{
	uint8* row = static_cast<uint8*>(bitmap.Bits());
	// Bounds are inclusive, so 0..79 has width 79 and holds 80 pixels. The loops count units,
	// which match pixels only in a bitmap made without views or at scale 1.
	int32 width = int32(bitmap.Bounds().Width()) + 1;
	int32 height = int32(bitmap.Bounds().Height()) + 1;
	for (int32 y = 0; y < height; y++, row += bitmap.BytesPerRow()) {
		uint16* pixels = reinterpret_cast<uint16*>(row);
		for (int32 x = 0; x < width; x++) {
			// Bands ten pixels wide that repeat every forty: x = 45 gives 4 % 4 = 0, red again.
			const rgb_color& c = kStripes[(x / 10) % 4];
			pixels[x] = rgb565(c.red, c.green, c.blue);
		}
	}
}

class BitmapView : public BView {
public:
	BitmapView(BRect frame, const BBitmap* bitmap)
		: BView(frame, "bitmap", 0, B_WILL_DRAW), fBitmap(bitmap)
	{
		SetViewColor(0, 0, 0);
	}
	void Draw(BRect) override { DrawBitmap(fBitmap, BPoint(10, 5)); }

private:
	const BBitmap* fBitmap;
};

}  // namespace

TEST(Bitmap, LayoutOfTheSupportedColourSpaces)
{
	// Rows are padded to four bytes: 390 pixels of two bytes make 780, already a multiple, while
	// 391 make 782 and are rounded up to 784.
	const struct {
		color_space space;
		float width;
		int32 bytesPerRow;
	} cases[] = {
		{B_RGB16, 390, 780},
		{B_RGB16, 391, 784},
		{B_RGB32, 391, 1564},
		{B_RGBA32, 7, 28},
	};
	for (const auto& item : cases) {
		BBitmap bitmap(BRect(0, 0, item.width - 1, 149), item.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.BytesPerRow(), item.bytesPerRow) << item.width;
		EXPECT_EQ(bitmap.BitsLength(), item.bytesPerRow * 150);
		EXPECT_EQ(bitmap.ColorSpace(), item.space);
		const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
		EXPECT_TRUE(std::all_of(bits, bits + bitmap.BitsLength(), [](uint8 b) { return b == 0; }));
		// Only bitmaps made for views have a lock.
		EXPECT_FALSE(bitmap.Lock());
	}
	BBitmap unsupported(BRect(0, 0, 9, 9), B_CMAP8);
	EXPECT_NE(unsupported.InitCheck(), B_OK);
	EXPECT_EQ(unsupported.BitsLength(), 0);
	BBitmap empty(BRect(), B_RGB16);
	EXPECT_NE(empty.InitCheck(), B_OK);
}

TEST(Bitmap, ViewsDrawIntoTheBitsUnderTheBitmapLock)
{
	BHeadlessDisplay::Select();
	BBitmap* bitmap = new BBitmap(BRect(0, 0, 39, 19), B_RGB16, true);
	BView* view = new BView(bitmap->Bounds(), "off", 0, B_WILL_DRAW);
	bitmap->AddChild(view);
	ASSERT_NE(view->Window(), nullptr);
	ASSERT_TRUE(bitmap->Lock());
	EXPECT_TRUE(bitmap->IsLocked());
	view->SetHighColor(0, 255, 0);
	view->FillRect(BRect(5, 2, 14, 11));
	bitmap->Unlock();
	EXPECT_FALSE(bitmap->IsLocked());
	// Row 2 is the first painted one, and columns 4 and 15 lie just outside the inclusive span
	// 5..14.
	const uint16* row = reinterpret_cast<const uint16*>(
		static_cast<const uint8*>(bitmap->Bits()) + 2 * bitmap->BytesPerRow());
	EXPECT_EQ(row[4], 0);
	EXPECT_EQ(row[5], rgb565(0, 255, 0));
	EXPECT_EQ(row[14], rgb565(0, 255, 0));
	EXPECT_EQ(row[15], 0);

	// Deleting the bitmap leaves the view to its maker, who deletes it once.
	delete bitmap;
	EXPECT_EQ(view->Window(), nullptr);
	EXPECT_FALSE(view->RemoveSelf());
	delete view;
}

TEST(Bitmap, DrawBitmapCopies565IntoTheWindowExactly)
{
	BHeadlessDisplay::Select();
	BBitmap bitmap(BRect(0, 0, 79, 29), B_RGB16);
	fill_stripes(bitmap);
	BWindow* window =
		new BWindow(BRect(50, 50, 149, 99), "Bitmap", B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	window->Lock();
	window->AddChild(new BitmapView(window->Bounds(), &bitmap));
	window->Unlock();
	window->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	BHeadlessDisplay::Snapshot snapshot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
	// The view puts the bitmap at (10, 5), hence the offsets; rows 0, 15 and 29 are its first, a
	// middle and its last.
	for (int32 x = 0; x < 80; x++) {
		for (int32 y : {0, 15, 29}) {
			const rgb_color& expected = kStripes[(x / 10) % 4];
			EXPECT_EQ(snapshot.ColorAt(10 + x, 5 + y), expected) << x << "," << y;
		}
	}
	// Around the bitmap only the view colour.
	const rgb_color black = {0, 0, 0, 255};
	EXPECT_EQ(snapshot.CountNot(black, BRect(0, 0, 9, 49)), 0);
	EXPECT_EQ(snapshot.CountNot(black, BRect(0, 35, 99, 49)), 0);
	EXPECT_EQ(snapshot.CountNot(black, BRect(90, 0, 99, 49)), 0);
	window->Lock();
	window->Quit();
}

TEST(Bitmap, FramesDrawnFromAnotherThreadShowAtUnlockOnePresentEach)
{
	BHeadlessDisplay::Select();
	BBitmap bitmap(BRect(0, 0, 99, 49), B_RGB16, true);
	BView* offscreen = new BView(bitmap.Bounds(), "off", 0, B_WILL_DRAW);
	bitmap.AddChild(offscreen);
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 49), "Frames", B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* shown = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	shown->SetViewColor(0, 0, 0);
	window->Lock();
	window->AddChild(shown);
	window->Unlock();
	window->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));

	std::thread animation([&] {
		for (int frame = 0; frame < 5; frame++) {
			ASSERT_TRUE(bitmap.Lock());
			offscreen->SetHighColor(0, 0, 0);
			// Black first, so that only this frame's bar is white: frame 3 has columns 30..39.
			offscreen->FillRect(bitmap.Bounds());
			offscreen->SetHighColor(255, 255, 255);
			offscreen->FillRect(BRect(frame * 10, 0, frame * 10 + 9, 49));
			offscreen->Sync();
			bitmap.Unlock();

			ASSERT_EQ(window->LockWithTimeout(200000), B_OK);
			// Read after the lock is taken and before the copy, so the difference covers just what
			// the copy and its unlock present.
			int64 presentsBefore = BHeadlessDisplay::PresentCount(window);
			// The pen was never moved, so its location is the view's origin.
			shown->DrawBitmap(&bitmap, shown->PenLocation());
			window->Unlock();
			// Shown by the unlock itself, in one piece.
			EXPECT_EQ(BHeadlessDisplay::PresentCount(window), presentsBefore + 1);
			BHeadlessDisplay::Snapshot snapshot;
			ASSERT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
			const rgb_color white = {255, 255, 255, 255};
			EXPECT_EQ(snapshot.CountNot(white, BRect(frame * 10, 0, frame * 10 + 9, 49)), 0);
			EXPECT_EQ(snapshot.ColorAt(frame * 10 + 10, 20), make_color(0, 0, 0));
		}
	});
	animation.join();

	// A scaled copy: every source pixel covers two by two.
	window->Lock();
	// Columns 40..49 hold the white bar of the last frame, frame 4. Its 10 by 25 pixels fill 20 by
	// 50, and column 20, just beyond, keeps the black of the earlier copy.
	shown->DrawBitmap(&bitmap, BRect(40, 0, 49, 24), BRect(0, 0, 19, 49));
	window->Unlock();
	BHeadlessDisplay::Snapshot snapshot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
	const rgb_color white = {255, 255, 255, 255};
	EXPECT_EQ(snapshot.CountNot(white, BRect(0, 0, 19, 49)), 0);
	EXPECT_EQ(snapshot.ColorAt(20, 10), make_color(0, 0, 0));

	window->Lock();
	window->Quit();
	bitmap.RemoveChild(offscreen);
	delete offscreen;
}

TEST(Bitmap, ABitmapForViewsHoldsItsBoundsTimesTheScale)
{
	BHeadlessDisplay::Select();
	// A fraction counts as a whole row: 50 units at 1.25 are 62.5, so 63 rows. Width 125 needs 250
	// bytes, padded to 252, which makes 252 * 63 = 15876 in all.
	const struct {
		float scale;
		int32 width, height;
	} cases[] = {
		{1, 100, 50},
		{2, 200, 100},
		{1.5f, 150, 75},
		{1.25f, 125, 63},
	};
	for (const auto& item : cases) {
		HeadlessScale atScale(item.scale);
		BBitmap forViews(BRect(0, 0, 99, 49), B_RGB16, true);
		ASSERT_EQ(forViews.InitCheck(), B_OK);
		EXPECT_EQ(forViews.Bounds(), BRect(0, 0, 99, 49));
		EXPECT_EQ(forViews.BytesPerRow(), (item.width * 2 + 3) & ~3) << item.scale;
		EXPECT_EQ(forViews.BitsLength(), forViews.BytesPerRow() * item.height) << item.scale;
		// A bitmap without views holds the program's own pixels, one per unit.
		BBitmap plain(BRect(0, 0, 99, 49), B_RGB16);
		EXPECT_EQ(plain.BytesPerRow(), 200) << item.scale;
		EXPECT_EQ(plain.BitsLength(), 200 * 50) << item.scale;
	}
}

TEST(Bitmap, AtScaleTwoViewsDrawSharpAndCopiesGoPixelForPixel)
{
	BHeadlessDisplay::Select();
	// Set before the bitmap and the window are made, so that both are laid out for two device
	// pixels per unit.
	HeadlessScale atScale(2);
	BBitmap bitmap(BRect(0, 0, 99, 49), B_RGB16, true);
	BView* offscreen = new BView(bitmap.Bounds(), "off", 0, B_WILL_DRAW);
	bitmap.AddChild(offscreen);
	ASSERT_TRUE(bitmap.Lock());
	offscreen->SetHighColor(255, 255, 255);
	offscreen->SetFontSize(20);
	offscreen->DrawString("Il", BPoint(10, 30));
	offscreen->SetHighColor(0, 0, 255);
	offscreen->FillRect(BRect(60, 10, 69, 19));
	bitmap.Unlock();

	BBitmap stripes(BRect(0, 0, 79, 9), B_RGB16);
	fill_stripes(stripes);
	BWindow* window =
		new BWindow(BRect(0, 0, 99, 99), "Sharp", B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BView* shown = new BView(window->Bounds(), "shown", 0, B_WILL_DRAW);
	window->Lock();
	window->AddChild(shown);
	window->Unlock();
	window->Show();
	ASSERT_TRUE(BHeadlessDisplay::WaitForIdle(window));
	window->Lock();
	shown->DrawBitmap(&bitmap, BPoint(0, 0));
	shown->DrawBitmap(&stripes, BPoint(0, 60));
	window->Unlock();

	BHeadlessDisplay::Snapshot snapshot;
	ASSERT_TRUE(BHeadlessDisplay::Capture(window, &snapshot));
	ASSERT_EQ(snapshot.width, 200);
	// The bitmap's device pixels are the window's, one for one: the text is
	// drawn at its device size, so its stems are not doubled pixels (a
	// stretched copy would give every column twice).
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	bool differsFromNeighbour = false;
	// The baseline at 30 is device row 60, and a size of 20 is 40 device rows, so 20..61 takes in
	// the text.
	for (int32 y = 20; y < 62; y++) {
		const uint16* row =
			reinterpret_cast<const uint16*>(bits + size_t(y) * bitmap.BytesPerRow());
		for (int32 x = 0; x < 200; x++) {
			// This widening leaves the low bits zero, while the window may fill them, so both
			// sides are compared by their high bits only: 31 gives 248, and 255 & 0xf8 is 248 too.
			rgb_color expected = {uint8((row[x] >> 11) << 3), uint8(((row[x] >> 5) & 63) << 2),
				uint8((row[x] & 31) << 3), 255};
			rgb_color shownColor = snapshot.ColorAt(x, y);
			EXPECT_EQ(shownColor.red & 0xf8, expected.red) << x << "," << y;
			EXPECT_EQ(shownColor.green & 0xfc, expected.green) << x << "," << y;
		}
		// A doubled copy would make columns 2n and 2n + 1 equal throughout, so one unequal pair is
		// enough. Stopping at 100 stays clear of the blue rectangle, which starts at 120.
		for (int32 x = 0; x + 1 < 100; x += 2)
			differsFromNeighbour = differsFromNeighbour || row[x] != row[x + 1];
	}
	EXPECT_TRUE(differsFromNeighbour);
	EXPECT_EQ(snapshot.CountNot(make_color(0, 0, 255), BRect(120, 20, 139, 39)), 0);
	// A bitmap of one pixel per unit is enlarged: two by two device pixels.
	for (int32 x = 0; x < 80; x++) {
		const rgb_color& expected = kStripes[(x / 10) % 4];
		// Unit row 60 starts at device row 120 and ten rows end at 139, so these are the top left
		// and bottom right corners of each enlarged column.
		EXPECT_EQ(snapshot.ColorAt(2 * x, 120), expected) << x;
		EXPECT_EQ(snapshot.ColorAt(2 * x + 1, 139), expected) << x;
	}
	window->Lock();
	window->Quit();
	bitmap.RemoveChild(offscreen);
	delete offscreen;
}
