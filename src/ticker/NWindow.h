#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "OS.h"
#include "Point.h"
#include "Rect.h"
#include "Window.h"

#include "headlines/HeadlineList.h"

// A point that one thread writes and another reads without a lock, kept in
// one 64-bit atomic so that no platform needs a lock-based atomic for it.
class AtomicPoint {
public:
	AtomicPoint() : fBits(0) {}
	AtomicPoint& operator=(BPoint point)
	{
		uint32 x, y;
		memcpy(&x, &point.x, sizeof(x));
		memcpy(&y, &point.y, sizeof(y));
		fBits.store((uint64)x << 32 | y, std::memory_order_relaxed);
		return *this;
	}
	operator BPoint() const
	{
		uint64 bits = fBits.load(std::memory_order_relaxed);
		uint32 x = (uint32)(bits >> 32), y = (uint32)bits;
		BPoint point;
		memcpy(&point.x, &x, sizeof(x));
		memcpy(&point.y, &y, sizeof(y));
		return point;
	}

private:
	std::atomic<uint64> fBits;
};

class BBitmap;
class BLooper;
class BMessage;
class HeadlineTip;
class NView;
class NewsvaneSettings;
class OffView;
class TickerItem;
class TickerShare;

// The ticker window. Headlines rise through it one pixel per frame like labels
// on a turning wheel: each enters just below the bottom edge, grows, moves left
// and brightens while it crosses the band around the middle (where its source,
// date and position are shown at the top), and vanishes at the top edge.
//
// The animation thread "chart animation" (Animate) draws every frame into a
// 16-bit offscreen bitmap, erasing each text by drawing it again in black
// instead of clearing, and copies the bitmap into the window under the window
// lock taken with a 0.2 s timeout. The window thread only handles messages,
// the view's pointer reports, resizing and quitting. The application fills
// the headline list through the TickerShare, in one step.
//
// Start reading at Animate and _Frame.
class NWindow : public BWindow {
public:
	// target gets 'NVse' with "Link", the menu's 'NVvo' and the quit request;
	// nullptr means the application object.
	NWindow(BRect frame, const char* title, NewsvaneSettings* settings, int32 workspaces,
		BLooper* target = nullptr);
	~NWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void FrameResized(float width, float height) override;
	void ScreenChanged(BRect screenFrame, color_space depth) override;
	void FrameMoved(BPoint position) override;

	// The next headline to enter, wrapping around; its 1-based position in the
	// list through index. nullptr when the list is empty.
	std::shared_ptr<TickerItem> GetNextItem(int32* index = nullptr);
	// Rebuilds bitmap and views when the window's size changed; animation
	// thread only.
	void HandleResized();
	static int32 Animate(void* window);

	// The headline list and the last frame, shared with the application.
	std::shared_ptr<TickerShare> Share() const { return fShare; }
	BLooper* Target() const;

	// Runs one frame of the animation on the calling thread, without pacing:
	// exactly what the animation thread does each 70 ms. For tests, which must
	// not start the animation thread ('NVsa') on the same window.
	void StepFrame();
	// The headlines on their way up; for tests, on the thread that steps the
	// frames.
	int32 CountEntries() const { return (int32)fEntries.size(); }

	// Whether a primary press with this click count (the "clicks" of the
	// mouse-down) selects: the later presses of a double click on the
	// headline the first one selected do not, or its link would be opened
	// twice. Window thread, with the window locked.
	bool TakesClick(int32 clicks);

	// Owned; replaced together after every change of size.
	NView* tickerView;
	BBitmap* bitmap;
	OffView* offView;

	std::atomic<bool> running;
	// Written by the view in the window thread, read by the animation thread.
	std::atomic<bool> mouseInside;
	AtomicPoint mousePoint;
	int32 framePeriod;
	thread_id animThread;
	// The headline under the pointer in the last frame shown; written by the
	// animation thread and read by the window thread, both under the window
	// lock.
	std::shared_ptr<TickerItem> selectedItem;
	// Not owned.
	NewsvaneSettings* settings;
	// The whole of the headline under a resting pointer; owned. Told of the
	// pointer by the view and of each frame shown by the animation thread.
	std::unique_ptr<HeadlineTip> headlineTip;

private:
	// One headline on its way up: the item it shows (kept alive by the entry),
	// its baseline, its position in the list when it entered, and where and how
	// large it was last drawn, so that erasing hits exactly those pixels even
	// when the settings changed in between.
	//
	// A headline that reads right to left starts at its right end: one that
	// does not fit between the indents is placed mirrored, its start the
	// indent away from the right edge, so that what is cut is its end.
	struct Entry {
		std::shared_ptr<TickerItem> item;
		int32 y;
		int32 index;
		bool rightToLeft;
		bool drawn;
		float drawnX;
		float drawnSize;
	};

	// A text of the notice as placed and drawn, so that it can be erased.
	struct NoticeText {
		std::string text;
		BPoint where;
		bool date;
	};

	// What a frame computes from the window's bounds and the settings.
	struct Geometry {
		int32 lines;
		float standardSize;
		float sizeDiff;
		int32 top;
		int32 entryLine;
		int32 span;
		BPoint sourcePoint;
		BPoint datePoint;
		BPoint counterPoint;
		BPoint updatePoint;
		int32 total;
		// Where the window's pixels end on the right.
		float right;
	};

	// A frame is due every kFramePeriod microseconds. The animation thread
	// waits at most kWindowLockTimeout for the window lock, both to show a
	// frame and to rebuild after a resize: the window thread may hold it while
	// it waits for this thread to end.
	static constexpr int32 kFramePeriod = 70000;
	static constexpr bigtime_t kWindowLockTimeout = 200000;

	void _BuildViews(BRect bounds, bool rebuild);
	void _DeleteViews();
	void _StartAnimation();
	void _Frame();
	Geometry _Geometry();
	void _DrawEntries(const Geometry& geometry, bool mayEnter,
		std::shared_ptr<TickerItem>* hovered);
	bool _MoveEntry(Entry& entry, const Geometry& geometry);
	void _DrawEntry(Entry& entry, const Geometry& geometry, std::shared_ptr<TickerItem>* hovered);
	void _DrawUpdateIndicator(const Geometry& geometry);
	Entry _NewEntry(std::shared_ptr<TickerItem> item, int32 y, int32 index);
	void _DrawNotice(const Geometry& geometry);
	void _PlaceNotice(const Geometry& geometry);
	void _DrawNote(const Geometry& geometry);
	void _DrawTexts(const std::vector<NoticeText>& texts, const rgb_color* color = nullptr);
	void _Pace();
	void _EndAnimation();
	void _Select();
	void _StartAnimationThread();
	BRect _NewBounds();

	std::shared_ptr<TickerShare> fShare;
	BLooper* fTarget;

	// Guards newBounds, which FrameResized writes in the window thread.
	std::mutex fBoundsLock;
	BRect newBounds;
	// Animation thread only.
	BRect bitmapBounds;
	// Set in the window thread when the display's scale changed: the
	// animation thread makes the bitmap again, at the new scale.
	std::atomic<bool> fScaleChanged{false};
	std::vector<Entry> fEntries;
	int32 fRgb;
	bigtime_t fNextTime;
	bool fLastUpdating;
	bool fAnimationStarted;
	// The notice as the share last gave it, and as it is placed and drawn
	// (animation thread only). The note is hidden from a cycle's start until
	// the application tells what the cycle found.
	uint64 fNoticeVersion;
	std::vector<std::string> fNoticeLines;
	std::string fNote;
	bool fNoteStale;
	BRect fNoticeBounds;
	std::vector<NoticeText> fNoticeTexts;
	bool fNoticeDrawn;
	std::vector<NoticeText> fNoteTexts;
	// The headline the last selecting press was on (window thread).
	std::weak_ptr<TickerItem> fLastClicked;
};
