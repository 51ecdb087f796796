#pragma once

// What the kernel kit's files, and the kit's other waits on the clock, share;
// not part of the public kit.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "OS.h"

namespace BPrivate {

// Beyond this a timeout is as good as none; it also keeps the conversion to
// the clock's nanoseconds from overflowing.
const bigtime_t kFarFuture = 100LL * 365 * 24 * 3600 * 1000000;

// A system_time() value as a point of the clock that the standard waits take.
inline std::chrono::steady_clock::time_point ClockPoint(bigtime_t time)
{
	// steady_clock counts CLOCK_MONOTONIC, as system_time does.
	return std::chrono::steady_clock::time_point(std::chrono::microseconds(time));
}

// The system_time() value at which a timeout that starts now ends (now for a
// negative one), or B_INFINITE_TIMEOUT.
inline bigtime_t DeadlineAfter(bigtime_t timeout)
{
	if (timeout >= kFarFuture)
		return B_INFINITE_TIMEOUT;
	return system_time() + std::max<bigtime_t>(timeout, 0);
}

// The records of one kind (threads, semaphores), by id. Each registry is
// allocated once and never destroyed: threads that are still running while
// the process exits must not find it gone.
template <typename Record> struct Registry {
	std::mutex lock;
	std::unordered_map<int32, std::shared_ptr<Record>> records;

	std::shared_ptr<Record> Find(int32 id)
	{
		std::lock_guard<std::mutex> guard(lock);
		auto found = records.find(id);
		return found != records.end() ? found->second : nullptr;
	}

	// Removes the record and hands it out, or nullptr when there is none.
	std::shared_ptr<Record> Take(int32 id)
	{
		std::lock_guard<std::mutex> guard(lock);
		auto found = records.find(id);
		if (found == records.end())
			return nullptr;
		std::shared_ptr<Record> record = std::move(found->second);
		records.erase(found);
		return record;
	}
};

}  // namespace BPrivate
