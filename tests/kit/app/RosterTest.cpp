/*
 * Checks looking up the preferred application for a type and launching applications by their
 * desktop file, against a throwaway desktop on disk. A scenario forks, points the environment at
 * its temporary directory, installs a shell script as the browser, and then calls the library. The
 * script records its arguments in a file named after its pid, which is how a started process is
 * matched to the team id Launch returned. Failure text travels back through a pipe, so an empty
 * string means the scenario passed. The environment has to be set before the first library call in
 * that child.
 */
#include "Roster.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "MimeType.h"
#include "TempDir.h"

namespace {

// The desktop library reads the XDG variables once per process and keeps what
// it found, so every scenario runs in a child process of its own that sets up
// its own desktop before the first call. The child reports a failure as text.
std::string InFreshProcess(const std::function<std::string()>& body)
{
	int fds[2];
	if (pipe(fds) != 0)
		return "pipe failed";
	pid_t child = fork();
	if (child < 0)
		return "fork failed";
	if (child == 0) {
		close(fds[0]);
		std::string failure = body();
		ssize_t ignored = write(fds[1], failure.data(), failure.size());
		(void)ignored;
		// _exit skips static destructors and exit handlers, and the stack is not unwound, so the
		// test program's objects copied by fork, such as the caller's TempDir, are not torn down a
		// second time here.
		_exit(0);
	}
	// The parent has to drop its own write end, or read would never return 0 and the loop below
	// would hang after the child is gone.
	close(fds[1]);
	std::string failure;
	char buffer[512];
	ssize_t count;
	while ((count = read(fds[0], buffer, sizeof(buffer))) != 0) {
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0)
			break;
		failure.append(buffer, size_t(count));
	}
	close(fds[0]);
	int status = 0;
	// Waiting comes after the pipe is drained: a child with more text than the pipe holds would
	// block in write and never exit if the parent waited first.
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	// A crash may leave no text at all, so the abnormal end itself makes the result non-empty. The
	// number is the raw wait status: exit code 1 appears as 256 on Linux.
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		failure += " (child ended abnormally, status " + std::to_string(status) + ")";
	return failure;
}

// A home with nothing installed but what the scenario adds: no system
// applications, no session bus, no display.
class Desktop {
public:
	explicit Desktop(const TempDir& dir) : fDir(dir)
	{
		setenv("HOME", dir.File("home").c_str(), 1);
		setenv("XDG_DATA_HOME", dir.File("home/.local/share").c_str(), 1);
		setenv("XDG_CONFIG_HOME", dir.File("home/.config").c_str(), 1);
		setenv("XDG_DATA_DIRS", dir.File("system/share").c_str(), 1);
		setenv("XDG_CONFIG_DIRS", dir.File("system/xdg").c_str(), 1);
		setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
		unsetenv("DISPLAY");
		unsetenv("WAYLAND_DISPLAY");
		unsetenv("XDG_CURRENT_DESKTOP");
		WriteFile(dir.File("home/.local/share/applications/.keep"), "");
		WriteFile(dir.File("system/share/applications/.keep"), "");
	}

	// A stand-in browser: a script that writes how many arguments it got and
	// each of them, NUL-terminated, into received.<its pid>.
	void InstallStandIn(bool makeDefault)
	{
		std::string script = fDir.File("standin.sh");
		// The script writes to a .tmp name and renames at the end, so a reader that sees
		// received.<pid> sees it complete. For the single argument -x the file holds 1, a newline,
		// -x and a NUL.
		WriteFile(script,
			"#!/bin/sh\n"
			"out=\""
				+ fDir.File("received")
				+ ".$$\"\n"
				  "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
				  "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$out.tmp\"; done\n"
				  "mv \"$out.tmp\" \"$out\"\n");
		chmod(script.c_str(), 0755);
		WriteFile(fDir.File("home/.local/share/applications/standin.desktop"),
			"[Desktop Entry]\n"
			"Type=Application\n"
			"Name=Stand-in browser\n"
			"Exec=\""
				+ script + "\" %u\n");
		if (makeDefault) {
			WriteFile(fDir.File("home/.config/mimeapps.list"), "[Default Applications]\n"
															   "text/html=standin.desktop\n");
		}
	}

	// Waits for the stand-in started as pid to finish writing; the launch
	// itself does not wait for it.
	std::string Received(team_id pid) const
	{
		std::string path = fDir.File("received." + std::to_string(pid));
		// At most 3000 pauses of 10 ms, about 30 seconds, before giving up.
		for (int i = 0; i < 3000 && !FileExists(path); i++) {
			struct timespec pause = {0, 10 * 1000 * 1000};
			nanosleep(&pause, nullptr);
		}
		return FileExists(path) ? ReadFile(path) : "(nothing received)";
	}

	int CountReceived() const
	{
		int count = 0;
		DIR* dir = opendir(fDir.Path().c_str());
		while (struct dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
			// Files still being written carry .tmp and do not count yet. A directory that cannot
			// be opened yields 0.
			if (strncmp(entry->d_name, "received.", 9) == 0
				&& strstr(entry->d_name, ".tmp") == nullptr)
				count++;
		}
		if (dir != nullptr)
			closedir(dir);
		return count;
	}

private:
	const TempDir& fDir;
};

std::string Expected(const std::vector<std::string>& arguments)
{
	// The count in front tells one empty argument from none: one empty string gives 1, a newline
	// and a NUL, while an empty list gives 0 and a newline.
	std::string text = std::to_string(arguments.size()) + "\n";
	for (const std::string& argument : arguments)
		text += argument + '\0';
	return text;
}

}  // namespace

TEST(Roster, PreferredAppIsTheRegisteredDesktopFile)
{
	TempDir dir;
	EXPECT_EQ(InFreshProcess([&]() -> std::string {
		Desktop desktop(dir);
		desktop.InstallStandIn(true);
		char signature[B_MIME_TYPE_LENGTH];
		status_t status = BMimeType("text/html").GetPreferredApp(signature, B_OPEN);
		if (status != B_OK)
			return std::string("GetPreferredApp: ") + strerror_status(status);
		if (strcmp(signature, "standin.desktop") != 0)
			return std::string("signature ") + signature;
		return "";
	}),
		"");
}

TEST(Roster, NoPreferredAppWithoutRegistration)
{
	TempDir dir;
	EXPECT_EQ(InFreshProcess([&]() -> std::string {
		Desktop desktop(dir);
		// Installed, but associated with nothing.
		desktop.InstallStandIn(false);
		char signature[B_MIME_TYPE_LENGTH] = "untouched";
		status_t status = BMimeType("text/html").GetPreferredApp(signature, B_OPEN);
		if (status != B_ENTRY_NOT_FOUND)
			return std::string("GetPreferredApp: ") + strerror_status(status) + " " + signature;
		return "";
	}),
		"");
}

TEST(Roster, LaunchHandsEachLinkOnAsOneArgument)
{
	// Between them the links could be split at a space, dropped when empty, taken for an option or
	// expanded by a shell on the way; the last one holds UTF-8 bytes outside ASCII.
	const std::string links[] = {
		"http://example.com/a b?c=d&e=f#g",
		"",
		"-x",
		"--version",
		"it's \"quoted\" $HOME `id` ; rm -rf / | cat > x",
		"http://example.com/\xc3\xa4\xe2\x82\xac",
	};
	for (const std::string& link : links) {
		TempDir dir;
		EXPECT_EQ(InFreshProcess([&]() -> std::string {
			Desktop desktop(dir);
			desktop.InstallStandIn(true);
			const char* args[] = {link.c_str()};
			team_id team = -1;
			status_t status = be_roster->Launch("standin.desktop", 1, args, &team);
			if (status != B_OK)
				return std::string("Launch: ") + strerror_status(status);
			if (team <= 0)
				return "no team id";
			// Looking the file up by team also proves that the id is the pid of the script itself,
			// not of some helper that started it.
			std::string received = desktop.Received(team);
			if (received != Expected({link}))
				return "received \"" + received + "\"";
			return "";
		}),
			"")
			<< "link: " << link;
	}
}

TEST(Roster, TwoLaunchesStartTwoProcesses)
{
	TempDir dir;
	EXPECT_EQ(InFreshProcess([&]() -> std::string {
		Desktop desktop(dir);
		desktop.InstallStandIn(true);
		team_id teams[2] = {-1, -1};
		const char* first[] = {"http://one.example/"};
		const char* second[] = {"http://two.example/"};
		if (be_roster->Launch("standin.desktop", 1, first, &teams[0]) != B_OK
			|| be_roster->Launch("standin.desktop", 1, second, nullptr) != B_OK)
			return "a launch failed";
		if (desktop.Received(teams[0]) != Expected({first[0]}))
			return "first launch received the wrong argument";
		// The second launch passed no place for its id, so its file cannot be looked up by pid;
		// counting files is what shows it ran.
		for (int i = 0; i < 3000 && desktop.CountReceived() < 2; i++) {
			struct timespec pause = {0, 10 * 1000 * 1000};
			nanosleep(&pause, nullptr);
		}
		if (desktop.CountReceived() != 2)
			return "processes seen: " + std::to_string(desktop.CountReceived());
		return "";
	}),
		"");
}

TEST(Roster, LaunchFailures)
{
	TempDir dir;
	EXPECT_EQ(InFreshProcess([&]() -> std::string {
		Desktop desktop(dir);
		desktop.InstallStandIn(true);
		WriteFile(dir.File("home/.local/share/applications/gone.desktop"),
			"[Desktop Entry]\nType=Application\nName=Gone\nExec=" + dir.File("no-such-program")
				+ " %u\n");
		const char* args[] = {"http://example.com/"};
		const char* withNull[] = {nullptr};
		struct {
			const char* signature;
			int argc;
			const char* const* args;
			status_t expected;
		} cases[] = {
			{"nothing.desktop", 1, args, B_LAUNCH_FAILED_APP_NOT_FOUND},
			{"gone.desktop", 1, args, B_ERROR},
			{nullptr, 1, args, B_BAD_VALUE},
			{"", 1, args, B_BAD_VALUE},
			{"standin.desktop", 1, nullptr, B_BAD_VALUE},
			{"standin.desktop", 1, withNull, B_BAD_VALUE},
			{"standin.desktop", -1, args, B_BAD_VALUE},
		};
		std::string failures;
		for (const auto& testCase : cases) {
			// A value no launch would return, so any write to team on failure shows.
			team_id team = -7;
			status_t status =
				be_roster->Launch(testCase.signature, testCase.argc, testCase.args, &team);
			// A program that cannot be found may be refused when the desktop
			// file is read or when it is started; either is a failure.
			bool matches =
				testCase.expected == B_ERROR ? status != B_OK : status == testCase.expected;
			if (!matches || team != -7) {
				failures += std::string(testCase.signature ? testCase.signature : "(null)") + ": "
							+ strerror_status(status) + "; ";
			}
		}
		if (desktop.CountReceived() != 0)
			return failures + "something was launched";
		return failures;
	}),
		"");
}
