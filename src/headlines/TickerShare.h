#pragma once

#include <memory>
#include <mutex>

#include "Rect.h"

#include "headlines/HeadlineList.h"

class TickerItem;

// What the ticker window and the application share: the headline list with
// the position of the next headline to enter, and the window's last frame. It
// lives in an object of its own, held by both sides, so that the application
// may hand over headlines or read the frame while the window is going away
// without touching a deleted window.
//
// Every operation takes the object's lock, so the animation thread never sees
// a list half-changed.
class TickerShare {
public:
	TickerShare();

	// Replaces the whole list in one step (application thread). The position
	// of the next headline is kept; it wraps to the start when it lies beyond
	// the new list.
	void SetHeadlines(HeadlineList headlines);
	int32 CountHeadlines() const;

	// The next headline, wrapping around after the last one, and its 1-based
	// position through index; nullptr when the list is empty.
	std::shared_ptr<TickerItem> NextItem(int32* index);

	// The window's frame as it last left it, and whether it has closed.
	void SetFrame(BRect frame);
	BRect Frame() const;
	void SetClosed();
	bool IsClosed() const;

private:
	mutable std::mutex fLock;
	HeadlineList fHeadlines;
	int32 fNextIndex;
	BRect fFrame;
	bool fClosed;
};
