#include "desktop/MonitorPlacement.h"

#include <algorithm>
#include <cmath>

namespace {

// Pixels of the two frames (edges included) that lie on both.
double Overlap(const BRect& a, const BRect& b)
{
	double width = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
	double height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
	return width > 0 && height > 0 ? width * height : 0;
}

// How far apart the two frames are at their closest.
double Distance(const BRect& a, const BRect& b)
{
	double dx = std::max({0.0, double(b.left - a.right), double(a.left - b.right)});
	double dy = std::max({0.0, double(b.top - a.bottom), double(a.top - b.bottom)});
	return std::hypot(dx, dy);
}

const BRect& BestMonitor(const BRect& frame, const std::vector<BRect>& monitors)
{
	size_t best = 0;
	double bestOverlap = Overlap(frame, monitors[0]);
	for (size_t i = 1; i < monitors.size(); i++) {
		double overlap = Overlap(frame, monitors[i]);
		if (overlap > bestOverlap) {
			best = i;
			bestOverlap = overlap;
		}
	}
	if (bestOverlap > 0)
		return monitors[best];
	double bestDistance = Distance(frame, monitors[0]);
	for (size_t i = 1; i < monitors.size(); i++) {
		double distance = Distance(frame, monitors[i]);
		if (distance < bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return monitors[best];
}

// Where an edge of length size starts so that it lies within [low, high], as
// close as possible to start; at low when it is longer than the range.
float PlaceWithin(float start, float size, float low, float high)
{
	return std::max(low, std::min(start, high - size));
}

}  // namespace

BRect PlaceOnMonitor(BRect frame, const std::vector<BRect>& monitors)
{
	if (monitors.empty() || !frame.IsValid())
		return frame;
	const BRect& monitor = BestMonitor(frame, monitors);
	float left = PlaceWithin(frame.left, frame.Width(), monitor.left, monitor.right);
	float top = PlaceWithin(frame.top, frame.Height(), monitor.top, monitor.bottom);
	frame.OffsetTo(left, top);
	return frame;
}
