/*
 * Adds or removes the desktop entry that makes the session start Newsvane at login. RunAutostart
 * picks TurnOn or TurnOff from its argument, and both ask AutostartEntryPath where the entry
 * belongs. For "on", the path of the running program goes through DesktopExecValue into EntryText,
 * and WriteEntry stores the result. Nothing is kept between calls but the entry itself.
 */
#include "desktop/Autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Directory.h"
#include "FindDirectory.h"
#include "Path.h"

namespace {

const char* const kEntryName = "newsvane.desktop";

bool IsPlain(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
		   || strchr("/._+,:@=-", c) != nullptr;
}

std::string RunningProgram()
{
	std::vector<char> path(4096);
	// readlink adds no terminating zero, so the string is built from the length it returns. A
	// failure gives an empty string, which TurnOn reports.
	ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
	return length > 0 ? std::string(path.data(), size_t(length)) : std::string();
}

std::string EntryText(const std::string& exec)
{
	return "[Desktop Entry]\n"
		   "Type=Application\n"
		   "Name=Newsvane\n"
		   "Comment=Headlines of your news services rising through a small window\n"
		   "Exec="
		   + exec
		   + "\n"
			 "Icon=newsvane\n"
			 "Terminal=false\n"
			 "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t written = write(fd, text.data() + done, text.size() - done);
		// A signal that came before any byte was written is no failure: done is unchanged, so the
		// same bytes are tried again.
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		done += size_t(written);
	}
	return true;
}

// Written beside the entry and renamed over it, so a login never finds half
// an entry.
bool WriteEntry(const std::string& path, const std::string& text)
{
	std::string temporary = path + ".new";
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	// Flushed before the rename, since a system crash could otherwise leave the entry's name on an
	// empty file.
	bool written = WriteAll(fd, text) && fsync(fd) == 0;
	// close stands first so that the descriptor is let go even when writing failed.
	if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
		// unlink may change errno, which TurnOn prints.
		int saved = errno;
		unlink(temporary.c_str());
		errno = saved;
		return false;
	}
	return true;
}

int TurnOn()
{
	std::string path = AutostartEntryPath();
	std::string program = RunningProgram();
	std::string exec = DesktopExecValue(program);
	if (path.empty() || exec.empty()) {
		std::cerr << "newsvane: --autostart on: cannot tell "
				  << (path.empty() ? "where the autostart folder is" : "where the program is")
				  << "\n";
		return 1;
	}
	// AutostartEntryPath creates nothing, so the first "on" may have to make the folder.
	BPath folder;
	BPath(path.c_str()).GetParent(&folder);
	if (folder.Path() == nullptr || create_directory(folder.Path(), 0700) != B_OK
		|| !WriteEntry(path, EntryText(exec))) {
		std::cerr << "newsvane: --autostart on: could not write " << path << ": " << strerror(errno)
				  << "\n";
		return 1;
	}
	std::cout << "Newsvane now starts at login (" << path << " starts " << program << ")\n";
	return 0;
}

int TurnOff()
{
	std::string path = AutostartEntryPath();
	if (path.empty()) {
		std::cerr << "newsvane: --autostart off: cannot tell where the autostart folder is\n";
		return 1;
	}
	// A missing entry is already the wanted state, so "off" can be repeated.
	if (unlink(path.c_str()) != 0 && errno != ENOENT) {
		std::cerr << "newsvane: --autostart off: could not remove " << path << ": "
				  << strerror(errno) << "\n";
		return 1;
	}
	std::cout << "Newsvane no longer starts at login (" << path << " is gone)\n";
	return 0;
}

}  // namespace

int RunAutostart(const char* argument)
{
	std::string choice = argument != nullptr ? argument : "";
	if (choice == "on")
		return TurnOn();
	if (choice == "off")
		return TurnOff();
	std::cerr << "newsvane: --autostart takes on or off, not \"" << choice << "\"\n";
	return 2;
}

std::string AutostartEntryPath()
{
	BPath path;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false) != B_OK
		|| path.Append("autostart") != B_OK || path.Append(kEntryName) != B_OK
		|| path.Path() == nullptr)
		return "";
	return path.Path();
}

std::string DesktopExecValue(const std::string& program)
{
	if (program.empty() || program.find_first_of("\n\r") != std::string::npos)
		return "";
	std::string exec = program;
	bool plain = true;
	for (char c : program)
		plain = plain && IsPlain(c);
	if (!plain) {
		std::string quoted = "\"";
		for (char c : program) {
			// The path /a $b becomes "/a \$b" here and "/a \\$b" in the next loop, quotes
			// included. A backslash in the path itself ends up as four.
			if (strchr("\"`$\\", c) != nullptr)
				quoted += '\\';
			quoted += c;
		}
		quoted += '"';
		exec.clear();
		for (char c : quoted) {
			if (c == '\\')
				exec += '\\';
			exec += c;
		}
	}
	std::string escaped;
	// A single % would start a field code in an Exec value, so 50% is written 50%%.
	for (char c : exec) {
		escaped += c;
		if (c == '%')
			escaped += '%';
	}
	return escaped;
}
