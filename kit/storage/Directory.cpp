/*
 * Walks, counts and searches one directory through a POSIX directory stream, and creates missing
 * directory chains. SetTo opens the stream and stores the path and status; the other methods test
 * that status first, since the stream is open only while it is B_OK. GetNextEntry and Rewind share
 * the stream's position, whereas lookups work from the stored path and leave the position alone.
 * Results go out through a BEntry supplied by the caller.
 */
#include "Directory.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "Entry.h"
#include "StoragePrivate.h"

namespace {

// Compares whole names, so a hidden file such as ".profile" is still listed and counted.
bool IsDotEntry(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

bool MatchesFlavor(mode_t mode, int32 nodeFlags)
{
	// Flags of 0 mean no filter, the same as B_ANY_NODE.
	if (nodeFlags == 0 || (nodeFlags & B_ANY_NODE) == B_ANY_NODE)
		return true;
	if (S_ISREG(mode))
		return (nodeFlags & B_FILE_NODE) != 0;
	if (S_ISLNK(mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	if (S_ISDIR(mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	// Devices, pipes and sockets count as files.
	return (nodeFlags & B_FILE_NODE) != 0;
}

}  // namespace

BDirectory::BDirectory() : fDir(nullptr), fStatus(B_NO_INIT) {}

BDirectory::BDirectory(const char* path) : fDir(nullptr), fStatus(B_NO_INIT)
{
	SetTo(path);
}

BDirectory::~BDirectory()
{
	Unset();
}

status_t BDirectory::InitCheck() const
{
	return fStatus;
}

// The old directory is closed before the new one is tried, so a failed call leaves the object
// without a directory and keeps the error for InitCheck.
status_t BDirectory::SetTo(const char* path)
{
	std::string absolute = BPrivate::AbsolutePath(path);
	Unset();
	if (path == nullptr || path[0] == '\0') {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	if (absolute.empty()) {
		fStatus = B_ENTRY_NOT_FOUND;
		return fStatus;
	}
	DIR* dir = opendir(absolute.c_str());
	if (dir == nullptr) {
		fStatus = status_for_errno(errno);
		return fStatus;
	}
	fDir = dir;
	fPath = absolute;
	fStatus = B_OK;
	return fStatus;
}

void BDirectory::Unset()
{
	if (fDir != nullptr)
		closedir(static_cast<DIR*>(fDir));
	// Clearing the pointer keeps a second Unset, or the destructor, from closing the stream twice.
	fDir = nullptr;
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	for (;;) {
		// readdir returns null both at the end and on failure; only errno tells them apart, and it
		// is not reset on success.
		errno = 0;
		struct dirent* item = readdir(static_cast<DIR*>(fDir));
		if (item == nullptr) {
			entry->Unset();
			return errno == 0 ? B_ENTRY_NOT_FOUND : status_for_errno(errno);
		}
		if (IsDotEntry(item->d_name))
			continue;
		// The root already ends in a slash: "/" and "etc" give "/etc", while "/usr" and "lib" give
		// "/usr/lib".
		std::string path = fPath == "/" ? fPath + item->d_name : fPath + "/" + item->d_name;
		return entry->SetTo(path.c_str(), traverse);
	}
}

status_t BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	rewinddir(static_cast<DIR*>(fDir));
	return B_OK;
}

// Counts on a stream of its own so that a listing in progress goes on where
// it was.
int32 BDirectory::CountEntries()
{
	if (fStatus != B_OK)
		return fStatus;
	// An error status is returned in place of the count.
	DIR* dir = opendir(fPath.c_str());
	if (dir == nullptr)
		return status_for_errno(errno);
	int32 count = 0;
	while (struct dirent* item = readdir(dir)) {
		if (!IsDotEntry(item->d_name))
			count++;
	}
	closedir(dir);
	return count;
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (path == nullptr || path[0] == '\0' || entry == nullptr) {
		if (entry != nullptr)
			entry->Unset();
		return B_BAD_VALUE;
	}
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	std::string absolute = BPrivate::AbsolutePath(fPath, path);
	struct stat status;
	// With traverse a dangling link fails here; without it the link itself is enough.
	int result = traverse ? stat(absolute.c_str(), &status) : lstat(absolute.c_str(), &status);
	if (result != 0) {
		// Saved first, because calls made by Unset could change errno.
		status_t error = status_for_errno(errno);
		entry->Unset();
		return error;
	}
	return entry->SetTo(absolute.c_str(), traverse);
}

// A relative path is looked up below this directory; an absolute one counts
// only when it lies inside it. A link is judged as a link.
bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (fStatus != B_OK || path == nullptr || path[0] == '\0')
		return false;
	std::string absolute = BPrivate::AbsolutePath(fPath, path);
	if (absolute == fPath)
		return false;
	// The closing slash keeps siblings out: for "/tmp/a" the prefix "/tmp/a/" rejects "/tmp/ab".
	std::string prefix = fPath == "/" ? fPath : fPath + "/";
	if (absolute.compare(0, prefix.size(), prefix) != 0)
		return false;
	struct stat status;
	return lstat(absolute.c_str(), &status) == 0 && MatchesFlavor(status.st_mode, nodeFlags);
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	return entry->SetTo(fPath.c_str());
}

const char* BDirectory::PathName() const
{
	// The pointer is valid only until the next SetTo or Unset, or the object's end.
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

// #pragma mark - create_directory

status_t create_directory(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string absolute = BPrivate::AbsolutePath(path);
	if (absolute.empty())
		return B_ENTRY_NOT_FOUND;
	// Each missing directory from the top down; a component that exists must
	// be a directory (or a link to one).
	size_t slash = 0;
	while (slash != std::string::npos) {
		// For "/a/b" the parts are "/a", then "/a/b" when no slash is left and substr takes the
		// whole string, which ends the loop.
		slash = absolute.find('/', slash + 1);
		std::string part = absolute.substr(0, slash);
		if (mkdir(part.c_str(), mode) == 0)
			continue;
		// Kept because stat overwrites errno, and mkdir's error is the one to report.
		int error = errno;
		struct stat status;
		if (stat(part.c_str(), &status) == 0) {
			if (!S_ISDIR(status.st_mode))
				return B_NOT_A_DIRECTORY;
			continue;
		}
		return status_for_errno(error);
	}
	return B_OK;
}
