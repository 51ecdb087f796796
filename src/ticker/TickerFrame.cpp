#include "ticker/TickerFrame.h"

#include <algorithm>
#include <cmath>

namespace {

float Finite(float value)
{
	return std::isfinite(value) ? value : 0;
}

// Where an edge of length size starts so that it lies within [low, high], as
// close as possible to start; at low when it is longer than the range.
float PlaceWithin(float start, float size, float low, float high)
{
	return std::max(low, std::min(start, high - size));
}

}  // namespace

BRect FitTickerFrame(BRect frame, BRect screen)
{
	float left = Finite(frame.left);
	float top = Finite(frame.top);
	float width = Finite(Finite(frame.right) - left);
	float height = Finite(Finite(frame.bottom) - top);

	if (screen.IsValid()) {
		width = std::min(width, screen.Width());
		height = std::min(height, screen.Height());
	}
	width = std::max(width, kMinTickerWidth);
	height = std::max(height, kMinTickerHeight);
	if (screen.IsValid()) {
		left = PlaceWithin(left, width, screen.left, screen.right);
		top = PlaceWithin(top, height, screen.top, screen.bottom);
	}
	return BRect(left, top, left + width, top + height);
}
