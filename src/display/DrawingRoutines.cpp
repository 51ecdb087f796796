/*
 * Computes how strongly a headline is magnified and draws the info and update texts around the
 * headlines. Both drawing functions erase by drawing their previous text again in black, then draw
 * the new one. That previous text lives in static variables, so they suit one black view, given
 * the same points from call to call.
 */
#include "DrawingRoutines.h"

#include "GraphicsDefs.h"
#include "Point.h"
#include "View.h"

#include "NString.h"

long double
CalcFactor(int32 y, int32 span, int n)
{
	if (n < 1)
		return 0;
	int32 width = span / n;
	// Without a band there is nothing to magnify, and the division below
	// would be by zero.
	if (width <= 0)
		return 0;

	// With span 300 and n 4 the band is 75 high, from 113 to 188 with both ends excluded: y 114
	// gives 2/75, y 150 gives 74/75 and y 188 gives 0. The result stays within 0 and 1.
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

} // namespace

void
DrawInfo(BView* view, std::string source, BPoint sourcePoint, std::string date,
	BPoint datePoint, BPoint counterPoint, int32 index, int32 count)
{
	static std::string oldSrc;
	static std::string oldDate;
	static std::string oldNumStr;

	NString counter;
	counter += index;
	counter += std::string("/");
	counter += count;

	view->SetFontSize(kInfoFontSize);
	view->SetHighColor(kBlack);
	view->DrawString(oldSrc.c_str(), sourcePoint);
	view->DrawString(oldDate.c_str(), datePoint);
	view->DrawString(oldNumStr.c_str(), counterPoint);

	view->SetHighColor(kLightPink);
	view->DrawString(source.c_str(), sourcePoint);
	view->DrawString(counter.c_str(), counterPoint);
	view->SetHighColor(kRed);
	view->DrawString(date.c_str(), datePoint);

	oldSrc = source;
	oldDate = date;
	oldNumStr = counter;
}

void
DrawUpdate(BView* view, BPoint point, std::string service, bool clear)
{
	static std::string oldSrc;
	static std::string oldServ;
	static int32 numpoints = 0;
	static int32 tick = 0;

	std::string text = "Updating " + std::string((size_t)numpoints, '.');
	// The text above uses the count from before this step. Each count lasts ten calls and none
	// follows three, so a full round takes 40 calls.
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
	view->DrawString(oldSrc.c_str(), point);
	view->DrawString(oldServ.c_str(), servicePoint);

	view->SetHighColor(kLightPink);
	view->DrawString(text.c_str(), point);
	view->SetHighColor(kRed);
	view->DrawString(service.c_str(), servicePoint);

	oldSrc = text;
	oldServ = service;
}
