#pragma once

// The signals that ask a program to end (SIGTERM when the session ends or
// kill is used, SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal
// goes) become the application's quit request while its loop runs, so that a
// program ended this way goes through QuitRequested and saves what it would
// save when its window is closed. Kit-private: BApplication::Run holds one.

#include <signal.h>

#include <thread>

class BLooper;

namespace BPrivate {

// While it exists, each of those signals posts B_QUIT_REQUESTED to the
// target. The handler only writes the signal's number into a pipe (all that
// is safe in a signal handler); a thread of its own reads the pipe and posts.
// A signal the process was told to ignore (nohup) stays ignored; the
// previous handlers come back when the watcher goes. One at a time.
class QuitSignalWatcher {
public:
	explicit QuitSignalWatcher(BLooper* target);
	~QuitSignalWatcher();

	QuitSignalWatcher(const QuitSignalWatcher&) = delete;
	QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

private:
	void _Watch();

	static const int kSignalCount = 3;

	BLooper* fTarget;
	// False when another watcher exists or no pipe could be made.
	bool fActive;
	struct sigaction fPrevious[kSignalCount];
	bool fInstalled[kSignalCount] = {};
	std::thread fThread;
};

}  // namespace BPrivate
