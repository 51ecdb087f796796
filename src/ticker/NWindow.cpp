/*
 * Sets up the ticker window, its offscreen bitmap and both views, and coordinates the window
 * thread with the animation thread. The window thread records new bounds or a scale change; the
 * animation thread picks them up in HandleResized and replaces bitmap and views together under the
 * window lock. Headlines and the window's frame pass through the TickerShare. On quitting, the
 * animation thread is stopped and waited for before the views are deleted.
 */
#include "ticker/NWindow.h"

#include <cstring>
#include <iostream>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Message.h"

#include "common/AppMessages.h"
#include "headlines/TickerItem.h"
#include "headlines/TickerShare.h"
#include "settings/NewsvaneSettings.h"
#include "ticker/HeadlineTip.h"
#include "ticker/NView.h"
#include "ticker/OffView.h"

namespace {

const rgb_color kClear = {0, 0, 0, 0};

std::ostream& operator<<(std::ostream& out, const BRect& rect)
{
	return out << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
}

}  // namespace

NWindow::NWindow(BRect frame, const char* title, NewsvaneSettings* settings, int32 workspaces,
	BLooper* target)
	: BWindow(frame, title, B_MODAL_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, (uint32)workspaces),
	  tickerView(nullptr), bitmap(nullptr), offView(nullptr), running(false), mouseInside(false),
	  framePeriod(kFramePeriod), animThread(-1), settings(settings),
	  fShare(std::make_shared<TickerShare>()), fTarget(target), fRgb(0), fNextTime(0),
	  fLastUpdating(false), fAnimationStarted(false), fNoticeVersion(0), fNoteStale(false),
	  fNoticeDrawn(false)
{
	// Made before the views, whose mouse hooks use it without a null check.
	headlineTip = std::make_unique<HeadlineTip>();
	Lock();
	BRect bounds = Bounds();
	// Both bounds start equal, so HandleResized does not rebuild until the size or the scale
	// changes.
	newBounds = bounds;
	bitmapBounds = bounds;
	_BuildViews(bounds, false);
	fShare->SetFrame(Frame());
	Unlock();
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
	// Share() hands out shared ownership, so the share may outlive the window; emptying it lets go
	// of the headlines now.
	fShare->SetHeadlines(HeadlineList());
	selectedItem.reset();
	if (bitmap != nullptr && bitmap->IsLocked()) {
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

BLooper* NWindow::Target() const
{
	return fTarget != nullptr ? fTarget : be_app;
}

void NWindow::_BuildViews(BRect bounds, bool rebuild)
{
	bitmap = new BBitmap(bounds, B_RGB16, true);
	offView = new OffView(bounds);
	offView->SetViewColor(kClear);
	if (bitmap->Lock()) {
		// All-zero pixels are black in B_RGB16. The bitmap has to start black, because frames
		// erase old text by drawing it again in black and do not clear the rest.
		if (bitmap->Bits() != nullptr)
			memset(bitmap->Bits(), 0, bitmap->BitsLength());
		bitmap->AddChild(offView);
		bitmap->Unlock();
	} else if (rebuild)
		std::cerr << "could not get lock on bitmap\n";
	else
		std::cout << "could not get lock on bitmap\n";
	if (rebuild)
		std::cout << "created off view\n";

	// The view keeps this bitmap pointer, so a new bitmap always needs a new view.
	tickerView = new NView(bounds, bitmap);
	tickerView->SetViewColor(kClear);
	AddChild(tickerView);
}

void NWindow::_DeleteViews()
{
	// The view leaves the window before the bitmap goes, so that no Draw can reach a deleted
	// bitmap. The caller holds the window lock.
	if (tickerView != nullptr)
		RemoveChild(tickerView);
	if (bitmap != nullptr && offView != nullptr) {
		if (bitmap->Lock()) {
			bitmap->RemoveChild(offView);
			bitmap->Unlock();
		} else
			std::cerr << "could not lock bitmap\n";
	}
	// The bitmap only detaches its views; each is deleted here, once.
	delete bitmap;
	bitmap = nullptr;
	std::cout << "Nwindow: bitmap deleted\n";
	delete offView;
	offView = nullptr;
	std::cout << "NWindow: offview deleted\n";
	delete tickerView;
	tickerView = nullptr;
	std::cout << "NWindow: NView deleted\n";
}

void NWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgStartAnimation:
			_StartAnimationThread();
			break;
		case kMsgSelect:
			_Select();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void NWindow::_StartAnimationThread()
{
	std::cout << "message start animate\n";
	// A second thread would share the animation state.
	if (animThread >= 0)
		return;
	// A spawned thread is suspended until resume_thread. If spawning fails, animThread is negative
	// and a later kMsgStartAnimation tries again.
	animThread = spawn_thread(&NWindow::Animate, "chart animation", B_NORMAL_PRIORITY, this);
	if (animThread >= 0)
		resume_thread(animThread);
}

void NWindow::_Select()
{
	BMessage message(kMsgSelect);
	if (selectedItem) {
		message.AddString("Link", selectedItem->Link);
		std::cout << "Selected: " << selectedItem->Message << " link: " << selectedItem->Link
				  << "\n";
		Target()->PostMessage(&message);
	} else
		std::cout << "no selected item\n";
}

bool NWindow::TakesClick(int32 clicks)
{
	std::shared_ptr<TickerItem> item = selectedItem;
	// In a double click on one headline, the press with clicks 1 stores it and selects; the one
	// with clicks 2 finds the same item and is refused. If another headline has risen under the
	// pointer by then, the second press selects that one. The weak pointer does not keep a
	// replaced headline alive.
	bool again = clicks > 1 && item && item == fLastClicked.lock();
	fLastClicked = item;
	return !again;
}

bool NWindow::QuitRequested()
{
	// Must come before the wait, since it tells the animation loop to end. This thread holds the
	// window lock meanwhile, which is why the animation thread takes that lock with a timeout.
	running = false;
	std::cout << "\nwaiting for animation thread to end\n";
	if (animThread >= 0) {
		status_t result;
		wait_for_thread(animThread, &result);
		// Marks the thread as gone, so that the destructor does not wait for it again.
		animThread = -1;
	}
	std::cout << "animation thread ended\n";

	// The application reads the frame from here once the window has gone.
	fShare->SetFrame(Frame());
	// Set after the frame, so that whoever finds the share closed can read the final frame.
	fShare->SetClosed();
	if (BLooper* target = Target())
		target->PostMessage(B_QUIT_REQUESTED);
	std::cout << "NWindow:posting quit\n";
	return BWindow::QuitRequested();
}

void NWindow::FrameResized(float, float)
{
	{
		// The inner block releases fBoundsLock before the share is called, so the two are not held
		// together.
		std::lock_guard<std::mutex> lock(fBoundsLock);
		newBounds = Bounds();
	}
	fShare->SetFrame(Frame());
}

void NWindow::ScreenChanged(BRect, color_space)
{
	fScaleChanged = true;
}

void NWindow::FrameMoved(BPoint)
{
	fShare->SetFrame(Frame());
}

BRect NWindow::_NewBounds()
{
	// A BRect is four floats; without the lock the animation thread could read a half-written one.
	std::lock_guard<std::mutex> lock(fBoundsLock);
	return newBounds;
}

std::shared_ptr<TickerItem> NWindow::GetNextItem(int32* index)
{
	return fShare->NextItem(index);
}

void NWindow::HandleResized()
{
	BRect bounds = _NewBounds();
	// A scale change leaves the bounds equal, so it needs its own flag to cause a rebuild.
	if (bitmapBounds == bounds && !fScaleChanged)
		return;

	// Never wait for the window without a bound: the window thread may hold
	// the lock while it waits for this thread to end (QuitRequested). The
	// rebuild is then tried again on the next frame.
	if (LockWithTimeout(kWindowLockTimeout) != B_OK)
		return;
	// Recorded only once the window is locked. If a resize from 400 to 500 wide meets a timeout,
	// bitmapBounds still says 400 and the next frame sees the difference again. A further resize
	// during the wait is likewise found on the next frame.
	bitmapBounds = bounds;
	fScaleChanged = false;
	std::cout << "new bound " << bounds << "\n";
	_DeleteViews();
	_BuildViews(bounds, true);
	std::cout << "new bound " << bounds << "\n";
	Unlock();
}
