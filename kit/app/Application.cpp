#include "Application.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "AppDefs.h"
#include "Entry.h"
#include "Message.h"
#include "QuitSignals.h"

// The application is a looper whose loop runs on the thread that calls Run,
// normally the main thread. It is not deleted when it quits: Run returns and
// main deletes it. The pulse is the loop's idle deadline; windows register
// themselves so that the quit protocol can ask each of them in turn. While
// the loop runs, SIGTERM, SIGINT and SIGHUP are quit requests (QuitSignals.h).

BApplication* be_app = nullptr;

namespace {

const char* kSignaturePrefix = "application/";

}  // namespace

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper(signature), fSignature(signature != nullptr ? signature : ""), fInitStatus(B_OK),
	  fPulseRate(0), fNextPulse(B_INFINITE_TIMEOUT), fClosingWindows(false),
	  fReadyToRunCalled(false)
{
	SetDeleteOnQuit(false);
	if (fSignature.size() <= strlen(kSignaturePrefix)
		|| strncasecmp(fSignature.c_str(), kSignaturePrefix, strlen(kSignaturePrefix)) != 0
		|| fSignature.size() >= B_MIME_TYPE_LENGTH)
		fInitStatus = B_BAD_VALUE;

	if (be_app != nullptr) {
		fprintf(stderr, "BApplication::BApplication: there is an application already\n");
		fInitStatus = B_ALREADY_RUNNING;
	} else
		be_app = this;
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	if (be_app == this)
		be_app = nullptr;
}

status_t BApplication::InitCheck() const
{
	return fInitStatus;
}

const char* BApplication::Signature() const
{
	return fSignature.c_str();
}

thread_id BApplication::Run()
{
	SetLoopThread(find_thread(nullptr));
	// A program ended by a signal quits as it would from its window.
	BPrivate::QuitSignalWatcher quitSignals(this);
	if (!QuitPending()) {
		Lock();
		if (!fReadyToRunCalled) {
			fReadyToRunCalled = true;
			ReadyToRun();
		}
		Unlock();
		Loop();
		// Loop returns with the application locked by this thread.
		UnlockFully();
	}
	_QuitRemainingWindows();
	return Thread();
}

void BApplication::Quit()
{
	// From any thread: the loop ends and Run returns on its own thread. The
	// object stays for main to delete.
	EndLoop();
}

bool BApplication::QuitRequested()
{
	return _QuitAllWindows();
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case B_READY_TO_RUN:
			if (!fReadyToRunCalled) {
				fReadyToRunCalled = true;
				ReadyToRun();
			}
			break;
		case B_PULSE:
			Pulse();
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::ReadyToRun() {}

void BApplication::Pulse() {}

// #pragma mark - pulse

void BApplication::SetPulseRate(bigtime_t rate)
{
	if (rate < 0)
		rate = 0;
	fPulseRate = rate;
	fNextPulse = rate > 0 ? system_time() + rate : B_INFINITE_TIMEOUT;
	WakeUp();
}

bigtime_t BApplication::PulseRate() const
{
	return fPulseRate;
}

bigtime_t BApplication::IdleDeadline()
{
	return fPulseRate > 0 ? fNextPulse.load() : B_INFINITE_TIMEOUT;
}

void BApplication::IdleTimeout()
{
	bigtime_t rate = fPulseRate;
	bigtime_t now = system_time();
	if (rate <= 0 || now < fNextPulse)
		return;
	// Keep to the rate on average, but a pulse that came very late does not
	// bring a burst of others behind it.
	bigtime_t next = fNextPulse + rate;
	fNextPulse = next > now ? next : now + rate;
	BMessage pulse(B_PULSE);
	DispatchMessage(&pulse, this);
}

// #pragma mark - app info

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	char path[B_PATH_NAME_LENGTH];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return B_ENTRY_NOT_FOUND;
	path[length] = '\0';

	status_t status = get_ref_for_path(path, &info->ref);
	if (status != B_OK)
		return status;
	thread_id thread = Thread();
	info->thread = thread >= 0 ? thread : find_thread(nullptr);
	info->team = getpid();
	info->flags = 0;
	strncpy(info->signature, fSignature.c_str(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	return B_OK;
}

// #pragma mark - windows

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> guard(fWindowLock);
	return int32(fWindows.size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> guard(fWindowLock);
	if (index < 0 || size_t(index) >= fWindows.size())
		return nullptr;
	return fWindows[index].window;
}

void BApplication::_AddWindow(BWindow* window, BLooper* asLooper)
{
	if (window == nullptr || asLooper == nullptr)
		return;
	std::lock_guard<std::mutex> guard(fWindowLock);
	fWindows.push_back({window, asLooper});
}

void BApplication::_RemoveWindow(BWindow* window)
{
	std::lock_guard<std::mutex> guard(fWindowLock);
	for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
		if (it->window == window) {
			fWindows.erase(it);
			return;
		}
	}
}

bool BApplication::_ClosingWindows() const
{
	return fClosingWindows;
}

bool BApplication::_QuitAllWindows()
{
	// A window waiting in an alert holds its lock until the alert answers,
	// and the alerts answer once they see this.
	fClosingWindows = true;
	// A snapshot: quitting windows remove themselves from the list meanwhile.
	std::vector<WindowEntry> windows;
	{
		std::lock_guard<std::mutex> guard(fWindowLock);
		windows = fWindows;
	}
	for (const WindowEntry& entry : windows) {
		// A window that is gone by now cannot be locked; it needs no asking.
		if (BLooper::LockValid(entry.looper) != B_OK)
			continue;
		if (!entry.looper->QuitRequested()) {
			entry.looper->Unlock();
			fClosingWindows = false;
			return false;
		}
		entry.looper->Quit();
	}
	return true;
}

void BApplication::_QuitRemainingWindows()
{
	// Windows still open when the loop ends (after an unconditional Quit) are
	// closed too: their threads must not outlive the application object.
	fClosingWindows = true;
	std::vector<WindowEntry> windows;
	{
		std::lock_guard<std::mutex> guard(fWindowLock);
		windows = fWindows;
	}
	for (const WindowEntry& entry : windows) {
		if (BLooper::LockValid(entry.looper) == B_OK)
			entry.looper->Quit();
	}
}
