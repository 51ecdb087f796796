#include "OS.h"

#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

#include "KernelPrivate.h"

// Semaphores are a count under a mutex with a FIFO of waiters, so that a
// release serves the longest waiter first and a large request is not starved
// by small ones. delete_sem marks the semaphore dead and wakes every waiter,
// who then fails with B_BAD_SEM_ID.

namespace {

struct Semaphore {
	sem_id id = -1;
	std::string name;

	std::mutex lock;
	std::condition_variable changed;
	int32 count = 0;
	bool deleted = false;
	thread_id latestHolder = -1;
	// Each waiter's requested count, oldest first.
	std::list<int32> waiters;
};

struct SemaphoreRegistry : BPrivate::Registry<Semaphore> {
	sem_id nextId = 1;
};

SemaphoreRegistry& Semaphores()
{
	static SemaphoreRegistry* sRegistry = new SemaphoreRegistry;
	return *sRegistry;
}

// The absolute deadline for a timeout, or B_INFINITE_TIMEOUT.
bigtime_t DeadlineFor(uint32 flags, bigtime_t timeout)
{
	if ((flags & B_ABSOLUTE_TIMEOUT) != 0)
		return timeout >= BPrivate::kFarFuture ? B_INFINITE_TIMEOUT : timeout;
	if ((flags & B_RELATIVE_TIMEOUT) != 0)
		return BPrivate::DeadlineAfter(timeout);
	return B_INFINITE_TIMEOUT;
}

// As on the original platform, the count goes below zero by what the waiting
// threads ask for.
int32 VisibleCount(const Semaphore& semaphore)
{
	int64 count = semaphore.count;
	for (int32 wanted : semaphore.waiters)
		count -= wanted;
	return count < INT32_MIN ? INT32_MIN : int32(count);
}

}  // namespace

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto semaphore = std::make_shared<Semaphore>();
	semaphore->count = count;
	semaphore->name = name != nullptr ? name : "unnamed semaphore";
	if (semaphore->name.size() >= B_OS_NAME_LENGTH)
		semaphore->name.resize(B_OS_NAME_LENGTH - 1);

	SemaphoreRegistry& registry = Semaphores();
	std::lock_guard<std::mutex> guard(registry.lock);
	if (registry.nextId == INT32_MAX)
		return B_NO_MORE_SEMS;
	semaphore->id = registry.nextId++;
	registry.records[semaphore->id] = semaphore;
	return semaphore->id;
}

status_t delete_sem(sem_id sem)
{
	std::shared_ptr<Semaphore> semaphore = Semaphores().Take(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	{
		std::lock_guard<std::mutex> guard(semaphore->lock);
		semaphore->deleted = true;
	}
	semaphore->changed.notify_all();
	return B_OK;
}

status_t acquire_sem(sem_id sem)
{
	return acquire_sem_etc(sem, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = Semaphores().Find(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;

	bool poll = (flags & B_RELATIVE_TIMEOUT) != 0 && timeout <= 0;
	bigtime_t deadline = DeadlineFor(flags, timeout);

	std::unique_lock<std::mutex> guard(semaphore->lock);
	if (semaphore->deleted)
		return B_BAD_SEM_ID;
	if (semaphore->waiters.empty() && semaphore->count >= count) {
		semaphore->count -= count;
		semaphore->latestHolder = find_thread(nullptr);
		return B_OK;
	}
	if (poll)
		return B_WOULD_BLOCK;

	auto place = semaphore->waiters.insert(semaphore->waiters.end(), count);
	auto ready = [&] {
		return semaphore->deleted
			   || (place == semaphore->waiters.begin() && semaphore->count >= count);
	};
	bool served;
	if (deadline == B_INFINITE_TIMEOUT) {
		semaphore->changed.wait(guard, ready);
		served = true;
	} else
		served = semaphore->changed.wait_until(guard, BPrivate::ClockPoint(deadline), ready);

	semaphore->waiters.erase(place);
	status_t status;
	if (semaphore->deleted)
		status = B_BAD_SEM_ID;
	else if (!served)
		status = B_TIMED_OUT;
	else {
		semaphore->count -= count;
		semaphore->latestHolder = find_thread(nullptr);
		status = B_OK;
	}
	// The next waiter may now be first in line, and may be served by what is
	// left of the count.
	guard.unlock();
	semaphore->changed.notify_all();
	return status;
}

status_t release_sem(sem_id sem)
{
	return release_sem_etc(sem, 1, 0);
}

status_t release_sem_etc(sem_id sem, int32 count, uint32 /*flags*/)
{
	if (count < 1)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = Semaphores().Find(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	{
		std::lock_guard<std::mutex> guard(semaphore->lock);
		if (semaphore->deleted)
			return B_BAD_SEM_ID;
		if (semaphore->count > INT32_MAX - count)
			return B_BAD_VALUE;
		semaphore->count += count;
	}
	semaphore->changed.notify_all();
	return B_OK;
}

status_t get_sem_count(sem_id sem, int32* threadCount)
{
	if (threadCount == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = Semaphores().Find(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(semaphore->lock);
	if (semaphore->deleted)
		return B_BAD_SEM_ID;
	*threadCount = VisibleCount(*semaphore);
	return B_OK;
}

status_t get_sem_info(sem_id sem, sem_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = Semaphores().Find(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(semaphore->lock);
	if (semaphore->deleted)
		return B_BAD_SEM_ID;
	memset(info, 0, sizeof(*info));
	info->sem = semaphore->id;
	info->team = getpid();
	strncpy(info->name, semaphore->name.c_str(), sizeof(info->name) - 1);
	info->count = VisibleCount(*semaphore);
	info->latest_holder = semaphore->latestHolder;
	return B_OK;
}
