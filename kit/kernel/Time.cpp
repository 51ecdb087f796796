#include "OS.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "KernelPrivate.h"

// Time is CLOCK_MONOTONIC in microseconds: it never jumps with the wall clock,
// so that a timeout keeps its length.

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	return snooze_until(system_time() + std::min(microseconds, BPrivate::kFarFuture),
		B_SYSTEM_TIMEBASE);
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
