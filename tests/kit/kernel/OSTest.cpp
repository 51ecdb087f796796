/*
 * Pins threads, semaphores and the clock to exact status codes, ids and counts. Work handed to a
 * spawned thread travels as a pointer to a struct on the test's own stack, so a test waits for its
 * threads before it returns. Thread functions hand their outcome back as the thread's result,
 * which wait_for_thread delivers. The tests that need blocked threads poll the semaphore count
 * until it is negative enough, and only then release or delete, so the order of events doesn't
 * depend on scheduling.
 */
#include "OS.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

namespace {

// Filled in by Probe on the spawned thread and read by the test. Only the flag is atomic, because
// a test looks at it before the thread has been waited for; the other fields are read after
// wait_for_thread.
struct ThreadProbe {
	std::atomic<bool> ran{false};
	thread_id seenId = -1;
	// Linux needs at least 16 bytes here, or pthread_getname_np fails with ERANGE. With 32, a name
	// cut to 15 bytes was cut by the system and not by this buffer.
	char systemName[32] = {};
};

// Sets the flag last, so whoever sees it true also sees the id and the name. The 42 differs from
// the 0 that tests put in their result variable, which shows that the value really came from here.
int32 Probe(void* data)
{
	ThreadProbe* probe = static_cast<ThreadProbe*>(data);
	probe->seenId = find_thread(nullptr);
	pthread_getname_np(pthread_self(), probe->systemName, sizeof(probe->systemName));
	probe->ran = true;
	return 42;
}

// Waits, without a time limit of its own, until the semaphore's count shows
// that many waiters; the test's own timeout catches a hang.
void WaitForWaiters(sem_id sem, int32 waiters)
{
	// A negative count is the number of units asked for, not the number of threads: one thread
	// waiting for two gives -2. An error from get_sem_count also ends the loop, and the assertion
	// below then reports the count last seen.
	int32 count = 0;
	while (get_sem_count(sem, &count) == B_OK && count > -waiters)
		snooze(1000);
	ASSERT_EQ(count, -waiters);
}

// What one waiting thread should acquire. Threads only read it, so several may share one instance,
// but it must outlive them all.
struct Acquirer {
	sem_id sem;
	int32 count;
};

int32 AcquireOnce(void* data)
{
	Acquirer* acquirer = static_cast<Acquirer*>(data);
	// With no timeout flag set the last argument has no effect, and the call blocks until it gets
	// its units or the semaphore is deleted. The status becomes the thread's result.
	return acquire_sem_etc(acquirer->sem, acquirer->count, 0, 0);
}

}  // namespace

TEST(OS, SpawnedThreadWaitsForResumeAndReturnsItsResult)
{
	ThreadProbe probe;
	thread_id thread = spawn_thread(Probe, "probe", B_NORMAL_PRIORITY, &probe);
	ASSERT_GT(thread, 0);
	EXPECT_FALSE(probe.ran) << "a spawned thread must not run before resume_thread";
	ASSERT_EQ(resume_thread(thread), B_OK);
	// The thread may be running or already finished by now. Both give the same answer, since the
	// id stays known until someone waits for it.
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);

	status_t result = 0;
	// This also orders memory: what the thread wrote to the probe can be read plainly after it.
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(result, 42);
	EXPECT_TRUE(probe.ran);
	EXPECT_EQ(probe.seenId, thread) << "find_thread(nullptr) inside the thread";

	// The thread has been waited for: its id is used up, and waiting again
	// fails instead of hanging.
	EXPECT_EQ(wait_for_thread(thread, &result), B_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
}

TEST(OS, WaitingForAThreadNeverResumedStartsIt)
{
	ThreadProbe probe;
	thread_id thread = spawn_thread(Probe, "never resumed", B_NORMAL_PRIORITY, &probe);
	status_t result = 0;
	// There is no resume_thread before this call, so a wait that didn't start the thread itself
	// would hang here.
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(result, 42);
	EXPECT_TRUE(probe.ran);
}

TEST(OS, ThreadNameReachesTheSystemCutTo15Bytes)
{
	// The limit is 15 bytes plus the terminator. "chart animation" is exactly 15 and passes whole;
	// "a much longer looper name" keeps "a much longer l", which is 1+1+4+1+6+1+1 bytes.
	const struct {
		const char* name;
		const char* expected;
	} cases[] = {
		{"HtmlFetcher", "HtmlFetcher"},
		{"chart animation", "chart animation"},
		{"a much longer looper name", "a much longer l"},
		{"", ""},
	};
	for (const auto& testCase : cases) {
		// A fresh probe for each name, so no row can pass on what an earlier thread left behind.
		ThreadProbe probe;
		thread_id thread = spawn_thread(Probe, testCase.name, B_NORMAL_PRIORITY, &probe);
		ASSERT_GT(thread, 0);
		resume_thread(thread);
		wait_for_thread(thread, nullptr);
		EXPECT_STREQ(probe.systemName, testCase.expected) << testCase.name;
	}
}

TEST(OS, FindThreadGivesEveryThreadItsOwnStableId)
{
	// The calling thread was not made by spawn_thread, yet it gets a positive id too, and the
	// second call must return the same one.
	thread_id mine = find_thread(nullptr);
	EXPECT_GT(mine, 0);
	EXPECT_EQ(find_thread(nullptr), mine);

	ThreadProbe probe;
	thread_id thread = spawn_thread(Probe, "other", B_NORMAL_PRIORITY, &probe);
	resume_thread(thread);
	wait_for_thread(thread, nullptr);
	EXPECT_NE(probe.seenId, mine);
	EXPECT_EQ(find_thread("no thread has this name"), B_NAME_NOT_FOUND);
}

TEST(OS, BadArgumentsAreRefused)
{
	EXPECT_EQ(spawn_thread(nullptr, "x", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
	EXPECT_EQ(resume_thread(-5), B_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(123456789, nullptr), B_BAD_THREAD_ID);
	EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);

	// The following checks need a live semaphore, so that B_BAD_VALUE can only come from the other
	// argument and not from the id.
	sem_id sem = create_sem(1, "args");
	ASSERT_GT(sem, 0);
	EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
	EXPECT_EQ(get_sem_count(sem, nullptr), B_BAD_VALUE);
	EXPECT_EQ(get_sem_info(sem, nullptr), B_BAD_VALUE);
	EXPECT_EQ(delete_sem(sem), B_OK);

	// The semaphore deleted just above stands among ids that were never given out: a used-up id
	// must be refused in the same way, by every call.
	const sem_id unknown[] = {-1, 0, sem, 987654321};
	for (sem_id id : unknown) {
		int32 count;
		sem_info info;
		EXPECT_EQ(acquire_sem(id), B_BAD_SEM_ID) << id;
		EXPECT_EQ(release_sem(id), B_BAD_SEM_ID) << id;
		EXPECT_EQ(get_sem_count(id, &count), B_BAD_SEM_ID) << id;
		EXPECT_EQ(get_sem_info(id, &info), B_BAD_SEM_ID) << id;
		EXPECT_EQ(delete_sem(id), B_BAD_SEM_ID) << id;
	}
}

TEST(OS, SemaphoreInfoHasNameAndCount)
{
	sem_id sem = create_sem(1, "HeadlineLock");
	ASSERT_GT(sem, 0);
	sem_info info;
	ASSERT_EQ(get_sem_info(sem, &info), B_OK);
	EXPECT_EQ(info.sem, sem);
	EXPECT_STREQ(info.name, "HeadlineLock");
	EXPECT_EQ(info.count, 1);

	ASSERT_EQ(acquire_sem(sem), B_OK);
	// Starts at a value that is neither 0 nor 1, so the checks below show that the call wrote the
	// count.
	int32 count = -1;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 0);
	ASSERT_EQ(get_sem_info(sem, &info), B_OK);
	// The holder is recorded by the acquire above, made on this very thread.
	EXPECT_EQ(info.latest_holder, find_thread(nullptr));
	EXPECT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(delete_sem(sem), B_OK);

	// A name longer than the info holds is cut, not overrun.
	std::string longName(100, 'n');
	sem = create_sem(0, longName.c_str());
	ASSERT_EQ(get_sem_info(sem, &info), B_OK);
	// One byte of the field belongs to the terminator, hence the - 1.
	EXPECT_EQ(std::string(info.name), longName.substr(0, B_OS_NAME_LENGTH - 1));
	delete_sem(sem);
}

TEST(OS, AcquireWithTimeoutsOnAnEmptySemaphore)
{
	sem_id sem = create_sem(0, "timeouts");
	// Times are in microseconds, so this is 20 ms: long enough to measure, short enough not to
	// slow the run.
	const bigtime_t kWait = 20000;

	// A relative timeout of zero is a poll: it reports that it would have to block, not that time
	// ran out. B_TIMEOUT must behave the same way.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_TIMEOUT, 0), B_WOULD_BLOCK);

	// The clock is read before the call, so the difference covers the whole wait. Only a lower
	// bound is checked, because a busy machine may wake the thread much later.
	bigtime_t start = system_time();
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kWait), B_TIMED_OUT);
	EXPECT_GE(system_time() - start, kWait);

	start = system_time();
	// The deadline is a point on the system_time() clock, here 20 ms after start.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, start + kWait), B_TIMED_OUT);
	EXPECT_GE(system_time() - start, kWait);
	// A deadline already past gives B_TIMED_OUT, unlike the zero relative timeout above, which
	// gives B_WOULD_BLOCK.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, start - 1), B_TIMED_OUT);

	// With count available every form succeeds at once.
	release_sem_etc(sem, 3, 0);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	// Time 0 is long past, but a deadline matters only when the call would have to wait. These
	// three acquires use up the three units, which leaves the count at 0.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, 0), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT), B_OK);
	int32 count;
	get_sem_count(sem, &count);
	EXPECT_EQ(count, 0);
	delete_sem(sem);
}

TEST(OS, DeletingASemaphoreWakesEveryWaiterWithAnError)
{
	sem_id sem = create_sem(0, "doomed");
	Acquirer acquirer{sem, 1};
	thread_id threads[3];
	for (thread_id& thread : threads) {
		thread = spawn_thread(AcquireOnce, "waiter", B_NORMAL_PRIORITY, &acquirer);
		resume_thread(thread);
	}
	// Without this a thread might reach acquire only after the delete. It would return the same
	// error, but no waiter would have been woken.
	WaitForWaiters(sem, 3);

	ASSERT_EQ(delete_sem(sem), B_OK);
	for (thread_id thread : threads) {
		// Preset to the value that must not come back, so a result left unwritten fails the check.
		status_t result = B_OK;
		ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
		EXPECT_EQ(result, B_BAD_SEM_ID);
	}
	EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID) << "a deleted semaphore must not block";
}

TEST(OS, ReleaseServesWaitersOldestFirst)
{
	// A waiter for two is first in line; a later waiter for one must not take
	// the first unit released and starve it.
	sem_id sem = create_sem(0, "fifo");
	Acquirer big{sem, 2};
	Acquirer small{sem, 1};
	thread_id bigThread = spawn_thread(AcquireOnce, "big", B_NORMAL_PRIORITY, &big);
	resume_thread(bigThread);
	// The count goes from 0 to -2 once the big waiter is in line. Starting the small one only
	// after that fixes their order; it then brings the count to -3.
	WaitForWaiters(sem, 2);
	thread_id smallThread = spawn_thread(AcquireOnce, "small", B_NORMAL_PRIORITY, &small);
	resume_thread(smallThread);
	WaitForWaiters(sem, 3);

	// Two single releases take the count from -3 to -1. The first unit alone can't satisfy the big
	// waiter and must be kept for it, not passed to the small one.
	release_sem(sem);
	release_sem(sem);
	status_t result = B_ERROR;
	ASSERT_EQ(wait_for_thread(bigThread, &result), B_OK);
	EXPECT_EQ(result, B_OK);
	int32 count;
	get_sem_count(sem, &count);
	EXPECT_EQ(count, -1) << "the small waiter is still waiting";

	// The third unit brings the count from -1 to 0 and lets the small waiter go.
	release_sem(sem);
	ASSERT_EQ(wait_for_thread(smallThread, &result), B_OK);
	EXPECT_EQ(result, B_OK);
	delete_sem(sem);
}

namespace {

// The value is a plain integer on purpose: only the semaphore protects it, so threads that got in
// together could lose increments.
struct Counter {
	sem_id lock;
	int64 value = 0;
};

// Takes and gives back the lock for each single increment, so the threads compete 2000 times each.
// A failed acquire ends the thread with B_ERROR, and the test sees it as the result.
int32 CountUnderLock(void* data)
{
	Counter* counter = static_cast<Counter*>(data);
	for (int i = 0; i < 2000; i++) {
		if (acquire_sem(counter->lock) != B_OK)
			return B_ERROR;
		counter->value++;
		release_sem(counter->lock);
	}
	return B_OK;
}

}  // namespace

TEST(OS, SemaphoreOfCountOneExcludesOtherThreads)
{
	Counter counter;
	// The semaphore must exist before the first thread starts, since the threads read its id from
	// the shared struct.
	counter.lock = create_sem(1, "counter lock");
	thread_id threads[4];
	for (thread_id& thread : threads) {
		thread = spawn_thread(CountUnderLock, "counter", B_NORMAL_PRIORITY, &counter);
		resume_thread(thread);
	}
	for (thread_id thread : threads) {
		status_t result = B_ERROR;
		wait_for_thread(thread, &result);
		EXPECT_EQ(result, B_OK);
	}
	// Read without the lock, which is fine only because all four threads have been waited for. 4 *
	// 2000 makes 8000, and one lost update would make it less.
	EXPECT_EQ(counter.value, 4 * 2000);
	delete_sem(counter.lock);
}

TEST(OS, SnoozeWaitsAtLeastAsLongAsAskedOnAMonotonicClock)
{
	// Zero and a negative duration succeed without a wait to measure. For these the lower bound is
	// 0, which still demands that the clock doesn't run backwards.
	const bigtime_t cases[] = {0, -5, 1000, 15000};
	for (bigtime_t duration : cases) {
		bigtime_t start = system_time();
		EXPECT_EQ(snooze(duration), B_OK);
		bigtime_t end = system_time();
		EXPECT_GE(end - start, duration > 0 ? duration : 0) << duration;
	}
	// An absolute target 5 ms ahead, on the same clock that the check reads afterwards.
	bigtime_t target = system_time() + 5000;
	EXPECT_EQ(snooze_until(target, B_SYSTEM_TIMEBASE), B_OK);
	EXPECT_GE(system_time(), target);
}
