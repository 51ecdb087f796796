/*
 * Spawns a program with its own environment and redirected standard streams, then follows it by
 * pid until it is reaped. The constructor does all the setup; Running, Wait and Stop share fPid
 * and fExit afterwards. A positive fPid means a child not yet reaped, and it is tested before
 * waiting or signalling, since the system may reuse the number later.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& env, const std::string& outPath,
	const std::string& errPath)
{
	std::vector<std::string> entries;
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		// "HOME=/root" is cut to "HOME"; skipping names that env holds keeps the child from
		// getting two entries for one variable.
		if (env.count(entry.substr(0, entry.find('='))) == 0)
			entries.push_back(entry);
	}
	for (const auto& [name, value] : env)
		entries.push_back(name + "=" + value);
	std::vector<char*> envp;
	for (auto& entry : entries)
		envp.push_back(entry.data());
	envp.push_back(nullptr);
	// argv points into these strings, so args must stay unchanged until the spawn.
	std::vector<std::string> args = arguments;
	std::vector<char*> argv;
	for (auto& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		0644);
	// Actions run in the order added: descriptor 1 is already open on outPath when it is
	// duplicated to 2.
	if (errPath.empty())
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
	else
		posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
			0644);
	if (argv[0] == nullptr
		|| posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
	Stop();
}

void ChildProcess::_Reaped(int status)
{
	fPid = -1;
	// A child ended by SIGKILL (9) gives 137.
	fExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Running()
{
	int status = 0;
	if (fPid > 0 && waitpid(fPid, &status, WNOHANG) == fPid)
		_Reaped(status);
	return fPid > 0;
}

int ChildProcess::Wait(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (fPid > 0) {
		int status = 0;
		if (waitpid(fPid, &status, WNOHANG) == fPid) {
			_Reaped(status);
			break;
		}
		if (system_time() > deadline)
			return -1;
		snooze(20000);
	}
	return fExit;
}

void ChildProcess::Stop()
{
	if (fPid <= 0)
		return;
	kill(fPid, SIGTERM);
	if (Wait(2000000) < 0 && fPid > 0) {
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
	fPid = -1;
}

std::string MissingTool(std::initializer_list<const char*> tools)
{
	for (const char* tool : tools) {
		if (system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
			return tool;
	}
	return "";
}
