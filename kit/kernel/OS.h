#pragma once

// Threads, counting semaphores and time, in the shape of the original kernel kit.
// Threads are POSIX threads; semaphores are our own, so that deleting one wakes
// and fails every waiter instead of leaving it hanging. Thread.cpp, Semaphore.cpp
// and Time.cpp hold the three.

#include "SupportDefs.h"

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT (9223372036854775807LL)

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

// Flags of acquire_sem_etc: with B_RELATIVE_TIMEOUT the timeout counts from now,
// with B_ABSOLUTE_TIMEOUT it is a system_time() value. A timeout of 0 with a
// relative flag polls.
enum {
	B_CAN_INTERRUPT = 0x01,
	B_DO_NOT_RESCHEDULE = 0x02,
	B_RELATIVE_TIMEOUT = 0x08,
	B_ABSOLUTE_TIMEOUT = 0x10,
	B_TIMEOUT = B_RELATIVE_TIMEOUT,
};

typedef int32 (*thread_func)(void* data);

// A thread is created suspended; resume_thread starts it. The name is set on
// the Linux thread (cut to the 15 bytes the system keeps).
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits until the thread has ended and stores its result. A thread that was
// never resumed is started first, as on the original platform.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// The id of the calling thread (for threads not made by spawn_thread too).
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* newName);

struct sem_info {
	sem_id sem;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	int32 count;
	thread_id latest_holder;
};

sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* threadCount);
status_t get_sem_info(sem_id sem, sem_info* info);

// Microseconds.
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time, int timeBase);
// Monotonic microseconds since an arbitrary start.
bigtime_t system_time();

enum { B_SYSTEM_TIMEBASE = 0 };
