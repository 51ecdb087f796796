#include "HtmlFetcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppMessages.h"
#include "Application.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "NewsService.h"
#include "NewsvaneSettings.h"

extern char** environ;

namespace {

const bigtime_t kConverterPoll = 100000;
const bigtime_t kDefaultConverterTimeout = 120000000;
const bigtime_t kDefaultConnectTimeout = 15000000;
const bigtime_t kDefaultDownloadDeadline = 120000000;
const int kDefaultReceiveTimeout = 20;

const char kHeadlines[] = "headlines.txt";
// What the converters write while they run.
const char kConverting[] = "headlines.txt.new";
// After each converter the script notes its exit status and how many lines
// the converters have written so far, one line each, for the status file.
const char kCounts[] = "headline-counts.txt";
// The converter that unpacks compressed bodies itself.
const char kFeedConverter[] = "rss.pl";
// Of an error text, what the status file keeps: its first line, this long.
const size_t kMaxErrorText = 500;

bool Exists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

// A download file that holds a page from an earlier cycle.
bool HoldsPage(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// One word for the shell whatever the text holds: single quotes, and each
// single quote inside closed, escaped and reopened.
std::string Quoted(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

void Write(BFile& file, const std::string& text)
{
	file.Write(text.data(), text.size());
}

}  // namespace

HtmlFetcher::HtmlFetcher(NewsvaneSettings* settings, BLooper* target)
	: BLooper("HtmlFetcher", B_NORMAL_PRIORITY, 100), settings(settings), mustQuit(false),
	  fTarget(target), fReceiveTimeout(kDefaultReceiveTimeout),
	  fConnectTimeout(kDefaultConnectTimeout), fDownloadDeadline(kDefaultDownloadDeadline),
	  fConverterTimeout(kDefaultConverterTimeout), fMerging(false), fMarkerPosted(false),
	  fRecord(nullptr), fFirstError(nullptr)
{
}

HtmlFetcher::~HtmlFetcher() {}

void HtmlFetcher::_Trace(const std::string& text)
{
	std::cout << text << std::flush;
}

void HtmlFetcher::_Error(const std::string& text)
{
	std::cerr << text << std::flush;
	if (fFirstError == nullptr || !fFirstError->empty())
		return;
	std::string line = text.substr(0, text.find('\n'));
	size_t end = line.find_last_not_of(" \r");
	*fFirstError = line.substr(0, end == std::string::npos ? 0 : end + 1).substr(0, kMaxErrorText);
}

void HtmlFetcher::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgFetchPages:
			_FetchRequested();
			break;
		case kMsgMergeEnd:
			fMerging = false;
			break;
		default:
			BLooper::MessageReceived(message);
			break;
	}
}

bool HtmlFetcher::QuitRequested()
{
	mustQuit = true;
	_Trace("HtmlFetcher::QuitRequested\n");
	return BLooper::QuitRequested();
}

void HtmlFetcher::SetReceiveTimeout(int seconds)
{
	fReceiveTimeout = seconds;
}

void HtmlFetcher::SetConnectTimeout(bigtime_t microseconds)
{
	fConnectTimeout = microseconds;
}

void HtmlFetcher::SetDownloadDeadline(bigtime_t microseconds)
{
	fDownloadDeadline = microseconds;
}

void HtmlFetcher::SetConverterTimeout(bigtime_t microseconds)
{
	fConverterTimeout = microseconds;
}

void HtmlFetcher::_FetchRequested()
{
	// Every request queued before the end of a cycle came while it ran or
	// waited to run: it is merged into that cycle. The marker posted at the
	// cycle's end shows where those requests end in the queue.
	if (fMerging) {
		_Trace("HtmlFetcher: fetch request merged into the last cycle\n");
		if (!fMarkerPosted)
			fMarkerPosted = PostMessage(kMsgMergeEnd) == B_OK;
		return;
	}
	_FetchCycle();
	fMerging = true;
	// A full queue has room again once the next request is taken from it.
	fMarkerPosted = PostMessage(kMsgMergeEnd) == B_OK;
}

void HtmlFetcher::_FetchCycle()
{
	_StartStatus();
	if (FetchPages()) {
		fStatus.converted = time(nullptr);
		fStatus.converterError.clear();
		fFirstError = &fStatus.converterError;
		if (ExecScripts())
			_CountHeadlines(settings->ServicesDirectory());
		fFirstError = nullptr;
	}
	_WriteStatus();
	_Trace("Fetchpages end\n");
}

std::string HtmlFetcher::_ConverterLine(const std::string& directory, const NewsService* service,
	bool first) const
{
	std::string converting = Quoted(directory + "/" + kConverting);
	return "perl " + Quoted(directory + "/" + service->ScriptFile) + " < "
		   + Quoted(directory + "/" + service->ServiceName + "-down.html")
		   + (first ? " > " : " >> ") + converting + "\n" + "echo \"$? $(wc -l < " + converting
		   + ")\" >> " + Quoted(directory + "/" + kCounts) + "\n";
}

void HtmlFetcher::_StartStatus()
{
	// Services that left the list leave the file; those this cycle does not
	// reach (a quit) keep what the last one found.
	FetchStatus previous;
	std::string ignored;
	previous.Read(settings->ServicesDirectory(), &ignored);
	fStatus = FetchStatus();
	fStatus.converted = previous.converted;
	fStatus.converterError = previous.converterError;
	for (int32 i = 0; i < settings->Services.CountItems(); i++) {
		NewsService* service = settings->ServiceAt(i);
		if (service == nullptr || fStatus.Find(service->ServiceName) != nullptr)
			continue;
		const ServiceFetchStatus* known = previous.Find(service->ServiceName);
		fStatus.services.push_back(known != nullptr ? *known : ServiceFetchStatus());
		fStatus.services.back().name = service->ServiceName;
		fStatus.services.back().address = service->HttpAddress;
	}
}

void HtmlFetcher::_CountHeadlines(const std::string& directory)
{
	FILE* counts = fopen((directory + "/" + kCounts).c_str(), "r");
	if (counts == nullptr)
		return;
	long previousTotal = 0;
	for (const std::string& name : fConverted) {
		int status = 0;
		long total = 0;
		if (fscanf(counts, "%d %ld", &status, &total) != 2)
			break;
		ServiceFetchStatus* record = fStatus.Find(name);
		if (record != nullptr) {
			record->headlines = (int)(total >= previousTotal ? total - previousTotal : 0);
			if (status != 0 && record->error.empty())
				record->error = "its converter ended with status " + std::to_string(status);
		}
		previousTotal = total;
	}
	fclose(counts);
}

void HtmlFetcher::_WriteStatus()
{
	std::string directory = settings->ServicesDirectory();
	std::string error;
	if (!directory.empty() && !fStatus.Write(directory, &error))
		_Error("HtmlFetcher::FetchPages: could not write the fetch status: " + error + "\n");
}

bool HtmlFetcher::FetchPages()
{
	std::string directory = settings->ServicesDirectory();
	std::string endMarker = directory + "/foo.out";
	if (Exists(endMarker)) {
		if (unlink(endMarker.c_str()) != 0) {
			_Error("HtmlFetcher::FetchPages: could not remove foo.out file\n");
			return false;
		}
		_Trace("deleted foo.out\n");
	}

	BFile script;
	if (!directory.empty())
		script.SetTo((directory + "/Convert.sh").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (directory.empty() || script.InitCheck() != B_OK) {
		std::cerr << "HtmlFetcher::FetchPages: unable to open script\n";
		return false;
	}
	Write(script, "#!/bin/sh\n");
	_Trace("HtmlFetcher::FetchPages\n");
	unlink((directory + "/" + kCounts).c_str());
	fConverted.clear();

	settings->updating = true;
	bool anyLine = false;
	for (int32 i = 0; i < settings->Services.CountItems() && !mustQuit; i++) {
		NewsService* service = settings->ServiceAt(i);
		if (service != nullptr && _FetchService(directory, service)) {
			Write(script, _ConverterLine(directory, service, !anyLine));
			fConverted.push_back(service->ServiceName);
			anyLine = true;
		}
	}
	// A conversion started now would be stopped at once.
	if (mustQuit) {
		settings->updating = false;
		return false;
	}
	// The converters write beside the headline file, which gets their output
	// only once all of them have run: a run that is killed or fails on the
	// way leaves the last good headlines as they were.
	if (anyLine)
		Write(script, "mv -f " + Quoted(directory + "/" + kConverting) + " "
						  + Quoted(directory + "/" + kHeadlines) + " || exit 1\n");
	Write(script, "echo end >" + Quoted(endMarker) + "\n");
	settings->updating = false;
	return true;
}

bool HtmlFetcher::_FetchService(const std::string& directory, const NewsService* service)
{
	std::string download = directory + "/" + service->ServiceName + "-down.html";
	settings->updateService = service->ServiceName;
	ServiceFetchStatus* record = fStatus.Add(service->ServiceName);
	*record = ServiceFetchStatus();
	record->name = service->ServiceName;
	record->address = service->HttpAddress;
	record->fetched = time(nullptr);
	fRecord = record;
	fFirstError = &record->error;
	bool saved = _SaveURL(service->HttpAddress, BPath(download.c_str()),
		service->ScriptFile == kFeedConverter);
	fRecord = nullptr;
	fFirstError = nullptr;
	if (saved) {
		_Trace("Fetch pages success\n");
		return true;
	}
	_Error("HtmlFetcher::FetchPages: could not save url\n");
	// The page of an earlier cycle keeps the service's headlines until the
	// server answers again.
	return !mustQuit && HoldsPage(download);
}

bool HtmlFetcher::ExecScripts()
{
	_Trace("executing perl scripts ... ");
	std::string directory = settings->ServicesDirectory();
	BDirectory servicesDirectory(directory.c_str());
	if (directory.empty() || servicesDirectory.InitCheck() != B_OK) {
		_Error("HtmlFetcher::ExecScripts: could not find directory " + directory + "\n");
		return false;
	}
	std::string scriptPath = directory + "/Convert.sh";

	BEntry shellEntry("/bin/sh");
	if (shellEntry.InitCheck() != B_OK) {
		_Error("HtmlFetcher::ExecScripts: could not set Bentry of " + scriptPath + "\n");
		return false;
	}
	entry_ref shellRef;
	if (shellEntry.GetRef(&shellRef) != B_OK) {
		_Error("HtmlFetcher::ExecScripts: unable to get entry ref\n");
		return false;
	}

	_Trace("launching ... ");
	_Trace("fetch: trying to acquire semaphore ..");
	if (acquire_sem(settings->headlineSem) != B_OK) {
		_Error("HtmlFetcher::ExecScripts: unable to get semaphore\n");
		return false;
	}
	_Trace(" ok \nlaunching ...");

	pid_t shell = -1;
	if (!_LaunchShell(scriptPath, &shell)) {
		_Error("HtmlFetcher::ExecScripts: unable to launch\n");
		_Trace("releasing sem .. ");
		release_sem(settings->headlineSem);
		_Trace(" ok \n");
		return false;
	}
	_Trace(" ok\n");
	bool ended = _RunConverters(shell, directory);
	_Trace("releasing sem .. ");
	release_sem(settings->headlineSem);
	_Trace(" ok \n");
	if (!ended)
		return false;

	BLooper* target = fTarget != nullptr ? fTarget : be_app;
	if (target != nullptr)
		target->PostMessage(kMsgHeadlinesChanged);
	return true;
}

bool HtmlFetcher::_LaunchShell(const std::string& scriptPath, pid_t* shell)
{
	// The shell gets a process group of its own, so that converters that
	// have to be stopped can be stopped with everything they started, and
	// none of this process's descriptors (sockets, files) but the standard
	// three.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t signals;
	sigemptyset(&signals);
	posix_spawnattr_setsigmask(&attributes, &signals);
	sigemptyset(&signals);
	for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
		sigaddset(&signals, signal);
	posix_spawnattr_setsigdefault(&attributes, &signals);
	posix_spawnattr_setpgroup(&attributes, 0);
	posix_spawnattr_setflags(&attributes,
		POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	char shellPath[] = "/bin/sh";
	char* arguments[] = {shellPath, const_cast<char*>(scriptPath.c_str()), nullptr};
	int started = posix_spawn(shell, shellPath, &actions, &attributes, arguments, environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	return started == 0;
}

bool HtmlFetcher::_RunConverters(pid_t shell, const std::string& directory)
{
	_Trace("waiting for perl to end ...");
	bool reaped = false;
	bool ended = _WaitForConverters(shell, directory + "/foo.out", &reaped);
	// Nothing may write the converters' file once the lock is released, not
	// even a converter whose shell has died under it.
	if (!ended)
		kill(-shell, SIGKILL);
	if (!reaped) {
		while (waitpid(shell, nullptr, 0) < 0 && errno == EINTR)
			;
	}
	if (ended)
		_Trace(" ok\n");
	else
		unlink((directory + "/" + kConverting).c_str());
	return ended;
}

bool HtmlFetcher::_WaitForConverters(pid_t shell, const std::string& endMarker, bool* reaped)
{
	bigtime_t deadline = system_time() + fConverterTimeout;
	while (!Exists(endMarker)) {
		if (mustQuit) {
			_Error("HtmlFetcher::ExecScripts: must quit\n");
			return false;
		}
		if (!*reaped) {
			pid_t result = waitpid(shell, nullptr, WNOHANG);
			if (result == shell || (result < 0 && errno == ECHILD))
				*reaped = true;
		}
		if (*reaped && !Exists(endMarker)) {
			_Error("HtmlFetcher::ExecScripts: converter script ended without foo.out\n");
			return false;
		}
		if (system_time() >= deadline) {
			_Error("HtmlFetcher::ExecScripts: converters did not end within "
				   + std::to_string(fConverterTimeout / 1000000) + " seconds\n");
			return false;
		}
		snooze(kConverterPoll);
	}
	// The end line is the script's last: the shell is about to exit.
	if (!*reaped) {
		bigtime_t until = system_time() + 5000000;
		while (system_time() < until) {
			pid_t result = waitpid(shell, nullptr, WNOHANG);
			if (result == shell || (result < 0 && errno != EINTR)) {
				*reaped = true;
				break;
			}
			snooze(1000);
		}
		if (!*reaped)
			kill(-shell, SIGKILL);
	}
	return true;
}
