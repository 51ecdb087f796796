#pragma once

#include <functional>
#include <string>
#include <thread>

// One running Newsvane per services directory: two would write the same
// downloads, "Convert.sh" and "headlines.txt" at the same time. The running
// one holds an flock on ".newsvane.lock" in the services directory, which the
// kernel lets go when the process ends however it ends, so a crash leaves no
// stale lock behind. A later start that finds the lock taken asks the running
// one to raise its ticker by writing a byte into the pipe ".newsvane.raise"
// beside it, then ends.
//
// Both files are made for this user alone (0600), in a directory of the
// user's, and a later start writes only into a pipe that this user owns; a
// byte from anyone who can write there only raises the ticker.
class InstanceLock {
public:
	enum Result {
		kAcquired,
		// Another running instance (or another InstanceLock) holds it.
		kHeldElsewhere,
		// The lock file could not be made or locked.
		kFailed,
	};

	InstanceLock();
	// Stops listening, removes the pipe and lets the lock go.
	~InstanceLock();

	InstanceLock(const InstanceLock&) = delete;
	InstanceLock& operator=(const InstanceLock&) = delete;

	// Takes the lock of the services directory, which must exist.
	Result Acquire(const std::string& directory);

	// Once acquired: makes the pipe and calls raise, on a thread of its own,
	// for each request that later starts send. False when it cannot listen.
	bool Listen(std::function<void()> raise);

	// For a later start: asks the instance that holds the directory's lock to
	// raise its ticker, waiting a moment for one that is still starting. False
	// when no instance listens.
	static bool AskToRaise(const std::string& directory);

private:
	void _Listen();
	void _StopListening();

	std::string fDirectory;
	int fLockFile;
	int fRequests;
	// Written to end the listening thread.
	int fStop[2];
	std::function<void()> fRaise;
	std::thread fListener;
};
