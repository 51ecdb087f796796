#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Looper.h"
#include "Roster.h"

class BWindow;

// The application: the looper of the main thread. Run runs the loop on the
// calling thread: ReadyToRun comes once when it starts, Pulse at the rate set
// with SetPulseRate, and Run returns after the application has quit (the object
// stays; main deletes it). QuitRequested asks every window to quit first and
// says no if one of them refuses. While Run runs, SIGTERM, SIGINT and SIGHUP
// each post B_QUIT_REQUESTED to the application instead of ending the process
// (one the process ignores, as under nohup, stays ignored).
//
// A window whose thread waits in an alert (BAlert::Go) cannot be asked to
// quit until the alert has answered; so once the application begins to close
// its windows, every open alert answers by itself (_ClosingWindows).
class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	status_t InitCheck() const;
	const char* Signature() const;

	thread_id Run() override;
	void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	virtual void ReadyToRun();
	virtual void Pulse();

	// Microseconds; 0 stops the pulse.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

	status_t GetAppInfo(app_info* info) const;

	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	// For BWindow: every window registers itself while it exists. asLooper is
	// the same object seen as a looper.
	void _AddWindow(BWindow* window, BLooper* asLooper);
	void _RemoveWindow(BWindow* window);
	// For BAlert: true from the moment the quit begins to ask the windows
	// (or, after an unconditional Quit, to close them) until a window refuses.
	bool _ClosingWindows() const;

protected:
	bigtime_t IdleDeadline() override;
	void IdleTimeout() override;

private:
	bool _QuitAllWindows();
	void _QuitRemainingWindows();

	std::string fSignature;
	status_t fInitStatus;
	// Set from any thread, read by the loop.
	std::atomic<bigtime_t> fPulseRate;
	std::atomic<bigtime_t> fNextPulse;
	// Set by the loop, read by the alerts' threads.
	std::atomic<bool> fClosingWindows;
	// The loop thread's own.
	bool fReadyToRunCalled;
	struct WindowEntry {
		BWindow* window;
		BLooper* looper;
	};
	std::vector<WindowEntry> fWindows;
	mutable std::mutex fWindowLock;
};

extern BApplication* be_app;
