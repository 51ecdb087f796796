#pragma once

// Counts events that other threads note; a test thread waits for the count.
//
//     Events deleted;                  // the window's destructor calls Note()
//     EXPECT_TRUE(deleted.Wait());     // once, within 15 seconds

#include <chrono>
#include <condition_variable>
#include <mutex>

class Events {
public:
	void Note()
	{
		// Notified under the lock: a waiter may destroy the object as soon as
		// it sees the count.
		std::lock_guard<std::mutex> guard(fLock);
		fCount++;
		fChanged.notify_all();
	}
	// True once there were n, false when seconds passed first.
	bool Wait(int n = 1, int seconds = 15)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::seconds(seconds), [&] { return fCount >= n; });
	}
	int Count()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCount;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int fCount = 0;
};
