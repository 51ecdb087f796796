#include "Looper.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "KernelPrivate.h"
#include "LooperState.h"

// A registry maps every live looper to its State. Lock looks the looper up
// there instead of reading the object, so locking a looper that has already
// deleted itself fails cleanly; the State stays alive for as long as a waiter
// holds it.

namespace {

struct LooperRegistry {
	std::mutex lock;
	std::unordered_map<const BLooper*, std::shared_ptr<BLooper::State>> loopers;
};

// Never destroyed: loopers may still run while the process exits.
LooperRegistry& Loopers()
{
	static LooperRegistry* sRegistry = new LooperRegistry;
	return *sRegistry;
}

}  // namespace

void BPrivate::RegisterLooper(const BLooper* looper, std::shared_ptr<BLooper::State> state)
{
	LooperRegistry& registry = Loopers();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.loopers[looper] = std::move(state);
}

void BPrivate::ForgetLooper(const BLooper* looper)
{
	LooperRegistry& registry = Loopers();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.loopers.erase(looper);
}

std::shared_ptr<BLooper::State> BPrivate::LiveState(const BLooper* looper)
{
	LooperRegistry& registry = Loopers();
	std::lock_guard<std::mutex> guard(registry.lock);
	auto found = registry.loopers.find(looper);
	if (found == registry.loopers.end())
		return nullptr;
	return found->second;
}

// #pragma mark - the lock

status_t BLooper::State::Acquire(bigtime_t deadline)
{
	thread_id me = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(mutex);
	if (gone)
		return B_BAD_VALUE;
	if (owner == me) {
		count++;
		return B_OK;
	}
	auto available = [this] { return gone || owner < 0; };
	if (deadline == B_INFINITE_TIMEOUT)
		lockChanged.wait(guard, available);
	else if (!lockChanged.wait_until(guard, BPrivate::ClockPoint(deadline), available))
		return B_TIMED_OUT;
	if (gone)
		return B_BAD_VALUE;
	owner = me;
	count = 1;
	return B_OK;
}

status_t BLooper::LockValid(BLooper* looper, bigtime_t timeout)
{
	std::shared_ptr<State> state = BPrivate::LiveState(looper);
	if (!state)
		return B_BAD_VALUE;
	return state->Acquire(
		timeout == B_INFINITE_TIMEOUT ? timeout : BPrivate::DeadlineAfter(timeout));
}

bool BLooper::Lock()
{
	// Must not read the object: it may have deleted itself.
	return LockValid(this, B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return LockValid(this, timeout);
}

void BLooper::Unlock()
{
	// Whoever gets the lock next may delete the looper at once.
	std::shared_ptr<State> state = fState;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		if (state->owner != find_thread(nullptr) || state->count <= 0)
			return;
		if (--state->count > 0)
			return;
		state->owner = -1;
	}
	state->lockChanged.notify_all();
}

void BLooper::UnlockFully()
{
	// Whoever gets the lock next may delete the looper at once.
	std::shared_ptr<State> state = fState;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		if (state->owner != find_thread(nullptr))
			return;
		state->owner = -1;
		state->count = 0;
	}
	state->lockChanged.notify_all();
}

bool BLooper::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->owner == find_thread(nullptr);
}

thread_id BLooper::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->owner;
}

int32 BLooper::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->count;
}

bool BLooper::IsValid(const BLooper* looper)
{
	return looper != nullptr && BPrivate::LiveState(looper) != nullptr;
}
