#include "Looper.h"

#include <memory>
#include <mutex>

#include "KernelPrivate.h"
#include "LooperState.h"
#include "Message.h"

// The queue: PostMessage puts a copy in from any thread, the loop takes one
// message at a time out of it. A wait for the next message ends at its deadline
// or sooner: when a message arrives, when the loop is asked to end, or when it
// is woken to look at its idle deadline again.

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

// #pragma mark - waiting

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
		state.queueChanged.wait_until(guard, BPrivate::ClockPoint(deadline), ready);
	state.wake = false;
	if (state.quitting || state.queue.empty())
		return nullptr;
	State::Envelope envelope = state.queue.front();
	state.queue.pop_front();
	*target = envelope.target;
	return envelope.message;
}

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
