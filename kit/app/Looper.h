#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Handler.h"
#include "OS.h"

class BMessage;

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

// A thread of its own with a message queue. Run starts the thread; messages are
// handled one at a time, in the order posted, with the looper locked.
//
// PostMessage copies the message (or makes one from a code) and returns at
// once; a full queue makes it fail with B_WOULD_BLOCK. The lock belongs to one
// thread at a time and nests. A posted B_QUIT_REQUESTED calls QuitRequested;
// when that returns true the looper quits: its thread ends and the object
// deletes itself. Lock on a looper that has been deleted fails instead of
// touching freed memory, as callers at quit time rely on.
class BLooper : public BHandler {
public:
	BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	// Hands a message to its handler; B_QUIT_REQUESTED goes to QuitRequested.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being handled, or nullptr outside a handler; owned by the looper.
	BMessage* CurrentMessage() const;
	bool IsMessageWaiting() const;
	int32 CountQueuedMessages() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	virtual thread_id Run();
	// From the looper's own thread: ends the loop after the current message and
	// deletes the looper. From another thread, which must hold the lock: asks
	// the loop to end, waits for its thread and returns once the looper is gone.
	// A looper that never ran is deleted at once.
	virtual void Quit();
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const;

	// True while looper is a live looper object.
	static bool IsValid(const BLooper* looper);
	// Locks looper if it is still alive (B_BAD_VALUE when it is gone,
	// B_TIMED_OUT after timeout microseconds). Unlike looper->Lock() this makes
	// no member call through a pointer that may dangle, which the undefined-
	// behaviour sanitizer rightly refuses; use it where the looper may have
	// quit and deleted itself.
	static status_t LockValid(BLooper* looper, bigtime_t timeout = B_INFINITE_TIMEOUT);

	// The lock and the queue (LooperState.h); shared with the registry of live
	// loopers so that a Lock that races with the deletion finds them still there.
	struct State;

protected:
	// The loop itself; BApplication runs it on the calling thread. Returns when
	// the looper has been asked to quit, with the looper locked once by the
	// calling thread.
	void Loop();
	// Waits for the next message until deadline (a system_time value, or
	// B_INFINITE_TIMEOUT); nullptr on time-out or quit.
	BMessage* NextMessage(bigtime_t deadline);
	// Called by the loop when the next message's wait ends without one; used by
	// BApplication for its pulse. Returns the next deadline.
	virtual bigtime_t IdleDeadline();
	virtual void IdleTimeout();
	// True once Quit has been asked for.
	bool QuitPending() const;
	// Asks the loop to end after the message being handled; does not wait.
	void EndLoop();
	// Makes a waiting loop look at IdleDeadline again.
	void WakeUp();
	// Lets a subclass end the thread without the self-deletion (BApplication).
	void SetDeleteOnQuit(bool deleteOnQuit);

	// Marks the calling thread as the one that runs the loop (BApplication).
	void SetLoopThread(thread_id thread);
	// Gives up every nesting level of the calling thread's lock.
	void UnlockFully();

private:
	static int32 _ThreadEntry(void* looper);
	BMessage* _NextMessage(bigtime_t deadline, BHandler** target);
	BHandler* _ResolveTarget(BHandler* target) const;
	void _HandleMessage(BMessage* message, BHandler* target);

	// fState is created with the looper and outlives it while anyone holds it.
	std::shared_ptr<State> fState;
	// Handlers, this looper first; touched with the looper locked.
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred;
	// Written by the loop thread only, with the looper locked.
	BMessage* fCurrentMessage;
	int32 fPriority;
	std::atomic<thread_id> fThread;
	bool fDeleteOnQuit;
};
