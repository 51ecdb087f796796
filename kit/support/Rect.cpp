/*
 * Does the geometry of rectangles whose four edges all belong to them. The mutating operations
 * return the rectangle itself, and each Copy variant applies one of them to a local copy.
 */
#include "Rect.h"

#include <algorithm>

int32 BRect::IntegerWidth() const
{
	// Truncates toward zero: edges 0 and 9.7 give 9.
	return static_cast<int32>(right - left);
}

int32 BRect::IntegerHeight() const
{
	return static_cast<int32>(bottom - top);
}

bool BRect::Contains(BPoint point) const
{
	return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
}

bool BRect::Contains(BRect rect) const
{
	return rect.IsValid() && IsValid() && rect.left >= left && rect.right <= right
		   && rect.top >= top && rect.bottom <= bottom;
}

bool BRect::Intersects(BRect rect) const
{
	if (!IsValid() || !rect.IsValid())
		return false;
	// Touching counts: rectangles that share only an edge or a corner intersect.
	return rect.left <= right && rect.right >= left && rect.top <= bottom && rect.bottom >= top;
}

BRect& BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect& BRect::OffsetTo(float x, float y)
{
	// The far edges come first, since they need the old left and top to preserve the size.
	right = x + (right - left);
	bottom = y + (bottom - top);
	left = x;
	top = y;
	return *this;
}

BRect& BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
	return *this;
}

BRect BRect::OffsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	return copy.OffsetBy(dx, dy);
}

BRect BRect::OffsetToCopy(float x, float y) const
{
	BRect copy(*this);
	return copy.OffsetTo(x, y);
}

BRect BRect::InsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	return copy.InsetBy(dx, dy);
}

BRect BRect::operator&(BRect other) const
{
	// Disjoint rectangles yield crossed edges, so IsValid() on the result tells whether they met:
	// spans 0 to 4 and 6 to 9 give left 6, right 4.
	return BRect(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
		std::min(bottom, other.bottom));
}

BRect BRect::operator|(BRect other) const
{
	return BRect(std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
		std::max(bottom, other.bottom));
}

bool BRect::operator==(BRect other) const
{
	return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
}
