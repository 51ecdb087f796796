#pragma once

#include <memory>

#include "Handler.h"
#include "List.h"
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
	BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	// Hands a message to its handler; B_QUIT_REQUESTED goes to QuitRequested.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being handled, or NULL outside a handler; owned by the looper.
	BMessage* CurrentMessage() const;
	BMessage* DetachCurrentMessage();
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

protected:
	// The loop itself; BApplication runs it on the calling thread. Returns when
	// the looper has been asked to quit.
	void Loop();
	// Waits for the next message until deadline (a system_time value, or
	// B_INFINITE_TIMEOUT); NULL on time-out or quit.
	BMessage* NextMessage(bigtime_t deadline);
	// Called by the loop when the next message's wait ends without one; used by
	// BApplication for its pulse. Returns the next deadline.
	virtual bigtime_t IdleDeadline();
	virtual void IdleTimeout();
	// True once Quit has been asked for.
	bool QuitPending() const;
	// Lets a subclass end the thread without the self-deletion (BApplication).
	void SetDeleteOnQuit(bool deleteOnQuit);

private:
	struct State;
	static int32 _ThreadEntry(void* looper);
	void _QuitFromOwnThread();

	std::shared_ptr<State> fState;
	BList fHandlers;
	BHandler* fPreferred;
	BMessage* fCurrentMessage;
	int32 fPriority;
	thread_id fThread;
	bool fDeleteOnQuit;
};
