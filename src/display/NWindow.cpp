/*
 * Scrolls headlines up the window, one pixel per frame, and reports the one under the mouse when
 * asked. The window thread handles messages, resizes and quitting, while the animation thread
 * repeats _Frame and _Pace until running turns false. A frame first takes over a changed size,
 * then draws the entries into the bitmap through offView and copies it to the window through
 * tickerView. Headlines come from fShare, which also receives the window's frame. The animation
 * thread has to end before the views are finally deleted, and a rebuild in between needs the
 * window lock.
 */
#include "NWindow.h"

#include <cstring>
#include <iostream>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Message.h"

#include "AppMessages.h"
#include "DrawingRoutines.h"
#include "NView.h"
#include "NewsvaneSettings.h"
#include "OffView.h"
#include "TickerItem.h"
#include "TickerShare.h"

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kClear = {0, 0, 0, 0};
const rgb_color kHover = {255, 120, 120, 255};

const int32 kFramePeriod = 70000;
// The frame's copy to the screen waits this long for the window lock; so does
// a rebuild after a resize, which otherwise tries again on the next frame.
const bigtime_t kWindowLockTimeout = 200000;
const bigtime_t kNoSleepBelow = 2000;
const bigtime_t kMaxLateness = 5000;

// Headlines enter this far below the bottom edge.
const int32 kEntryBelowBottom = 10;

std::ostream&
operator<<(std::ostream& out, const BRect& rect)
{
	return out << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
}

} // namespace

NWindow::NWindow(BRect frame, const char* title, NewsvaneSettings* settings, int32 workspaces,
	BLooper* target)
	: BWindow(frame, title, B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, (uint32)workspaces),
	  tickerView(NULL),
	  bitmap(NULL),
	  offView(NULL),
	  running(false),
	  mouseInside(false),
	  framePeriod(kFramePeriod),
	  animThread(-1),
	  settings(settings),
	  fShare(std::make_shared<TickerShare>()),
	  fTarget(target),
	  fRgb(0),
	  fNextTime(0),
	  fLastUpdating(false),
	  fAnimationStarted(false)
{
	Lock();
	BRect bounds = Bounds();
	newBounds = bounds;
	bitmapBounds = bounds;
	_BuildViews(bounds, false);
	fShare->SetFrame(Frame());
	Unlock();
	// Animate's loop tests this first, so it has to be set before the thread starts.
	running = true;
}

NWindow::~NWindow()
{
	// A window told to quit without being asked (Quit) still has its
	// animation thread; it must not outlive the window.
	if (animThread >= 0) {
		running = false;
		status_t result;
		wait_for_thread(animThread, &result);
		animThread = -1;
	}
	fShare->SetHeadlines(HeadlineList());
	selectedItem.reset();
	if (bitmap != NULL && bitmap->IsLocked()) {
		std::cout << "NWindow::~NWindow: unlocking bitmap ... ";
		bitmap->Unlock();
		std::cout << "ok\n";
	}
	if (!Lock())
		std::cerr << "NWindow::~NWindow: could not lock\n";
	_DeleteViews();
	Unlock();
	std::cout << "Nwindow destroyed\n";
}

BLooper*
NWindow::Target() const
{
	return fTarget != NULL ? fTarget : be_app;
}

void
NWindow::_BuildViews(BRect bounds, bool rebuild)
{
	// The last argument lets the bitmap hold views: what offView draws lands in its pixels, and
	// the screen sees it when _Frame copies the finished picture.
	bitmap = new BBitmap(bounds, B_RGB16, true);
	offView = new OffView(bounds);
	offView->SetViewColor(kClear);
	if (bitmap->Lock()) {
		if (bitmap->Bits() != NULL)
			memset(bitmap->Bits(), 0, bitmap->BitsLength());
		bitmap->AddChild(offView);
		bitmap->Unlock();
	} else if (rebuild)
		std::cerr << "could not get lock on bitmap\n";
	else
		std::cout << "could not get lock on bitmap\n";
	if (rebuild)
		std::cout << "created off view\n";

	// The view is given this bitmap, so both are replaced together on a resize.
	tickerView = new NView(bounds, bitmap);
	tickerView->SetViewColor(kClear);
	AddChild(tickerView);
}

void
NWindow::_DeleteViews()
{
	// Detached before the bitmap goes, so that the window no longer draws through a view that was
	// given it.
	if (tickerView != NULL)
		RemoveChild(tickerView);
	if (bitmap != NULL && offView != NULL) {
		if (bitmap->Lock()) {
			bitmap->RemoveChild(offView);
			bitmap->Unlock();
		} else
			std::cerr << "could not lock bitmap\n";
	}
	// The bitmap only detaches its views; each is deleted here, once.
	delete bitmap;
	bitmap = NULL;
	std::cout << "Nwindow: bitmap deleted\n";
	delete offView;
	offView = NULL;
	std::cout << "NWindow: offview deleted\n";
	delete tickerView;
	tickerView = NULL;
	std::cout << "NWindow: NView deleted\n";
}

void
NWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgStartAnimation: _StartAnimationThread(); break;
		case kMsgSelect: _Select(); break;
		default: BWindow::MessageReceived(message); break;
	}
}

void
NWindow::_StartAnimationThread()
{
	std::cout << "message start animate\n";
	// A second thread would share the animation state.
	if (animThread >= 0)
		return;
	// A spawned thread stays suspended until resume_thread. A failed spawn leaves a negative id,
	// so a later start message tries again.
	animThread = spawn_thread(&NWindow::Animate, "chart animation", B_NORMAL_PRIORITY, this);
	if (animThread >= 0)
		resume_thread(animThread);
}

void
NWindow::_Select()
{
	BMessage message(kMsgSelect);
	// _Frame changes selectedItem under the window lock, which this thread holds while it handles
	// a message, so the item stays the same throughout.
	if (selectedItem) {
		message.AddString("Link", selectedItem->Link);
		std::cout << "Selected: " << selectedItem->Message << " link: " << selectedItem->Link
				  << "\n";
		Target()->PostMessage(&message);
	} else
		std::cout << "no selected item\n";
}

bool
NWindow::QuitRequested()
{
	// Cleared before the wait, or the thread would go on drawing frames. This thread holds the
	// window lock meanwhile, so the last frame may give up its copy after the timeout.
	running = false;
	std::cout << "\nwaiting for animation thread to end\n";
	if (animThread >= 0) {
		status_t result;
		wait_for_thread(animThread, &result);
		animThread = -1;
	}
	std::cout << "animation thread ended\n";

	// The application reads the frame from here once the window has gone.
	fShare->SetFrame(Frame());
	fShare->SetClosed();
	if (BLooper* target = Target())
		target->PostMessage(B_QUIT_REQUESTED);
	std::cout << "NWindow:posting quit\n";
	return BWindow::QuitRequested();
}

void
NWindow::FrameResized(float, float)
{
	{
		// The size is just noted here and the animation thread rebuilds at the start of its next
		// frame. Several resizes between two frames thus cost one rebuild, with the latest size.
		std::lock_guard<std::mutex> lock(fBoundsLock);
		newBounds = Bounds();
	}
	fShare->SetFrame(Frame());
}

void
NWindow::FrameMoved(BPoint)
{
	fShare->SetFrame(Frame());
}

BRect
NWindow::_NewBounds()
{
	std::lock_guard<std::mutex> lock(fBoundsLock);
	return newBounds;
}

std::shared_ptr<TickerItem>
NWindow::GetNextItem(int32* index)
{
	return fShare->NextItem(index);
}

void
NWindow::HandleResized()
{
	BRect bounds = _NewBounds();
	if (bitmapBounds == bounds)
		return;

	// Never wait for the window without a bound: the window thread may hold
	// the lock while it waits for this thread to end (QuitRequested). The
	// rebuild is then tried again on the next frame.
	if (LockWithTimeout(kWindowLockTimeout) != B_OK)
		return;
	// Set once the lock is held: set any earlier, an attempt that timed out would look done and
	// not be repeated.
	bitmapBounds = bounds;
	std::cout << "new bound " << bounds << "\n";
	_DeleteViews();
	_BuildViews(bounds, true);
	std::cout << "new bound " << bounds << "\n";
	Unlock();
}

void
NWindow::StepFrame()
{
	// Runs a frame on the caller's thread without pacing. It must not be mixed with a running
	// animation thread, since both would change fEntries without a lock.
	if (!fAnimationStarted)
		_StartAnimation();
	_Frame();
}

int32
NWindow::Animate(void* data)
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

void
NWindow::_StartAnimation()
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

void
NWindow::_Frame()
{
	HandleResized();

	Geometry geometry = _Geometry();
	if (fEntries.empty()) {
		int32 index = 0;
		std::shared_ptr<TickerItem> item = GetNextItem(&index);
		if (item) {
			std::cout << "starting wheel " << fEntries.size() << "\n";
			fEntries.push_back(Entry{std::move(item), geometry.entryLine, index, false, 0, 0});
			std::cout << "# items: " << fEntries.size() << "\n";
		}
	}
	// Counted from the previous due time, not from now, so that the time spent drawing does not
	// lengthen the period.
	fNextTime += framePeriod;

	std::shared_ptr<TickerItem> hovered;
	if (!bitmap->Lock())
		std::cout << "could not get lock\n";
	else {
		_DrawEntries(geometry, &hovered);
		_DrawUpdateIndicator(geometry);
		// Waits until the drawing has reached the bitmap, so that the copy below shows a whole
		// frame.
		offView->Sync();
		bitmap->Unlock();
	}

	if (LockWithTimeout(kWindowLockTimeout) == B_OK) {
		tickerView->DrawBitmap(bitmap);
		// Changed along with the picture, so a selection matches the highlight on screen. With no
		// headline under the mouse it becomes empty.
		selectedItem = hovered;
		Unlock();
	}
}

NWindow::Geometry
NWindow::_Geometry()
{
	Geometry geometry;
	geometry.lines = settings->NumItems;
	geometry.standardSize = (float)settings->StdFontSize;
	geometry.sizeDiff = (float)settings->BigFontSize - geometry.standardSize;
	// _DrawEntries divides by lines, so zero must not get through.
	if (geometry.lines < 1) {
		std::cerr << "Animate: # vis items == 0: setting to 4\n";
		geometry.lines = 4;
	}

	BRect bounds = Bounds();
	geometry.top = (int32)bounds.top;
	geometry.entryLine = (int32)bounds.bottom + kEntryBelowBottom;
	// A top of 0 and a bottom of 290 give entryLine 300 and span 300, so 4 lines make a spacing of
	// 75.
	geometry.span = geometry.entryLine - geometry.top;
	geometry.sourcePoint = BPoint(10, bounds.top + 20);
	geometry.datePoint = BPoint(15, bounds.top + 40);
	geometry.counterPoint = BPoint(bounds.right - 50, bounds.top + 20);
	geometry.updatePoint = BPoint(bounds.right - 100, bounds.bottom - 30);
	geometry.total = fShare->CountHeadlines();
	return geometry;
}

void
NWindow::_DrawEntries(const Geometry& geometry, std::shared_ptr<TickerItem>* hovered)
{
	const int32 spacing = geometry.span / geometry.lines;
	// The count is read anew on every pass: an entry appended below is drawn
	// in this frame, and after a removal the next entry has moved into place.
	for (size_t i = 0; i < fEntries.size();) {
		Entry& entry = fEntries[i];
		const char* message = entry.item->Message.c_str();
		// Erases the text with the position and size it was last drawn with. This has to come
		// before y changes, or traces would stay behind.
		if (entry.drawn) {
			offView->SetHighColor(kBlack);
			offView->SetFontSize(entry.drawnSize);
			offView->DrawString(message, BPoint(entry.drawnX, entry.y));
		}
		entry.y--;

		long double factor = CalcFactor(entry.y - geometry.top, geometry.span, geometry.lines);
		// The magnified band is as high as the spacing, so while the geometry stays the same at
		// most one entry supplies the info texts.
		if (factor > 0) {
			DrawInfo(offView, entry.item->Source, geometry.sourcePoint, entry.item->Date,
				geometry.datePoint, geometry.counterPoint, entry.index, geometry.total);
		}
		// Towards the middle a headline moves left, grows and brightens: factor 0 gives x 40 and
		// grey 80, factor 1 gives x 10 and grey 255, the most a colour byte holds.
		float x = (float)(40 - (int32)(30 * factor));
		float size = geometry.standardSize + (float)(factor * geometry.sizeDiff);
		fRgb = (int32)(175 * factor) + 80;

		// Its old text is already erased, so leaving out the drawing makes it vanish. i stays, as
		// the next entry now has this index.
		if (entry.y <= geometry.top) {
			fEntries.erase(fEntries.begin() + (ptrdiff_t)i);
			continue;
		}
		// With entryLine 300 and spacing 75, the next headline enters when the last one has risen
		// to 225. If none is to be had, the test holds again on the next frame.
		if (i + 1 == fEntries.size() && entry.y <= geometry.entryLine - spacing) {
			int32 index = 0;
			std::shared_ptr<TickerItem> next = GetNextItem(&index);
			if (next)
				fEntries.push_back(Entry{std::move(next), geometry.entryLine, index, false, 0, 0});
			else
				std::cerr << "Animate::Could not add item\n";
		}

		// The append above may have moved the entries.
		Entry& shown = fEntries[i];
		BPoint mouse = mousePoint;
		// y is the baseline, so a headline of size 20 at 150 reacts between 130 and 150, at any x.
		// Where two overlap, the later entry is the one selected.
		if (mouseInside && mouse.y < shown.y && shown.y - size < mouse.y) {
			offView->SetHighColor(kHover);
			*hovered = shown.item;
		} else {
			uint8 grey = (uint8)(fRgb & 0xFF);
			offView->SetHighColor(make_color(grey, grey, grey, 255));
		}
		offView->SetFontSize(size);
		offView->DrawString(shown.item->Message.c_str(), BPoint(x, shown.y));
		shown.drawn = true;
		shown.drawnX = x;
		shown.drawnSize = size;
		i++;
	}
}

void
NWindow::_DrawUpdateIndicator(const Geometry& geometry)
{
	bool updating = settings->updating;
	if (updating) {
		std::string service = settings->updateService;
		DrawUpdate(offView, geometry.updatePoint, service, false);
	}
	// When the update has ended, this paints out the text that DrawUpdate still remembers.
	if (updating != fLastUpdating)
		DrawUpdate(offView, geometry.updatePoint, "", true);
	fLastUpdating = updating;
}

void
NWindow::_Pace()
{
	bigtime_t now = system_time();
	// A frame up to 5 ms late keeps its due time, so the next ones make up for it. After a longer
	// delay the count restarts from now, which avoids a burst of hurried frames.
	bigtime_t remaining = fNextTime - now;
	if (remaining > kNoSleepBelow)
		snooze(remaining);
	else if (remaining < -kMaxLateness)
		fNextTime = now;
}

void
NWindow::_EndAnimation()
{
	// Lets go of the headlines the entries share, once the loop no longer draws them.
	fEntries.clear();
}
