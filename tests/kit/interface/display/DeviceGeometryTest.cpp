#include "DeviceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace BPrivate;

const float kScales[] = {1.25f, 1.5f, 1.75f, 2, 3};

}  // namespace

TEST(DeviceGeometry, ScaleOneGivesBackWhatItWasGiven)
{
	BRect rect(0.25f, 3.5f, 9.75f, 20);
	EXPECT_EQ(device_rect(rect, 1), rect);
	EXPECT_EQ(logical_rect(rect, 1), rect);
	EXPECT_EQ(device_point(BPoint(3.3f, 4.7f), 1), BPoint(3.3f, 4.7f));
	EXPECT_EQ(device_center(BPoint(3.3f, 4.7f), 1), BPoint(3.3f, 4.7f));
	EXPECT_EQ(device_pen(1.5f, 1), 1.5f);
	EXPECT_EQ(logical_pixel(7.5f, 1), 7.5f);
	EXPECT_EQ(device_length(391, 1), 391);
	EXPECT_EQ(logical_length(391, 1), 391);
	BFont font;
	font.SetSize(17.5f);
	EXPECT_EQ(device_font(font, 1).Size(), 17.5f);
}

TEST(DeviceGeometry, LogicalPixelsTileTheDeviceAtEveryScale)
{
	for (float scale : kScales) {
		int32 next = int32(device_rect(BRect(-10, -10, -10, -10), scale).left);
		for (int32 x = -10; x < 200; x++) {
			BRect pixel = device_rect(BRect(x, x, x, x), scale);
			// No gap and no overlap with the pixel before, at least one wide,
			// never more than the scale rounded up.
			EXPECT_EQ(int32(pixel.left), next) << scale << " " << x;
			EXPECT_GE(pixel.Width() + 1, 1) << scale << " " << x;
			EXPECT_LE(pixel.Width() + 1, std::ceil(scale)) << scale << " " << x;
			next = int32(pixel.right) + 1;
			// Every device pixel of it goes back to it.
			for (int32 d = int32(pixel.left); d <= int32(pixel.right); d++)
				EXPECT_EQ(logical_pixel(float(d), scale), float(x)) << scale << " " << d;
			// A fraction of a device pixel belongs to the same one.
			EXPECT_EQ(logical_pixel(pixel.right + 0.75f, scale), float(x)) << scale;
		}
		// A rectangle covers what its pixels cover.
		BRect rect = device_rect(BRect(10, 20, 49, 29), scale);
		EXPECT_EQ(rect.left, device_rect(BRect(10, 20, 10, 20), scale).left);
		EXPECT_EQ(rect.right, device_rect(BRect(49, 29, 49, 29), scale).right);
		EXPECT_EQ(rect.bottom, device_rect(BRect(49, 29, 49, 29), scale).bottom);
	}
}

TEST(DeviceGeometry, SizesAndPositionsGoThereAndBack)
{
	for (float scale : kScales) {
		for (int32 n = 1; n < 1000; n++) {
			EXPECT_EQ(logical_length(device_length(n, scale), scale), n) << scale << " " << n;
			EXPECT_EQ(logical_coordinate(device_coordinate(float(n), scale), scale), float(n))
				<< scale << " " << n;
			EXPECT_EQ(logical_coordinate(device_coordinate(float(-n), scale), scale), float(-n))
				<< scale << " " << n;
		}
	}
	// The ticker's frame of 390 x 150 logical pixels.
	EXPECT_EQ(device_length(390, 2), 780);
	EXPECT_EQ(device_length(150, 2), 300);
	EXPECT_EQ(device_length(391, 1.5f), 587);
	// A screen of 2560 x 1600 device pixels at scale 2.
	EXPECT_EQ(logical_rect(BRect(0, 0, 2559, 1599), 2), BRect(0, 0, 1279, 799));
}

TEST(DeviceGeometry, PensAndFontsScaleToWholeDevicePixelsAndSizes)
{
	EXPECT_EQ(device_pen(1, 2), 2);
	EXPECT_EQ(device_pen(1, 1.5f), 2);
	EXPECT_EQ(device_pen(2, 1.25f), 3);
	EXPECT_EQ(device_pen(0.2f, 1.25f), 1);
	BFont font;
	font.SetSize(18);
	font.SetFace(B_BOLD_FACE);
	BFont device = device_font(font, 1.5f);
	EXPECT_EQ(device.Size(), 27);
	EXPECT_EQ(device.Face(), B_BOLD_FACE);
	EXPECT_EQ(device_point(BPoint(40, 21), 1.5f), BPoint(60, 32));
	EXPECT_EQ(device_center(BPoint(0, 9), 2), BPoint(0.5f, 18.5f));
}
