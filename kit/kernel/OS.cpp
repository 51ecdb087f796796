#include "OS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <unordered_map>

// Threads are detached POSIX threads with a record of our own: the record holds
// the start gate (a spawned thread waits there until resume_thread), the result
// and a condition that wait_for_thread waits on. A record stays until someone
// has waited for its thread, so a late wait_for_thread still sees the result;
// a second wait finds no record and fails instead of hanging.
//
// Semaphores are a count under a mutex with a FIFO of waiters, so that a
// release serves the longest waiter first and a large request is not starved
// by small ones. delete_sem marks the semaphore dead and wakes every waiter,
// who then fails with B_BAD_SEM_ID.
//
// The registries are allocated once and never destroyed: threads that are
// still running while the process exits must not find them gone.

namespace {

// Ids for threads that spawn_thread did not make (the main thread, threads of
// libraries) and for spawned ones share one counter.
std::atomic<int32> sNextThreadId{1};
thread_local thread_id tCurrentThreadId = 0;

struct ThreadRecord {
	thread_id id = -1;
	thread_func function = nullptr;
	void* data = nullptr;
	std::string name;
	int32 priority = B_NORMAL_PRIORITY;

	std::mutex lock;
	std::condition_variable changed;
	bool resumed = false;
	bool running = false;
	bool finished = false;
	status_t result = B_OK;
	pthread_t handle{};
};

// The records of one kind, by id.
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

using ThreadRegistry = Registry<ThreadRecord>;

ThreadRegistry& Threads()
{
	static ThreadRegistry* sRegistry = new ThreadRegistry;
	return *sRegistry;
}

void SetSystemThreadName(pthread_t handle, const std::string& name)
{
	// The kernel keeps 15 bytes and the terminating zero.
	char shortName[16];
	size_t length = std::min(name.size(), sizeof(shortName) - 1);
	memcpy(shortName, name.data(), length);
	shortName[length] = '\0';
	pthread_setname_np(handle, shortName);
}

void* ThreadStart(void* argument)
{
	// The record is kept alive by this reference for as long as the thread runs.
	auto* holder = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
	std::shared_ptr<ThreadRecord> record = std::move(*holder);
	delete holder;

	tCurrentThreadId = record->id;
	{
		std::unique_lock<std::mutex> guard(record->lock);
		record->changed.wait(guard, [&] { return record->resumed; });
		record->running = true;
	}

	status_t result = record->function(record->data);

	{
		std::lock_guard<std::mutex> guard(record->lock);
		record->result = result;
		record->running = false;
		record->finished = true;
	}
	record->changed.notify_all();
	return nullptr;
}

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

struct SemaphoreRegistry : Registry<Semaphore> {
	sem_id nextId = 1;
};

SemaphoreRegistry& Semaphores()
{
	static SemaphoreRegistry* sRegistry = new SemaphoreRegistry;
	return *sRegistry;
}

// Beyond this a deadline is as good as none; it also keeps the conversion to
// the clock's nanoseconds from overflowing.
const bigtime_t kFarFuture = 100LL * 365 * 24 * 3600 * 1000000;

// The absolute deadline for a timeout, or B_INFINITE_TIMEOUT.
bigtime_t DeadlineFor(uint32 flags, bigtime_t timeout)
{
	if ((flags & B_ABSOLUTE_TIMEOUT) != 0)
		return timeout >= kFarFuture ? B_INFINITE_TIMEOUT : timeout;
	if ((flags & B_RELATIVE_TIMEOUT) != 0) {
		if (timeout >= kFarFuture)
			return B_INFINITE_TIMEOUT;
		return system_time() + std::max<bigtime_t>(timeout, 0);
	}
	return B_INFINITE_TIMEOUT;
}

std::chrono::steady_clock::time_point ClockPoint(bigtime_t time)
{
	// steady_clock counts CLOCK_MONOTONIC, as system_time does.
	return std::chrono::steady_clock::time_point(std::chrono::microseconds(time));
}

}  // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;

	auto record = std::make_shared<ThreadRecord>();
	record->id = sNextThreadId.fetch_add(1);
	record->function = function;
	record->data = data;
	record->name = name != nullptr ? name : "unnamed thread";
	record->priority = priority;

	{
		ThreadRegistry& registry = Threads();
		std::lock_guard<std::mutex> guard(registry.lock);
		registry.records[record->id] = record;
	}

	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	auto* argument = new std::shared_ptr<ThreadRecord>(record);
	pthread_t handle;
	int error;
	{
		// The handle is written under the record's lock, where rename_thread
		// reads it.
		std::lock_guard<std::mutex> guard(record->lock);
		error = pthread_create(&handle, &attributes, ThreadStart, argument);
		if (error == 0)
			record->handle = handle;
	}
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		delete argument;
		Threads().Take(record->id);
		return B_NO_MORE_THREADS;
	}
	SetSystemThreadName(handle, record->name);
	return record->id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = Threads().Find(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard<std::mutex> guard(record->lock);
		if (record->resumed)
			return B_BAD_THREAD_STATE;
		record->resumed = true;
	}
	record->changed.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	std::shared_ptr<ThreadRecord> record = Threads().Find(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	if (record->id == find_thread(nullptr))
		return B_BAD_THREAD_ID;

	{
		std::unique_lock<std::mutex> guard(record->lock);
		if (!record->resumed) {
			record->resumed = true;
			record->changed.notify_all();
		}
		record->changed.wait(guard, [&] { return record->finished; });
		if (exitValue != nullptr)
			*exitValue = record->result;
	}

	Threads().Take(thread);
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tCurrentThreadId == 0)
			tCurrentThreadId = sNextThreadId.fetch_add(1);
		return tCurrentThreadId;
	}

	ThreadRegistry& registry = Threads();
	std::lock_guard<std::mutex> guard(registry.lock);
	for (const auto& [id, record] : registry.records) {
		std::lock_guard<std::mutex> recordGuard(record->lock);
		if (!record->finished && record->name == name)
			return id;
	}
	return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id thread, const char* newName)
{
	if (newName == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> record = Threads().Find(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(record->lock);
	if (record->finished)
		return B_BAD_THREAD_ID;
	record->name = newName;
	// A detached thread's handle is only valid while the thread has not ended,
	// which the record's lock guarantees here.
	SetSystemThreadName(record->handle, record->name);
	return B_OK;
}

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
		served = semaphore->changed.wait_until(guard, ClockPoint(deadline), ready);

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

namespace {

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

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	return snooze_until(system_time() + std::min(microseconds, kFarFuture), B_SYSTEM_TIMEBASE);
}

status_t snooze_until(bigtime_t time, int timeBase)
{
	if (timeBase != B_SYSTEM_TIMEBASE)
		return B_BAD_VALUE;
	if (time < 0)
		return B_OK;
	struct timespec until;
	until.tv_sec = time / 1000000;
	until.tv_nsec = (time % 1000000) * 1000;
	int error;
	do
		error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
	while (error == EINTR);
	return error == 0 ? B_OK : B_ERROR;
}

bigtime_t system_time()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
