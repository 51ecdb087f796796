#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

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

	// What the window says besides its headlines (ticker/TickerNotice.h):
	// the lines that tell why it has none, and the note it shows between
	// cycles. Replaced whole by the application when it changes; the
	// animation thread compares the version each frame and copies only a
	// new one.
	void SetNotice(std::vector<std::string> lines, std::string note);
	uint64 NoticeVersion() const;
	uint64 GetNotice(std::vector<std::string>* lines, std::string* note) const;

private:
	mutable std::mutex fLock;
	HeadlineList fHeadlines;
	int32 fNextIndex;
	BRect fFrame;
	bool fClosed;
	std::vector<std::string> fNoticeLines;
	std::string fNote;
	std::atomic<uint64> fNoticeVersion;
};
