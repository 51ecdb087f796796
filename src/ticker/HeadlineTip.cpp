#include "ticker/HeadlineTip.h"

#include <string>

#include "headlines/TickerItem.h"

namespace {

// The headline's source and date, on the tooltip's line below it. The date
// is isolated left to right (U+2066 ... U+2069): after an Arabic source the
// bidirectional algorithm would take its numbers for Arabic ones and show
// 2001-03-11 as 11-03-2001.
std::string detail_of(const TickerItem& item)
{
	std::string date = item.Date.empty() ? "" : "\xe2\x81\xa6" + item.Date + "\xe2\x81\xa9";
	if (item.Source.empty() || date.empty())
		return item.Source + date;
	return item.Source + " \xc2\xb7 " + date;
}

}  // namespace

HeadlineTip::HeadlineTip() : fInside(false), fPressed(false), fLastMove(0), fMovedSinceShown(false)
{
}

HeadlineTip::~HeadlineTip() = default;

void HeadlineTip::PointerMoved(BPoint screenWhere, bigtime_t when)
{
	std::lock_guard<std::mutex> guard(fLock);
	fInside = true;
	fPressed = false;
	fPointer = screenWhere;
	fLastMove = when;
	if (fShown)
		fMovedSinceShown = true;
}

void HeadlineTip::PointerLeft()
{
	std::lock_guard<std::mutex> guard(fLock);
	fInside = false;
	_Hide();
}

void HeadlineTip::ButtonPressed()
{
	std::lock_guard<std::mutex> guard(fLock);
	fPressed = true;
	_Hide();
}

void HeadlineTip::FrameShown(const std::shared_ptr<TickerItem>& hovered, bigtime_t now)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (!fInside || fPressed) {
		_Hide();
		return;
	}
	if (hovered) {
		if (hovered != fShown && (fShown || now - fLastMove >= kRestTime))
			_Show(hovered);
		return;
	}
	// A resting pointer keeps the headline through the gap before the next.
	if (fMovedSinceShown)
		_Hide();
}

std::shared_ptr<TickerItem> HeadlineTip::Shown() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fShown;
}

void HeadlineTip::_Show(const std::shared_ptr<TickerItem>& item)
{
	fShown = item;
	fMovedSinceShown = false;
	fToolTip.ShowAt(fPointer, item->Message.c_str(), detail_of(*item).c_str());
}

void HeadlineTip::_Hide()
{
	if (!fShown)
		return;
	fShown.reset();
	fMovedSinceShown = false;
	fToolTip.Hide();
}
