#include "desktop/InstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "OS.h"

#include "settings/ServicesLocation.h"

namespace {

// How long a later start waits for a running instance that holds the lock
// but has not opened its pipe yet (it is still starting).
const bigtime_t kRaiseWait = 2000000;
const bigtime_t kRaiseRetry = 50000;

std::string RequestPath(const std::string& directory)
{
	return directory + "/" + kRaiseRequestFileName;
}

void CloseIfOpen(int* fd)
{
	if (*fd >= 0)
		close(*fd);
	*fd = -1;
}

// Sends one raise request; errno tells why not.
bool SendRaise(const std::string& path)
{
	// Without a reader a pipe does not open for writing (ENXIO); a file of
	// another kind or owner is none of ours to write.
	int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat status;
	bool ours = fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && status.st_uid == geteuid();
	char request = 'r';
	bool sent = ours && write(fd, &request, 1) == 1;
	close(fd);
	if (!ours)
		errno = EPERM;
	return sent;
}

}  // namespace

InstanceLock::InstanceLock() : fLockFile(-1), fRequests(-1), fStop{-1, -1} {}

InstanceLock::~InstanceLock()
{
	_StopListening();
	// Closing lets the lock go; the file stays, since removing it could let
	// two later starts lock two different files of the same name.
	CloseIfOpen(&fLockFile);
}

InstanceLock::Result InstanceLock::Acquire(const std::string& directory)
{
	if (fLockFile >= 0)
		return kAcquired;
	std::string path = directory + "/" + kInstanceLockFileName;
	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return kFailed;
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		bool held = errno == EWOULDBLOCK;
		close(fd);
		return held ? kHeldElsewhere : kFailed;
	}
	fDirectory = directory;
	fLockFile = fd;
	return kAcquired;
}

bool InstanceLock::Listen(std::function<void()> raise)
{
	if (fLockFile < 0 || fRequests >= 0)
		return false;
	// Holding the lock, this instance alone uses the pipe: whatever an
	// instance that died left there is replaced.
	std::string path = RequestPath(fDirectory);
	unlink(path.c_str());
	if (mkfifo(path.c_str(), 0600) != 0)
		return false;
	// Open for reading and writing, so that the pipe never reads as closed
	// between two requests.
	fRequests = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (fRequests < 0 || pipe2(fStop, O_CLOEXEC) != 0) {
		CloseIfOpen(&fRequests);
		unlink(path.c_str());
		return false;
	}
	fRaise = std::move(raise);
	fListener = std::thread(&InstanceLock::_Listen, this);
	return true;
}

void InstanceLock::_Listen()
{
	pthread_setname_np(pthread_self(), "raise requests");
	for (;;) {
		struct pollfd waits[2] = {{fRequests, POLLIN, 0}, {fStop[0], POLLIN, 0}};
		if (poll(waits, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (waits[1].revents != 0)
			return;
		if ((waits[0].revents & POLLIN) == 0)
			continue;
		// Requests that came together raise once.
		char requests[64];
		while (read(fRequests, requests, sizeof(requests)) > 0) {
		}
		fRaise();
	}
}

void InstanceLock::_StopListening()
{
	if (fRequests < 0)
		return;
	char stop = 's';
	while (write(fStop[1], &stop, 1) < 0 && errno == EINTR) {
	}
	fListener.join();
	// Gone before the lock is, so a later start that finds no pipe finds no
	// instance either.
	unlink(RequestPath(fDirectory).c_str());
	CloseIfOpen(&fRequests);
	CloseIfOpen(&fStop[0]);
	CloseIfOpen(&fStop[1]);
}

bool InstanceLock::AskToRaise(const std::string& directory)
{
	std::string path = RequestPath(directory);
	bigtime_t deadline = system_time() + kRaiseWait;
	for (;;) {
		if (SendRaise(path))
			return true;
		// No pipe yet, or no reader yet: the instance is still starting (or
		// has just ended). Probing its lock instead could make a third start
		// at that moment fail to take it.
		bool starting = errno == ENOENT || errno == ENXIO;
		if (!starting || system_time() >= deadline)
			return false;
		snooze(kRaiseRetry);
	}
}
