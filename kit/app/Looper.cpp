#include "Looper.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "AppDefs.h"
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
//
// A registry maps every live looper to its State. Lock looks the looper up
// there instead of reading the object, so locking a looper that has already
// deleted itself fails cleanly; the State stays alive for as long as a waiter
// holds it.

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

namespace {

struct LooperRegistry {
	std::mutex lock;
	std::unordered_map<const BLooper*, std::shared_ptr<BLooper::State>> loopers;
};

// Never destroyed: loopers may still run while the process exits.
LooperRegistry& Registry()
{
	static LooperRegistry* sRegistry = new LooperRegistry;
	return *sRegistry;
}

std::shared_ptr<BLooper::State> LiveState(const BLooper* looper)
{
	LooperRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	auto found = registry.loopers.find(looper);
	if (found == registry.loopers.end())
		return nullptr;
	return found->second;
}

std::chrono::steady_clock::time_point ClockPoint(bigtime_t time)
{
	// steady_clock counts CLOCK_MONOTONIC, as system_time does.
	return std::chrono::steady_clock::time_point(std::chrono::microseconds(time));
}

// Beyond this a timeout is as good as none.
const bigtime_t kFarFuture = 100LL * 365 * 24 * 3600 * 1000000;

bigtime_t DeadlineAfter(bigtime_t timeout)
{
	if (timeout >= kFarFuture)
		return B_INFINITE_TIMEOUT;
	return system_time() + (timeout > 0 ? timeout : 0);
}

}  // namespace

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
	else if (!lockChanged.wait_until(guard, ClockPoint(deadline), available))
		return B_TIMED_OUT;
	if (gone)
		return B_BAD_VALUE;
	owner = me;
	count = 1;
	return B_OK;
}

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name), fState(std::make_shared<State>()), fPreferred(nullptr),
	  fCurrentMessage(nullptr), fPriority(priority), fThread(-1), fDeleteOnQuit(true)
{
	fState->capacity =
		portCapacity > 0 ? size_t(portCapacity) : size_t(B_LOOPER_PORT_DEFAULT_CAPACITY);
	fHandlers.push_back(this);
	_SetLooper(this);

	LooperRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.loopers[this] = fState;
}

BLooper::~BLooper()
{
	{
		LooperRegistry& registry = Registry();
		std::lock_guard<std::mutex> guard(registry.lock);
		registry.loopers.erase(this);
	}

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

// #pragma mark - posting

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, nullptr, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, nullptr, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* /*replyTo*/)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;

	// Once the message is in, the looper may handle it and delete itself
	// before this thread is done: the State must be held here.
	std::shared_ptr<State> state = fState;
	BMessage* copy = new BMessage(*message);
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		if (state->gone || state->queue.size() >= state->capacity) {
			delete copy;
			return state->gone ? B_BAD_VALUE : B_WOULD_BLOCK;
		}
		state->queue.push_back({copy, handler});
	}
	state->queueChanged.notify_one();
	return B_OK;
}

bool BLooper::IsMessageWaiting() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return !fState->queue.empty();
}

int32 BLooper::CountQueuedMessages() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return int32(fState->queue.size());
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

BMessage* BLooper::NextMessage(bigtime_t deadline)
{
	BHandler* target;
	return _NextMessage(deadline, &target);
}

BMessage* BLooper::_NextMessage(bigtime_t deadline, BHandler** target)
{
	State& state = *fState;
	std::unique_lock<std::mutex> guard(state.mutex);
	auto ready = [&state] { return !state.queue.empty() || state.quitting || state.wake; };
	if (deadline == B_INFINITE_TIMEOUT)
		state.queueChanged.wait(guard, ready);
	else
		state.queueChanged.wait_until(guard, ClockPoint(deadline), ready);
	state.wake = false;
	if (state.quitting || state.queue.empty())
		return nullptr;
	State::Envelope envelope = state.queue.front();
	state.queue.pop_front();
	*target = envelope.target;
	return envelope.message;
}

bigtime_t BLooper::IdleDeadline()
{
	return B_INFINITE_TIMEOUT;
}

void BLooper::IdleTimeout() {}

bool BLooper::QuitPending() const
{
	std::lock_guard<std::mutex> guard(fState->mutex);
	return fState->quitting;
}

void BLooper::EndLoop()
{
	// The looper may be gone as soon as the loop sees this.
	std::shared_ptr<State> state = fState;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		state->quitting = true;
	}
	state->queueChanged.notify_all();
}

void BLooper::WakeUp()
{
	// The looper may be gone as soon as the loop sees this.
	std::shared_ptr<State> state = fState;
	{
		std::lock_guard<std::mutex> guard(state->mutex);
		state->wake = true;
	}
	state->queueChanged.notify_all();
}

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

// #pragma mark - locking

status_t BLooper::LockValid(BLooper* looper, bigtime_t timeout)
{
	std::shared_ptr<State> state = LiveState(looper);
	if (!state)
		return B_BAD_VALUE;
	return state->Acquire(timeout == B_INFINITE_TIMEOUT ? timeout : DeadlineAfter(timeout));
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

thread_id BLooper::Thread() const
{
	return fThread;
}

bool BLooper::IsValid(const BLooper* looper)
{
	return looper != nullptr && LiveState(looper) != nullptr;
}
