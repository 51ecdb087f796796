#pragma once

#include <memory>
#include <mutex>

#include "OS.h"
#include "Point.h"
#include "ToolTip.h"

class TickerItem;

// The whole of a headline, in a tooltip: the ticker cuts a headline wider
// than its window at the window's edge, so the headline under a resting
// pointer is shown whole, with its source and date, next to the pointer.
//
// Once the pointer has rested on a headline for kRestTime the tooltip shows
// it. The headlines go on rising under a resting pointer: the tooltip then
// shows each one that comes under it, and keeps the last one through the
// gaps between them. A move onto another headline shows that one at once; a
// move off the headlines, the pointer leaving the window or a press of a
// button takes the tooltip away, and it comes again only after the next
// rest.
//
// The window thread reports the pointer (PointerMoved, PointerLeft,
// ButtonPressed); the animation thread tells which headline each frame it
// showed had under the pointer (FrameShown). Each holds the lock for a
// moment: the tooltip's own thread lays it out and draws it.
class HeadlineTip {
public:
	static constexpr bigtime_t kRestTime = 500000;

	HeadlineTip();
	~HeadlineTip();

	// Where the pointer is now, in screen coordinates, inside the ticker.
	void PointerMoved(BPoint screenWhere, bigtime_t when);
	void PointerLeft();
	void ButtonPressed();
	// The headline under the pointer in the frame just shown, or nullptr.
	void FrameShown(const std::shared_ptr<TickerItem>& hovered, bigtime_t now);

	// The headline the tooltip shows; nullptr while it shows none.
	std::shared_ptr<TickerItem> Shown() const;
	// For tests: the tooltip itself.
	BToolTip* ToolTip() { return &fToolTip; }

private:
	void _Show(const std::shared_ptr<TickerItem>& item);
	void _Hide();

	mutable std::mutex fLock;
	BToolTip fToolTip;
	bool fInside;
	bool fPressed;
	BPoint fPointer;
	bigtime_t fLastMove;
	// The pointer moved after the tooltip last changed its headline.
	bool fMovedSinceShown;
	std::shared_ptr<TickerItem> fShown;
};
