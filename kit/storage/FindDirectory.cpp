/*
 * Maps a directory constant to a path taken from the environment, with fallbacks. The XDG lookups
 * try their own variable first and then build on the home directory, which comes from HOME or else
 * from the user database. An empty string carries the failure up to find_directory, which turns it
 * into a status. The caller's path is set only in the last step, after any directory has been
 * created.
 */
#include "FindDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Directory.h"
#include "Path.h"

namespace {

// Only absolute values count: a relative one would name a different place
// from every working directory, and the XDG rules say to ignore it.
const char* AbsoluteVariable(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string HomeDirectory()
{
	if (const char* home = AbsoluteVariable("HOME"))
		return home;
	long size = sysconf(_SC_GETPW_R_SIZE_MAX);
	// sysconf gives -1 when there is no fixed limit, hence the size of 16384.
	std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
	struct passwd entry;
	struct passwd* result = nullptr;
	// getpwuid_r returns 0 even when the user has no entry, so result must be tested too. pw_dir
	// points into buffer; the returned string copies it before buffer goes away.
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0
		&& result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
		return result->pw_dir;
	}
	return std::string();
}

std::string XdgDirectory(const char* variable, const char* fallback)
{
	if (const char* value = AbsoluteVariable(variable))
		return value;
	std::string home = HomeDirectory();
	// With a home of /home/u and the fallback ".config" this gives /home/u/.config. Without a home
	// the empty string is passed on, not "/.config".
	return home.empty() ? home : home + "/" + fallback;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string directory;
	switch (which) {
		case B_USER_DIRECTORY:
			directory = HomeDirectory();
			break;
		case B_USER_SETTINGS_DIRECTORY:
			directory = XdgDirectory("XDG_CONFIG_HOME", ".config");
			break;
		case B_USER_DATA_DIRECTORY:
			directory = XdgDirectory("XDG_DATA_HOME", ".local/share");
			break;
		case B_USER_CACHE_DIRECTORY:
			directory = XdgDirectory("XDG_CACHE_HOME", ".cache");
			break;
		case B_SYSTEM_TEMP_DIRECTORY: {
			const char* temp = AbsoluteVariable("TMPDIR");
			directory = temp != nullptr ? temp : "/tmp";
			break;
		}
		default:
			return B_BAD_VALUE;
	}
	if (directory.empty())
		return B_ENTRY_NOT_FOUND;
	if (createIt) {
		// What is created holds private data: it is the user's alone.
		status_t status = create_directory(directory.c_str(), 0700);
		if (status != B_OK)
			return status;
	}
	return path->SetTo(directory.c_str());
}
