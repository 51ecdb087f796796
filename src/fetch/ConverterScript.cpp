// The converter run of the fetch cycle: the lines of "Convert.sh", the shell
// that runs them while the fetcher holds "HeadlineLock", the wait for its end
// marker "foo.out", and what is made of the converters' outputs afterwards.
//
// Each converter runs as
//
//     printf '<mark> begin 3\n' >&2
//     timeout --foreground -k 2 30 perl CONVERTER < NAME-down.html > NAME-headlines.txt.new
//     printf '<mark> end 3 %d\n' $? >&2
//
// under "set -C" (so the shell makes its outputs with O_EXCL and never writes
// through a link planted under their names) and "ulimit -v" (the memory
// limit of each converter). timeout stays in the shell's process group, so
// that a run stopped as a whole is stopped with every converter. The marks
// tell the fetcher, which reads the shell's standard error through a pipe
// (ConverterOutput), how each converter ended and what it said.

#include "fetch/HtmlFetcher.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/AppMessages.h"
#include "Application.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "settings/ServicesLocation.h"

#include "fetch/FetchPrivate.h"
#include "fetch/FreshFile.h"

extern char** environ;

namespace {

const bigtime_t kConverterPoll = 100000;
// After its share a converter is asked to end, then killed this much later.
const char kKillAfter[] = "2";
// What one call takes from the pipe at the most before it looks at the
// clock again.
const size_t kMaxReadAtOnce = 1024 * 1024;
// A converter's output that is larger is not taken into the headline file,
// which the ticker would refuse whole.
const size_t kMaxServiceOutput = 64 * 1024 * 1024;

const char kHeadlines[] = "headlines.txt";
const char kHeadlinesTemporary[] = "headlines.txt.new";
// After each run, per converter in the script's order: its exit status and
// the lines the headline file holds up to its service's, for whoever looks.
const char kCounts[] = "headline-counts.txt";

// Seconds as the user reads them and timeout takes them: "30", "0.5".
std::string Seconds(bigtime_t microseconds)
{
	char text[32];
	snprintf(text, sizeof(text), "%.3f", microseconds / 1e6);
	std::string seconds = text;
	seconds.erase(seconds.find_last_not_of('0') + 1);
	if (!seconds.empty() && seconds.back() == '.')
		seconds.pop_back();
	return seconds;
}

std::string ServiceOutput(const std::string& directory, const std::string& name)
{
	return directory + "/" + name + kServiceHeadlinesSuffix;
}

// Whether the shell has ended, leaving it to be reaped: until then its
// process group cannot be another's.
bool ShellExited(pid_t shell)
{
	siginfo_t info;
	info.si_pid = 0;
	int result = waitid(P_PID, (id_t)shell, &info, WEXITED | WNOHANG | WNOWAIT);
	return (result == 0 && info.si_pid == shell) || (result < 0 && errno == ECHILD);
}

void PassOn(const std::string& text)
{
	if (!text.empty())
		std::cerr << text << std::flush;
}

}  // namespace

std::chrono::steady_clock::duration HtmlFetcher::_Share() const
{
	return std::chrono::microseconds(fConverterShare.load());
}

std::string HtmlFetcher::_ScriptStart() const
{
	return "set -C\nulimit -v " + std::to_string(kConverterMemory / 1024) + "\n";
}

std::string HtmlFetcher::_ConverterLine(const std::string& directory, const NewsService* service,
	size_t index) const
{
	return fOutput->BeginCommand(index) + "timeout --foreground -k " + kKillAfter + " "
		   + Seconds(fConverterShare) + " perl "
		   + ShellQuoted(directory + "/" + service->ScriptFile) + " < "
		   + ShellQuoted(directory + "/" + service->ServiceName + "-down.html") + " > "
		   + ShellQuoted(ServiceOutput(directory, service->ServiceName) + ".new") + "\n"
		   + fOutput->EndCommand(index);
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

	// The shell makes the converters' outputs anew and fails on anything in
	// their place.
	_RemoveConverterOutputs(directory);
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
	if (ended)
		_InstallHeadlines(directory);
	else
		_RemoveConverterOutputs(directory);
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
	int errorPipe[2];
	if (pipe2(errorPipe, O_CLOEXEC) != 0)
		return false;
	// The shell gets a process group of its own, so that converters that
	// have to be stopped can be stopped with everything they started, and
	// none of this process's descriptors (sockets, files) but standard input
	// and output and, as its standard error, the pipe.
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
	posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	char shellPath[] = "/bin/sh";
	char* arguments[] = {shellPath, const_cast<char*>(scriptPath.c_str()), nullptr};
	int started = posix_spawn(shell, shellPath, &actions, &attributes, arguments, environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(errorPipe[1]);
	if (started != 0) {
		close(errorPipe[0]);
		return false;
	}
	fcntl(errorPipe[0], F_SETFL, fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
	fErrorPipe = errorPipe[0];
	return true;
}

bool HtmlFetcher::_RunConverters(pid_t shell, const std::string& directory)
{
	_Trace("waiting for perl to end ...");
	bool exited = false;
	bool ended = _WaitForConverters(shell, directory + "/foo.out", &exited);
	// Nothing may write the converters' files once the lock is released,
	// not even a converter whose shell has died under it or one that left
	// a child of its own behind. The shell is not reaped before, so the
	// group is still the run's.
	kill(-shell, SIGKILL);
	while (waitpid(shell, nullptr, 0) < 0 && errno == EINTR)
		;
	// What the shell wrote is in the pipe now.
	_ReadConverterErrors(0);
	if (fErrorPipe >= 0) {
		PassOn(fOutput->Finish());
		close(fErrorPipe);
		fErrorPipe = -1;
	}
	if (ended)
		_Trace(" ok\n");
	else
		unlink((directory + "/" + kHeadlinesTemporary).c_str());
	return ended;
}

bool HtmlFetcher::_WaitForConverters(pid_t shell, const std::string& endMarker, bool* exited)
{
	bigtime_t start = system_time();
	while (!FetchPathExists(endMarker)) {
		if (mustQuit) {
			_Error("HtmlFetcher::ExecScripts: must quit\n");
			return false;
		}
		if (!*exited)
			*exited = ShellExited(shell);
		if (*exited && !FetchPathExists(endMarker)) {
			_Error("HtmlFetcher::ExecScripts: converter script ended without foo.out\n");
			return false;
		}
		// A converter stopped at the end of its share costs the others
		// nothing of theirs.
		bigtime_t allowed =
			fConverterTimeout + fConverterShare * fOutput->CountStopped(kStoppedStatus, _Share());
		if (system_time() - start >= allowed) {
			_Error("HtmlFetcher::ExecScripts: converters did not end within "
				   + std::to_string(allowed / 1000000) + " seconds\n");
			return false;
		}
		_ReadConverterErrors(kConverterPoll);
	}
	// The end line is the script's last: the shell is about to exit.
	bigtime_t until = system_time() + 5000000;
	while (!*exited && system_time() < until) {
		*exited = ShellExited(shell);
		if (!*exited)
			_ReadConverterErrors(1000);
	}
	return true;
}

void HtmlFetcher::_ReadConverterErrors(bigtime_t wait)
{
	if (fErrorPipe < 0) {
		snooze(wait);
		return;
	}
	struct pollfd entry = {fErrorPipe, POLLIN, 0};
	if (wait > 0 && poll(&entry, 1, (int)((wait + 999) / 1000)) <= 0)
		return;
	char buffer[65536];
	for (size_t taken = 0; taken < kMaxReadAtOnce;) {
		ssize_t got = read(fErrorPipe, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got > 0) {
			PassOn(fOutput->Add(buffer, (size_t)got));
			taken += (size_t)got;
			continue;
		}
		if (got == 0) {
			// Nobody holds the pipe any more; the rest of the wait is
			// slept.
			PassOn(fOutput->Finish());
			close(fErrorPipe);
			fErrorPipe = -1;
		}
		break;
	}
}

void HtmlFetcher::_InstallHeadlines(const std::string& directory)
{
	// The output of each converter that ended well takes the place of its
	// service's last one; the others keep theirs.
	bool anyNew = false;
	std::vector<std::string> failures(fConverted.size());
	for (size_t i = 0; i < fConverted.size(); i++) {
		std::string output = ServiceOutput(directory, fConverted[i]);
		std::string temporary = output + ".new";
		ConverterOutput::Result result = fOutput->At(i);
		if (result.status == 0 && rename(temporary.c_str(), output.c_str()) == 0) {
			anyNew = true;
			continue;
		}
		failures[i] = result.status == 0
						  ? std::string("its headlines could not be kept: ") + strerror(errno)
						  : _ConverterFailure(result);
		unlink(temporary.c_str());
	}

	std::string headlines;
	std::string counts;
	long total = 0;
	for (size_t i = 0; i < fConverted.size(); i++) {
		std::string lines;
		std::string output = ServiceOutput(directory, fConverted[i]);
		if (!ReadRegularFile(output, kMaxServiceOutput, &lines) && errno != ENOENT
			&& failures[i].empty())
			failures[i] = "its headlines cannot be read from " + output + ": " + strerror(errno);
		long count = 0;
		for (char c : lines)
			count += c == '\n';
		headlines += lines;
		total += count;
		counts += std::to_string(fOutput->At(i).status) + " " + std::to_string(total) + "\n";

		ServiceFetchStatus* record = fStatus.Find(fConverted[i]);
		if (record != nullptr)
			record->headlines = (int)count;
		if (failures[i].empty())
			continue;
		std::string failure = failures[i];
		if (count > 0)
			failure +=
				"; the " + std::to_string(count) + " headlines of its last good run are kept";
		std::cerr << "HtmlFetcher::ExecScripts: " << fConverted[i] << ": " << failure << "\n"
				  << std::flush;
		if (record != nullptr && record->error.empty())
			record->error = failure;
	}

	// A run in which no converter ended well has nothing new to show.
	std::string error;
	if (anyNew
		&& !ReplaceFile(directory + "/" + kHeadlinesTemporary, directory + "/" + kHeadlines,
			headlines, &error))
		_Error("HtmlFetcher::ExecScripts: could not write the headlines: " + error + "\n");
	int countsFile = CreateFresh(directory + "/" + kCounts);
	if (countsFile >= 0) {
		write_fully(countsFile, counts.data(), counts.size());
		close(countsFile);
	}
}

std::string HtmlFetcher::_ConverterFailure(const ConverterOutput::Result& result) const
{
	if (ConverterOutput::WasStopped(result, kStoppedStatus, _Share()))
		return "its converter was stopped after its share of " + Seconds(fConverterShare)
			   + " seconds";
	if (result.status < 0)
		return "its converter gave no exit status";
	std::string failure = "its converter ended with status " + std::to_string(result.status);
	if (!result.lastLine.empty())
		failure += ": " + result.lastLine;
	return failure;
}

void HtmlFetcher::_RemoveConverterOutputs(const std::string& directory) const
{
	for (const std::string& name : fConverted)
		unlink((ServiceOutput(directory, name) + ".new").c_str());
}
