#include "Looper.h"

#include <deque>
#include <memory>
#include <mutex>

#include "AppDefs.h"
#include "LooperState.h"
#include "Message.h"

// A looper is a queue and a recursive lock (its State) plus a thread that
// takes one message at a time from the queue and hands it, with the looper
// locked, to DispatchMessage.
//
// Quitting: from the loop's own thread Quit only marks the loop as ending; the
// loop sees it once the current message is done and, still holding the lock,
// deletes the looper. From another thread, which holds the lock, Quit marks the
// loop as ending, gives the lock up and waits for the loop's thread to end.
// Either way the looper is deleted by its own thread with the lock held, so a
// thread that waits for the lock meanwhile is woken by the deletion and fails.

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name), fState(std::make_shared<State>()), fPreferred(nullptr),
	  fCurrentMessage(nullptr), fPriority(priority), fThread(-1), fDeleteOnQuit(true)
{
	fState->capacity =
		portCapacity > 0 ? size_t(portCapacity) : size_t(B_LOOPER_PORT_DEFAULT_CAPACITY);
	fHandlers.push_back(this);
	_SetLooper(this);

	BPrivate::RegisterLooper(this, fState);
}

BLooper::~BLooper()
{
	BPrivate::ForgetLooper(this);

	std::deque<State::Envelope> left;
	{
		std::lock_guard<std::mutex> guard(fState->mutex);
		fState->gone = true;
		fState->owner = -1;
		fState->count = 0;
		left.swap(fState->queue);
	}
	fState->lockChanged.notify_all();
	fState->queueChanged.notify_all();

	for (const State::Envelope& envelope : left)
		delete envelope.message;
	delete fCurrentMessage;
	for (BHandler* handler : fHandlers)
		handler->_SetLooper(nullptr);
}

// #pragma mark - handling

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	if (handler != nullptr)
		handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

// #pragma mark - handlers

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	fHandlers.push_back(handler);
	handler->_SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return false;
	for (auto it = fHandlers.begin(); it != fHandlers.end(); ++it) {
		if (*it == handler) {
			fHandlers.erase(it);
			handler->_SetLooper(nullptr);
			if (fPreferred == handler)
				fPreferred = nullptr;
			return true;
		}
	}
	return false;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fHandlers.size())
		return nullptr;
	return fHandlers[index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	for (size_t i = 0; i < fHandlers.size(); i++) {
		if (fHandlers[i] == handler)
			return int32(i);
	}
	return -1;
}

BHandler* BLooper::PreferredHandler() const
{
	return fPreferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler != nullptr && IndexOf(handler) >= 0 ? handler : nullptr;
}

BHandler* BLooper::_ResolveTarget(BHandler* target) const
{
	// A handler may have left the looper while its message waited.
	if (target != nullptr && IndexOf(target) >= 0)
		return target;
	if (target == nullptr && fPreferred != nullptr)
		return fPreferred;
	return const_cast<BLooper*>(this);
}

// #pragma mark - the loop

thread_id BLooper::Run()
{
	if (fThread >= 0)
		return B_ALREADY_RUNNING;
	const char* name = Name();
	thread_id thread =
		spawn_thread(&_ThreadEntry, name[0] != '\0' ? name : "looper", fPriority, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	resume_thread(thread);
	return thread;
}

int32 BLooper::_ThreadEntry(void* data)
{
	BLooper* looper = static_cast<BLooper*>(data);
	looper->Loop();
	if (looper->fDeleteOnQuit)
		delete looper;
	else
		looper->UnlockFully();
	return 0;
}

void BLooper::Loop()
{
	for (;;) {
		bigtime_t deadline = IdleDeadline();
		if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline) {
			// Idle work (the pulse) comes on time even while messages keep
			// arriving.
			Lock();
			if (QuitPending())
				return;
			IdleTimeout();
			if (QuitPending())
				return;
			Unlock();
			continue;
		}

		BHandler* target = nullptr;
		BMessage* message = _NextMessage(deadline, &target);
		Lock();
		if (QuitPending()) {
			delete message;
			return;
		}
		if (message != nullptr)
			_HandleMessage(message, target);
		if (QuitPending())
			return;
		Unlock();
	}
}

void BLooper::_HandleMessage(BMessage* message, BHandler* target)
{
	fCurrentMessage = message;
	DispatchMessage(message, _ResolveTarget(target));
	delete fCurrentMessage;
	fCurrentMessage = nullptr;
}

bigtime_t BLooper::IdleDeadline()
{
	return B_INFINITE_TIMEOUT;
}

void BLooper::IdleTimeout() {}

void BLooper::SetDeleteOnQuit(bool deleteOnQuit)
{
	fDeleteOnQuit = deleteOnQuit;
}

void BLooper::SetLoopThread(thread_id thread)
{
	fThread = thread;
}

void BLooper::Quit()
{
	thread_id loopThread = fThread;
	if (loopThread < 0) {
		// Never ran: nothing else can be inside the looper.
		if (fDeleteOnQuit)
			delete this;
		else
			EndLoop();
		return;
	}
	if (loopThread == find_thread(nullptr)) {
		EndLoop();
		return;
	}

	if (!IsLocked() && !Lock())
		return;
	EndLoop();
	// From here on the looper may be deleted at any moment by its thread.
	UnlockFully();
	wait_for_thread(loopThread, nullptr);
}

bool BLooper::QuitRequested()
{
	return true;
}

thread_id BLooper::Thread() const
{
	return fThread;
}
