#pragma once

// The part of a looper that outlives the object: its lock and its queue, kept
// in a State that the looper and every thread waiting on it hold. Shared by the
// looper's files; not part of the public kit.
//
//   Looper.cpp       handlers, dispatch, the thread and its loop, quitting
//   LooperQueue.cpp  posting messages and waiting for the next one
//   LooperLock.cpp   the lock, and the registry of live loopers that keeps
//                    Lock on a deleted looper from touching freed memory

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "Looper.h"

struct BLooper::State {
	struct Envelope {
		BMessage* message;
		BHandler* target;
	};

	std::mutex mutex;
	std::condition_variable lockChanged;
	std::condition_variable queueChanged;

	// The lock: its owner (-1 when free) and nesting depth.
	thread_id owner = -1;
	int32 count = 0;
	// Set by the destructor: the looper is gone and cannot be locked.
	bool gone = false;

	std::deque<Envelope> queue;
	size_t capacity = B_LOOPER_PORT_DEFAULT_CAPACITY;
	bool quitting = false;
	bool wake = false;

	status_t Acquire(bigtime_t deadline);
};

namespace BPrivate {

// The registry of live loopers: a looper is entered when it is made and leaves
// when it is deleted.
void RegisterLooper(const BLooper* looper, std::shared_ptr<BLooper::State> state);
void ForgetLooper(const BLooper* looper);
// The State of looper while it is alive, or nullptr.
std::shared_ptr<BLooper::State> LiveState(const BLooper* looper);

}  // namespace BPrivate
