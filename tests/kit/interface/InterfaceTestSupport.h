#pragma once

// Small helpers of the interface kit's tests: an application whose loop runs
// on a thread of its own, and (from Events.h) counting events across threads.

#include <atomic>
#include <thread>

#include "AppDefs.h"
#include "Application.h"
#include "Events.h"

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
