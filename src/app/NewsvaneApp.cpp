#include "app/NewsvaneApp.h"

#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "AppDefs.h"
#include "Entry.h"
#include "FindDirectory.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "Roster.h"
#include "Screen.h"
#include "WindowIcon.h"

#include "app/NewsvaneIcon.h"
#include "common/AppMessages.h"
#include "desktop/InstanceLock.h"
#include "desktop/MonitorPlacement.h"
#include "fetch/FetchStatus.h"
#include "fetch/FetchSummary.h"
#include "fetch/HtmlFetcher.h"
#include "headlines/HeadlineFile.h"
#include "headlines/TickerShare.h"
#include "options/SetupWnd.h"
#include "settings/NewsvaneSettings.h"
#include "settings/ServicesLocation.h"
#include "settings/SettingsFile.h"
#include "ticker/NWindow.h"
#include "ticker/TickerFrame.h"
#include "ticker/TickerNotice.h"

namespace {

const char* const kSignature = "application/x-vnd.Newsvane";
const char* const kSettingsFileName = "Newsvane.settings";
const char* const kFallbackSettingsDirectory = "/boot/home/config/settings";
const bigtime_t kPulseRate = 60000000;
// How long the quit waits for the ticker window's lock to read its frame; a
// window that does not answer in time has left its frame in the share.
const bigtime_t kFrameLockTimeout = 1000000;
// A later start of the program asks for the ticker (the instance lock's
// listener posts it).
const uint32 kMsgRaiseTicker = 'NVrt';
// How long the end of a cycle waits for the fetcher to have written its
// status, which it does right after it posted 'NVch'.
const bigtime_t kStatusLockTimeout = 2000000;

// What tells one status file from another: the fetcher writes each one anew
// and renames it into place. "" when there is none.
std::string StatusStamp(const std::string& directory)
{
	struct stat info;
	std::string path = directory + "/" + FetchStatus::kFileName;
	if (directory.empty() || stat(path.c_str(), &info) != 0)
		return "";
	return std::to_string((unsigned long long)info.st_ino) + " "
		   + std::to_string((long long)info.st_mtim.tv_sec) + "."
		   + std::to_string((long long)info.st_mtim.tv_nsec) + " "
		   + std::to_string((long long)info.st_size);
}

}  // namespace

NewsvaneApp::NewsvaneApp() : NewsvaneApp(BPath(), nullptr) {}

NewsvaneApp::NewsvaneApp(const BPath& appDir, BLooper* fetchRequests)
	: BApplication(kSignature), isInit(false), alreadyRunning(false), fTicker(nullptr),
	  fSettings(nullptr), fSetupWnd(nullptr), fSetupFrame(40, 40, 270, 470), fFetcher(nullptr),
	  fFetchRequests(fetchRequests), fFirstStart(false), fCycleEnded(false), fFetched(0),
	  fFailed(0), fOlderHeadlines(0)
{
	fStartDate = Today();
	std::cout << "Newsvane: started on " << fStartDate << "\n";

	BPath directory = appDir;
	if (directory.Path() == nullptr && !_FindAppDirectory(&directory))
		return;
	_Start(directory);
}

bool NewsvaneApp::_FindAppDirectory(BPath* appDir)
{
	app_info info;
	if (GetAppInfo(&info) != B_OK) {
		std::cerr << "NewsvaneApp::NewsvaneApp: could not get app info\n";
		return false;
	}
	BEntry entry(&info.ref, false);
	BPath program;
	if (entry.InitCheck() != B_OK || entry.GetPath(&program) != B_OK
		|| program.GetParent(appDir) != B_OK) {
		std::cerr << "NewsvaneApp::NewsvaneApp: could not set entry\n";
		return false;
	}
	return true;
}

void NewsvaneApp::_Start(const BPath& appDir)
{
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &fSettingsFile, false) != B_OK) {
		std::cerr << "NewsvaneApp::NewsvaneApp: could not find settings directory\n";
		fSettingsFile.SetTo(kFallbackSettingsDirectory);
	}
	fSettingsFile.Append(kSettingsFileName);

	if (!_LockServices(appDir))
		return;
	if (!LoadSettings(fSettingsFile, appDir)) {
		fSettings = new NewsvaneSettings(appDir, fStartDate);
		fFirstStart = true;
		std::cout << "First time starting Newsvane\n";
	}
	if (!fSettings->isInit) {
		std::cerr << "NewsvaneApp::NewsvaneApp: unable to init settings\n";
		return;
	}

	set_window_icon(kNewsvaneIcon, kNewsvaneIconLength);
	fSettings->WindowRect = _OpeningFrame(fSettings->WindowRect);
	int32 workspaces = fSettings->OnAllWS ? (int32)B_ALL_WORKSPACES : B_CURRENT_WORKSPACE;
	fTicker = new NWindow(fSettings->WindowRect, "Newsvane", fSettings, workspaces);
	fTickerShare = fTicker->Share();
	if (fInstanceLock)
		fInstanceLock->Listen([this] { PostMessage(kMsgRaiseTicker); });
	fFetcher = new HtmlFetcher(fSettings);

	// What a run before this one found is not this run's news.
	fStatusStamp = StatusStamp(fSettings->ServicesDirectory());
	if (!LoadMessages())
		std::cerr << "NewsvaneApp::NewsvaneApp: could not read messages\n";
	_UpdateNotice();

	isInit = true;
	std::cout << "First start " << (fFirstStart ? 1 : 0) << "\n";

	fTicker->Show();
	fTicker->PostMessage(kMsgStartAnimation);

	if (fFirstStart) {
		fSetupWnd = new SetupWnd(fSetupFrame, fSettings);
		fSetupWnd->Init();
		fSetupWnd->Show();
	}
}

bool NewsvaneApp::_LockServices(const BPath& appDir)
{
	std::string appPath = appDir.Path() != nullptr ? appDir.Path() : "";
	std::string services = ResolveServicesDirectory(appPath);
	// Without a directory to lock there is nothing two instances could share
	// either; the scan reports the directory.
	if (!PrepareServicesDirectory(services, appPath))
		return true;
	auto lock = std::make_unique<InstanceLock>();
	switch (lock->Acquire(services)) {
		case InstanceLock::kAcquired:
			fInstanceLock = std::move(lock);
			return true;
		case InstanceLock::kHeldElsewhere:
			break;
		case InstanceLock::kFailed:
			std::cerr << "NewsvaneApp::NewsvaneApp: could not lock the services directory "
					  << services << "\n";
			return true;
	}
	alreadyRunning = true;
	std::cerr << "Newsvane is already running with the services directory " << services << "\n";
	if (!InstanceLock::AskToRaise(services))
		std::cerr << "NewsvaneApp::NewsvaneApp: the running Newsvane did not answer\n";
	return false;
}

NewsvaneApp::~NewsvaneApp()
{
	// Its listener posts to this application: it stops first.
	fInstanceLock.reset();
	// Without a quit request (the loop ended by an unconditional Quit, or
	// start-up failed) the fetcher is still there and may be in the middle of
	// a cycle; it must be gone before the settings it reads are. Told to quit,
	// a cycle under way ends early, and the lock is then free. A fetcher that
	// never ran is deleted at once by Quit.
	if (fFetcher != nullptr && BLooper::IsValid(fFetcher)) {
		fFetcher->mustQuit = true;
		if (BLooper::LockValid(fFetcher) == B_OK)
			fFetcher->Quit();
	}
	fFetcher = nullptr;
	delete fSettings;
	std::cout << "quitting app\n";
}

bool NewsvaneApp::LoadSettings(BPath settingsFile, BPath appDir)
{
	NewsvaneSettings* settings = ReadSettingsFile(settingsFile, appDir, fStartDate);
	if (settings == nullptr)
		return false;
	delete fSettings;
	fSettings = settings;
	return true;
}

bool NewsvaneApp::SaveSettings(BPath settingsFile)
{
	return WriteSettingsFile(settingsFile, fSettings);
}

void NewsvaneApp::ReadyToRun()
{
	if (fFetcher != nullptr) {
		fFetcher->Run();
		if (!fFirstStart)
			_RequestFetch();
	}
	SetPulseRate(kPulseRate);
	std::cout << "NewsvaneApp::ReadyToRun: starting http fetcher\n";
	BApplication::ReadyToRun();
}

void NewsvaneApp::Pulse()
{
	static int32 minutes = 0;

	std::cout << "Pulse\n";
	if (fSettings == nullptr)
		return;
	// A cycle that ended without new headlines to load ('NVch') still wrote
	// its status.
	if (StatusStamp(fSettings->ServicesDirectory()) != fStatusStamp) {
		_ReadFetchStatus();
		fCycleEnded = true;
		_UpdateNotice();
	}
	if (fSettings->PollOnce)
		return;
	minutes++;
	if (minutes >= fSettings->PollInterval) {
		_RequestFetch();
		minutes = 0;
	}
}

void NewsvaneApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgHeadlinesChanged:
			_HeadlinesChanged();
			break;
		case kMsgSelect:
			_Select(message);
			break;
		case kMsgOpenOptions:
			_OpenOptions();
			break;
		case kMsgSetupQuit:
			_SetupQuit();
			break;
		case kMsgRaiseTicker:
			_RaiseTicker();
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}

void NewsvaneApp::_HeadlinesChanged()
{
	std::cout << "NewsvaneAPp::headlines changed\n";
	if (!LoadMessages())
		std::cerr << "could not load messages\n";
	_CycleEnded();
}

void NewsvaneApp::_CycleEnded()
{
	// The fetcher handles the whole cycle as one message, with its lock
	// held: once the lock is free the status is written.
	if (fFetcher != nullptr && BLooper::LockValid(fFetcher, kStatusLockTimeout) == B_OK)
		fFetcher->Unlock();
	_ReadFetchStatus();
	fCycleEnded = true;
	_UpdateNotice();
}

bool NewsvaneApp::_ReadFetchStatus()
{
	std::string directory = fSettings->ServicesDirectory();
	fStatusStamp = StatusStamp(directory);
	FetchStatus status;
	std::string error;
	if (directory.empty() || !status.Read(directory, &error)) {
		std::cerr << "NewsvaneApp::_ReadFetchStatus: " << error << "\n";
		fFetched = fSettings->Services.CountItems();
		fFailed = 0;
		fFailureReason.clear();
		return false;
	}
	std::string proxy;
	if (fSettings->UseProxy) {
		proxy = std::string(fSettings->ProxyServer) + ":" + std::string(fSettings->ProxyPort);
	}
	FetchSummary summary = SummarizeFetch(status, proxy);
	fFetched = summary.services;
	fFailed = summary.failed;
	fFailureReason = summary.reason;
	return true;
}

void NewsvaneApp::_UpdateNotice()
{
	if (!fTickerShare || fSettings == nullptr)
		return;
	TickerFacts facts;
	facts.firstStart = fFirstStart;
	facts.services = fSettings->Services.CountItems();
	facts.cycleEnded = fCycleEnded;
	facts.fetched = fFetched;
	facts.failed = fFailed;
	facts.reason = fFailureReason;
	facts.headlines = fTickerShare->CountHeadlines();
	facts.older = fOlderHeadlines;
	facts.onlyNew = fSettings->OnlyNew && fSettings->lastStartDate < fSettings->StartDate;
	facts.pastDays = fSettings->PastDays;
	facts.filterDate = fSettings->lastStartDate;
	TickerNotice notice = NoticeFor(facts);
	fTickerShare->SetNotice(notice.lines, notice.note);
}

void NewsvaneApp::_Select(BMessage* message)
{
	std::string link;
	if (message->FindString("Link", &link) != B_OK) {
		std::cerr << "NewsvaneApp::MessageReceived(SELECT): could not find link\n";
		return;
	}
	std::cout << "Message Link " << link << "\n";
	if (!ExecLink(link))
		std::cerr << "NewsvaneApp::MessageReceived(SELECT): could not exec link\n";
}

void NewsvaneApp::_OpenOptions()
{
	fSetupWnd = new SetupWnd(fSetupFrame, fSettings);
	std::cout << "option message\n";
	fSetupWnd->Init();
	fSetupWnd->Show();
}

void NewsvaneApp::_SetupQuit()
{
	std::cout << "Setup quit\n";
	if (fFirstStart) {
		fFirstStart = false;
		_RequestFetch();
	}
	// The services, or the age filter, may have changed.
	_UpdateNotice();
}

void NewsvaneApp::_RaiseTicker()
{
	std::cout << "NewsvaneApp: raising the ticker for a later start\n";
	if (fTickerShare && !fTickerShare->IsClosed() && BLooper::LockValid(fTicker) == B_OK) {
		fTicker->Activate();
		fTicker->Unlock();
	}
}

void NewsvaneApp::_RequestFetch()
{
	BLooper* target = fFetchRequests != nullptr ? fFetchRequests : fFetcher;
	if (target != nullptr)
		target->PostMessage(kMsgFetchPages);
}

bool NewsvaneApp::LoadMessages()
{
	HeadlineList headlines;
	if (!ReadHeadlineFile(fSettings, &headlines, &fOlderHeadlines))
		return false;
	size_t count = headlines.size();
	// The share outlives the window, so a reload racing with the window's
	// quit touches nothing that is gone.
	if (fTickerShare)
		fTickerShare->SetHeadlines(std::move(headlines));
	std::cout << " num items " << count << "\n";
	// Flushed: whoever follows the output (a log, a test) sees each load
	// when it happens, not when the buffer next fills.
	std::cout << "starting animation" << std::endl;
	return true;
}

BRect NewsvaneApp::_OpeningFrame(BRect stored)
{
	// Whatever frame the file held, the window fits on the screen and has room
	// for a line, and it lies wholly on one monitor: one saved with another
	// layout might lie across two, or mostly on one that is gone. It is moved
	// there, not resized; one longer than the monitor still keeps to the
	// screen.
	BScreen screen;
	BRect frame = FitTickerFrame(stored, screen.Frame());
	return FitTickerFrame(PlaceOnMonitor(frame, screen.MonitorFrames()), screen.Frame());
}

BRect NewsvaneApp::_TickerFrame()
{
	if (!fTickerShare)
		return fSettings->WindowRect;
	// A window that has closed left its last frame in the share; one that is
	// still open gives its current frame, unless it does not answer in time.
	if (!fTickerShare->IsClosed() && BLooper::LockValid(fTicker, kFrameLockTimeout) == B_OK) {
		BRect frame = fTickerShare->IsClosed() ? fTickerShare->Frame() : fTicker->Frame();
		fTicker->Unlock();
		return frame;
	}
	return fTickerShare->Frame();
}

void NewsvaneApp::_StopFetcher()
{
	if (fFetcher == nullptr)
		return;
	HtmlFetcher* fetcher = fFetcher;
	fFetcher = nullptr;
	if (BLooper::LockValid(fetcher) == B_OK)
		fetcher->Quit();
	else
		std::cerr << "NewsvaneApp::~NewsvaneApp: could not lock html fetcher\n";
}

bool NewsvaneApp::QuitRequested()
{
	std::cout << "app: quit requested\n";
	// A window shrunk below what the ticker needs is stored at the least size
	// it draws a line in.
	BRect frame = FitTickerFrame(_TickerFrame());
	fSettings->WindowRect = frame;
	// One write, so that the window thread's traces cannot cut into it.
	std::ostringstream line;
	line << "wnd " << frame.left << " " << frame.top << " " << frame.right << " " << frame.bottom
		 << "\n";
	std::cout << line.str() << std::flush;

	// Set before the quit request so that a download under way ends early.
	if (fFetcher != nullptr) {
		fFetcher->mustQuit = true;
		fFetcher->PostMessage(B_QUIT_REQUESTED);
	}
	if (!SaveSettings(fSettingsFile))
		std::cerr << "NewsvaneApp::QuitRequested: could not save settings\n";
	_StopFetcher();

	return BApplication::QuitRequested();
}
