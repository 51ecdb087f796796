#include "OS.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

#include "KernelPrivate.h"

// Threads are detached POSIX threads with a record of our own: the record holds
// the start gate (a spawned thread waits there until resume_thread), the result
// and a condition that wait_for_thread waits on. A record stays until someone
// has waited for its thread, so a late wait_for_thread still sees the result;
// a second wait finds no record and fails instead of hanging.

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

using ThreadRegistry = BPrivate::Registry<ThreadRecord>;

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
