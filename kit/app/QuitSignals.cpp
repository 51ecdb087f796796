#include "QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "AppDefs.h"
#include "Looper.h"

namespace BPrivate {

namespace {

const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the watcher's owner to end its thread; no signal has number 0.
const unsigned char kStop = 0;

// The pipe from the handler to the watcher's thread. It is made once and
// never closed: a handler that runs on another thread while a watcher goes
// must not write into a descriptor that has been closed and reused.
int sPipe[2] = {-1, -1};
std::once_flag sPipeMade;
// Whether a watcher exists; the handler writes only then.
std::atomic<bool> sWatching(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads it");

void MakePipe()
{
	if (pipe2(sPipe, O_CLOEXEC) != 0) {
		sPipe[0] = sPipe[1] = -1;
		return;
	}
	// The handler must never block; the watcher's owner writes its stop byte
	// with a poll of its own.
	fcntl(sPipe[1], F_SETFL, fcntl(sPipe[1], F_GETFL) | O_NONBLOCK);
}

void WriteStop()
{
	for (;;) {
		if (write(sPipe[1], &kStop, 1) == 1)
			return;
		if (errno != EINTR && errno != EAGAIN)
			return;
		struct pollfd writable = {sPipe[1], POLLOUT, 0};
		poll(&writable, 1, 100);
	}
}

void HandleQuitSignal(int signal)
{
	int savedErrno = errno;
	if (sWatching.load()) {
		unsigned char number = (unsigned char)signal;
		// A full pipe already holds a request: this one may be dropped.
		ssize_t ignored = write(sPipe[1], &number, 1);
		(void)ignored;
	}
	errno = savedErrno;
}

}  // namespace

QuitSignalWatcher::QuitSignalWatcher(BLooper* target) : fTarget(target), fActive(false)
{
	std::call_once(sPipeMade, MakePipe);
	if (sPipe[0] < 0 || sWatching.exchange(true)) {
		fprintf(stderr, "QuitSignalWatcher: cannot watch the quit signals\n");
		return;
	}
	fActive = true;
	fThread = std::thread(&QuitSignalWatcher::_Watch, this);

	for (int i = 0; i < kSignalCount; i++) {
		struct sigaction action = {};
		action.sa_handler = HandleQuitSignal;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESTART;
		if (sigaction(kQuitSignals[i], nullptr, &fPrevious[i]) != 0
			|| fPrevious[i].sa_handler == SIG_IGN)
			continue;
		fInstalled[i] = sigaction(kQuitSignals[i], &action, nullptr) == 0;
	}
}

QuitSignalWatcher::~QuitSignalWatcher()
{
	if (!fActive)
		return;
	for (int i = 0; i < kSignalCount; i++) {
		if (fInstalled[i])
			sigaction(kQuitSignals[i], &fPrevious[i], nullptr);
	}
	sWatching = false;
	WriteStop();
	fThread.join();
}

void QuitSignalWatcher::_Watch()
{
	pthread_setname_np(pthread_self(), "quit signals");
	for (;;) {
		unsigned char number = kStop;
		ssize_t got = read(sPipe[0], &number, 1);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0 || number == kStop)
			return;
		fTarget->PostMessage(B_QUIT_REQUESTED);
	}
}

}  // namespace BPrivate
