// The animation thread of the ticker window: one frame every 70 ms, each
// headline erased by drawing it again in black, moved one pixel up and drawn
// anew, the info texts and the update indicator, then the bitmap copied into
// the window.

#include "ticker/NWindow.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Bitmap.h"
#include "Font.h"
#include "GraphicsDefs.h"

#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"
#include "settings/NewsvaneSettings.h"
#include "ticker/DrawingRoutines.h"
#include "ticker/HeadlineTip.h"
#include "ticker/NView.h"
#include "ticker/OffView.h"

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kHover = {255, 120, 120, 255};

const bigtime_t kNoSleepBelow = 2000;
const bigtime_t kMaxLateness = 5000;

// Headlines enter this far below the bottom edge.
const int32 kEntryBelowBottom = 10;

}  // namespace

void NWindow::StepFrame()
{
	if (!fAnimationStarted)
		_StartAnimation();
	_Frame();
}

int32 NWindow::Animate(void* data)
{
	NWindow* window = static_cast<NWindow*>(data);
	window->_StartAnimation();
	while (window->running) {
		window->_Frame();
		window->_Pace();
	}
	window->_EndAnimation();
	return 1;
}

void NWindow::_StartAnimation()
{
	fAnimationStarted = true;
	fNextTime = system_time();
	framePeriod = kFramePeriod;
	if (bitmap->Lock()) {
		offView->SetLowColor(kBlack);
		offView->SetPenSize(2.0);
		offView->SetViewColor(kBlack);
		bitmap->Unlock();
	} else
		std::cout << "could not get lock\n";
	fLastUpdating = false;
}

void NWindow::_Frame()
{
	HandleResized();

	Geometry geometry = _Geometry();
	// The headline that starts an empty wheel is this frame's one entry.
	bool entered = false;
	if (fEntries.empty()) {
		int32 index = 0;
		std::shared_ptr<TickerItem> item = GetNextItem(&index);
		if (item) {
			std::cout << "starting wheel " << fEntries.size() << "\n";
			fEntries.push_back(_NewEntry(std::move(item), geometry.entryLine, index));
			entered = true;
			std::cout << "# items: " << fEntries.size() << "\n";
		}
	}
	fNextTime += framePeriod;

	std::shared_ptr<TickerItem> hovered;
	if (!bitmap->Lock())
		std::cout << "could not get lock\n";
	else {
		_DrawEntries(geometry, !entered, &hovered);
		_DrawUpdateIndicator(geometry);
		_DrawNotice(geometry);
		offView->Sync();
		bitmap->Unlock();
	}

	if (LockWithTimeout(kWindowLockTimeout) == B_OK) {
		tickerView->DrawBitmap(bitmap);
		selectedItem = hovered;
		headlineTip->FrameShown(hovered, system_time());
		Unlock();
	}
}

NWindow::Geometry NWindow::_Geometry()
{
	Geometry geometry;
	geometry.lines = settings->NumItems;
	geometry.standardSize = (float)settings->StdFontSize;
	geometry.sizeDiff = (float)settings->BigFontSize - geometry.standardSize;
	if (geometry.lines < 1) {
		std::cerr << "Animate: # vis items == 0: setting to 4\n";
		geometry.lines = 4;
	}

	BRect bounds = Bounds();
	geometry.top = (int32)bounds.top;
	geometry.entryLine = (int32)bounds.bottom + kEntryBelowBottom;
	geometry.span = geometry.entryLine - geometry.top;
	geometry.sourcePoint = BPoint(10, bounds.top + 20);
	geometry.datePoint = BPoint(15, bounds.top + 40);
	geometry.counterPoint = BPoint(bounds.right - 50, bounds.top + 20);
	geometry.updatePoint = BPoint(bounds.right - 100, bounds.bottom - 30);
	geometry.total = fShare->CountHeadlines();
	geometry.right = bounds.right + 1;
	return geometry;
}

NWindow::Entry NWindow::_NewEntry(std::shared_ptr<TickerItem> item, int32 y, int32 index)
{
	// Asked once, on this thread, whose shaping of the text the drawing
	// then finds made.
	bool rightToLeft = BFont().IsRightToLeft(item->Message.c_str());
	return Entry{std::move(item), y, index, rightToLeft, false, 0, 0};
}

void NWindow::_DrawEntries(const Geometry& geometry, bool mayEnter,
	std::shared_ptr<TickerItem>* hovered)
{
	const int32 spacing = geometry.span / geometry.lines;
	// The count is read anew on every pass: an entry appended below is drawn
	// in this frame, and after a removal the next entry has moved into place.
	//
	// At most one headline enters per frame. Where the span leaves a pixel or
	// less per line (a tiny window, many lines), the entry that has just
	// entered would at once qualify for the next one, and the frame would
	// never end; so entries keep at least a pixel between them and there are
	// never more of them than the span has room for, plus the one leaving.
	for (size_t i = 0; i < fEntries.size();) {
		if (!_MoveEntry(fEntries[i], geometry)) {
			fEntries.erase(fEntries.begin() + (ptrdiff_t)i);
			continue;
		}
		if (mayEnter && i + 1 == fEntries.size() && fEntries[i].y <= geometry.entryLine - spacing) {
			int32 index = 0;
			std::shared_ptr<TickerItem> next = GetNextItem(&index);
			if (next) {
				fEntries.push_back(_NewEntry(std::move(next), geometry.entryLine, index));
				mayEnter = false;
			} else
				std::cerr << "Animate::Could not add item\n";
		}
		_DrawEntry(fEntries[i], geometry, hovered);
		i++;
	}
}

// Erases the entry where it was last drawn and moves it one pixel up, showing
// its info while it is inside the band; false when it has reached the top and
// is to be removed.
bool NWindow::_MoveEntry(Entry& entry, const Geometry& geometry)
{
	if (entry.drawn) {
		offView->SetHighColor(kBlack);
		offView->SetFontSize(entry.drawnSize);
		offView->DrawString(entry.item->Message.c_str(), BPoint(entry.drawnX, entry.y));
	}
	entry.y--;

	long double factor = CalcFactor(entry.y - geometry.top, geometry.span, geometry.lines);
	if (factor > 0) {
		DrawInfo(offView, entry.item->Source, geometry.sourcePoint, entry.item->Date,
			geometry.datePoint, geometry.counterPoint, entry.index, geometry.total);
	}
	fRgb = (int32)(175 * factor) + 80;
	return entry.y > geometry.top;
}

// Draws the entry at its new place: larger, brighter and further left the
// closer it is to the middle of the band, or highlighted under the pointer.
void NWindow::_DrawEntry(Entry& entry, const Geometry& geometry,
	std::shared_ptr<TickerItem>* hovered)
{
	long double factor = CalcFactor(entry.y - geometry.top, geometry.span, geometry.lines);
	float indent = (float)(40 - (int32)(30 * factor));
	float size = geometry.standardSize + (float)(factor * geometry.sizeDiff);
	offView->SetFontSize(size);
	// A right-to-left headline that fits between the indents stands where a
	// left-to-right one would; one wider ends the indent away from the right
	// edge, where it starts. The two meet where it just fits, so a headline
	// that grows through the band never jumps.
	float x = indent;
	if (entry.rightToLeft) {
		float width = offView->StringWidth(entry.item->Message.c_str());
		x = std::min(indent, std::floor(geometry.right - indent - width));
	}

	BPoint mouse = mousePoint;
	if (mouseInside && mouse.y < entry.y && entry.y - size < mouse.y) {
		offView->SetHighColor(kHover);
		*hovered = entry.item;
	} else {
		uint8 grey = (uint8)(fRgb & 0xFF);
		offView->SetHighColor(make_color(grey, grey, grey, 255));
	}
	offView->DrawString(entry.item->Message.c_str(), BPoint(x, entry.y));
	entry.drawn = true;
	entry.drawnX = x;
	entry.drawnSize = size;
}

void NWindow::_DrawUpdateIndicator(const Geometry& geometry)
{
	bool updating = settings->updating;
	// What the last cycle found is old news once the next one starts.
	if (updating && !fLastUpdating)
		fNoteStale = true;
	if (updating) {
		std::string service = settings->updateService;
		DrawUpdate(offView, geometry.updatePoint, service, false);
	}
	if (updating != fLastUpdating)
		DrawUpdate(offView, geometry.updatePoint, "", true);
	fLastUpdating = updating;
}

void NWindow::_Pace()
{
	bigtime_t now = system_time();
	bigtime_t remaining = fNextTime - now;
	if (remaining > kNoSleepBelow)
		snooze(remaining);
	else if (remaining < -kMaxLateness)
		fNextTime = now;
}

void NWindow::_EndAnimation()
{
	fEntries.clear();
}
