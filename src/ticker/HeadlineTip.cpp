#include "ticker/HeadlineTip.h"

#include <string>

#include "headlines/TickerItem.h"

namespace {

// The headline's source and date, on the tooltip's line below it.
std::string detail_of(const TickerItem& item)
{
	if (item.Source.empty() || item.Date.empty())
		return item.Source + item.Date;
	return item.Source + " \xc2\xb7 " + item.Date;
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
