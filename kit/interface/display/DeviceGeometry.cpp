/*
 * Converts lengths, positions, rectangles, pens and fonts between logical units and device pixels.
 * Lengths, rectangle sides and text origins going to the device share one rounding helper, so
 * equal logical edges land on the same device pixel. The way back divides by the scale, and the
 * pointer's mapping then corrects its result against that same helper.
 */
#include "DeviceGeometry.h"

#include <algorithm>
#include <cmath>

namespace BPrivate {

namespace {

// Where logical pixel x begins on the device.
float edge(float x, float scale)
{
	return std::round(x * scale);
}

}  // namespace

int32 device_length(int32 logicalPixels, float scale)
{
	if (scale == 1.0f)
		return std::max<int32>(1, logicalPixels);
	return std::max<int32>(1, int32(edge(float(logicalPixels), scale)));
}

int32 logical_length(int32 devicePixels, float scale)
{
	if (scale == 1.0f)
		return std::max<int32>(1, devicePixels);
	return std::max<int32>(1, int32(std::lround(devicePixels / scale)));
}

int32 device_coordinate(float logical, float scale)
{
	return int32(edge(logical, scale));
}

float logical_coordinate(int32 device, float scale)
{
	if (scale == 1.0f)
		return float(device);
	return std::round(device / scale);
}

float logical_pixel(float device, float scale)
{
	if (scale == 1.0f)
		return device;
	float pixel = std::floor(device);
	// The first guess is off by one where a pixel's edge was rounded up or
	// down; the edges themselves decide.
	float x = std::floor(pixel / scale);
	// At scale 1.25 device pixel 1 gives 0.8, a first guess of 0, but logical pixel 1 already
	// begins at round(1.25) = 1, so x steps up to 1.
	while (edge(x + 1, scale) <= pixel)
		x++;
	while (edge(x, scale) > pixel)
		x--;
	return x;
}

BRect device_rect(BRect logical, float scale)
{
	if (scale == 1.0f || !logical.IsValid())
		return logical;
	// Right and bottom name the last pixel covered, hence the + 1 and - 1: at scale 1.5, logical 1
	// to 2 becomes device 2 to 4.
	return BRect(edge(std::floor(logical.left), scale), edge(std::floor(logical.top), scale),
		edge(std::floor(logical.right) + 1, scale) - 1,
		edge(std::floor(logical.bottom) + 1, scale) - 1);
}

BRect logical_rect(BRect device, float scale)
{
	if (scale == 1.0f || !device.IsValid())
		return device;
	auto back = [scale](float edge) { return float(logical_coordinate(int32(edge), scale)); };
	return BRect(back(device.left), back(device.top), back(device.right + 1) - 1,
		back(device.bottom + 1) - 1);
}

BPoint device_point(BPoint logical, float scale)
{
	if (scale == 1.0f)
		return logical;
	return BPoint(edge(logical.x, scale), edge(logical.y, scale));
}

BPoint device_center(BPoint logical, float scale)
{
	if (scale == 1.0f)
		return logical;
	// At scale 2, logical 3 gives 6.5, midway between device pixels 6 and 7.
	return BPoint((logical.x + 0.5f) * scale - 0.5f, (logical.y + 0.5f) * scale - 0.5f);
}

float device_pen(float penSize, float scale)
{
	if (scale == 1.0f)
		return penSize;
	return std::max(1.0f, std::round(penSize * scale));
}

BFont device_font(const BFont& font, float scale)
{
	if (scale == 1.0f)
		return font;
	BFont device(font);
	device.SetSize(font.Size() * scale);
	return device;
}

}  // namespace BPrivate
