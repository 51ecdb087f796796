#include "ticker/DrawingRoutines.h"

#include "GraphicsDefs.h"
#include "Point.h"
#include "View.h"

#include "text/NString.h"

long double CalcFactor(int32 y, int32 span, int n)
{
	if (n < 1)
		return 0;
	int32 width = span / n;
	// Without a band there is nothing to magnify, and the division below
	// would be by zero.
	if (width <= 0)
		return 0;

	int32 half = span / 2;
	int32 lo = half - span / (2 * n);
	int32 hi = lo + width;

	int32 x = 0;
	if (y <= half) {
		if (y > lo)
			x = y - lo;
	} else if (y < hi)
		x = hi - y;

	return 2.0L * x / width;
}

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kLightPink = {255, 200, 200, 255};
const rgb_color kRed = {240, 60, 60, 255};
const float kInfoFontSize = 15;

// A text as it was last drawn, so that the next call can erase it.
struct DrawnText {
	std::string text;
	BPoint where;
};

// Erases what was drawn before, by drawing it again in black, unless the same
// text goes to the same place now: the new drawing covers exactly its pixels,
// so the erase would change nothing and only cost a frame's time.
void Erase(BView* view, const DrawnText& old, const std::string& text, BPoint where)
{
	if (old.text.empty() || (old.text == text && old.where == where))
		return;
	view->DrawString(old.text.c_str(), old.where);
}

}  // namespace

void DrawInfo(BView* view, std::string source, BPoint sourcePoint, std::string date,
	BPoint datePoint, BPoint counterPoint, int32 index, int32 count)
{
	static DrawnText oldSrc;
	static DrawnText oldDate;
	static DrawnText oldNumStr;

	NString counter;
	counter += index;
	counter += std::string("/");
	counter += count;

	view->SetFontSize(kInfoFontSize);
	view->SetHighColor(kBlack);
	Erase(view, oldSrc, source, sourcePoint);
	Erase(view, oldDate, date, datePoint);
	Erase(view, oldNumStr, counter, counterPoint);

	view->SetHighColor(kLightPink);
	view->DrawString(source.c_str(), sourcePoint);
	view->DrawString(counter.c_str(), counterPoint);
	view->SetHighColor(kRed);
	view->DrawString(date.c_str(), datePoint);

	oldSrc = {source, sourcePoint};
	oldDate = {date, datePoint};
	oldNumStr = {counter, counterPoint};
}

void DrawUpdate(BView* view, BPoint point, std::string service, bool clear)
{
	static DrawnText oldSrc;
	static DrawnText oldServ;
	static int32 numpoints = 0;
	static int32 tick = 0;

	std::string text = "Updating " + std::string((size_t)numpoints, '.');
	if (tick % 10 == 0) {
		numpoints++;
		tick = 1;
	} else
		tick++;
	if (numpoints > 3)
		numpoints = 0;
	if (clear)
		text.clear();

	BPoint servicePoint(point.x, point.y + 20);
	view->SetFontSize(kInfoFontSize);
	view->SetHighColor(kBlack);
	Erase(view, oldSrc, text, point);
	Erase(view, oldServ, service, servicePoint);

	view->SetHighColor(kLightPink);
	view->DrawString(text.c_str(), point);
	view->SetHighColor(kRed);
	view->DrawString(service.c_str(), servicePoint);

	oldSrc = {text, point};
	oldServ = {service, servicePoint};
}
