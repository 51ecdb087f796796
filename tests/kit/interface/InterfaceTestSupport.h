#pragma once

// Small helpers of the interface kit's tests: counting events across threads
// and an application whose loop runs on a thread of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AppDefs.h"
#include "Application.h"

// Counts events noted by other threads; Wait returns once there were n.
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
	bool Wait(int n = 1, int seconds = 15)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::seconds(seconds),
			[&] { return fCount >= n; });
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

class TestApp : public BApplication {
public:
	TestApp() : BApplication("application/x-vnd.Newsvane-interface-test") {}
	bool QuitRequested() override
	{
		quitRequests.Note();
		return refuseQuit ? false : BApplication::QuitRequested();
	}
	Events quitRequests;
	std::atomic<bool> refuseQuit{false};
};

// An application running its loop on a thread of its own; quits and goes
// with the object.
class RunningApp {
public:
	RunningApp() : fApp(new TestApp), fThread([this] { fApp->Run(); }) {}
	~RunningApp()
	{
		fApp->refuseQuit = false;
		fApp->PostMessage(B_QUIT_REQUESTED);
		fThread.join();
		delete fApp;
	}
	TestApp* App() { return fApp; }

private:
	TestApp* fApp;
	std::thread fThread;
};
