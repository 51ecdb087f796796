#include "settings/ServicesLocation.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>

#include "Directory.h"
#include "FindDirectory.h"
#include "Path.h"

const char* const kServiceHeadlinesSuffix = "-headlines.txt";
const char* const kInstanceLockFileName = ".newsvane.lock";
const char* const kRaiseRequestFileName = ".newsvane.raise";
const char* const kShippedRecordFileName = ".newsvane-shipped";

namespace {

const char* const kServicesLeaf = "Services";
const char* const kUserServicesPath = "newsvane/Services";

// The files the fetch cycle writes into the services directory.
const char* const kWorkingFiles[] = {"Convert.sh", "headlines.txt", "headlines.txt.new", "foo.out",
	"headline-counts.txt", "fetch-status.txt", "fetch-status.txt.new"};
const char* const kDownloadSuffix = "-down.html";
// A download is written beside its old copy first, under this suffix.
const char* const kDownloadTemporarySuffix = "-down.html.new";
const char* const kServiceHeadlinesTemporarySuffix = "-headlines.txt.new";
// A seeded copy is written under this prefix and linked into place.
const char* const kSeedTemporaryPrefix = ".newsvane-seed-";

bool EndsWith(const std::string& text, const std::string& end)
{
	return text.size() >= end.size()
		   && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool HasControl(const std::string& text)
{
	return std::any_of(text.begin(), text.end(),
		[](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

bool IsDirectory(const std::string& path)
{
	struct stat status;
	return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0;
}

// Whether this user may make and remove files in the directory. The
// superuser passes every access check, so for it a directory whose mode lets
// nobody write counts as read-only: it was made so on purpose (an installed
// tree), and writing there anyway would leave the user's files in it.
bool MayWriteIn(const std::string& path)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
		return false;
	if (access(path.c_str(), W_OK | X_OK) != 0)
		return false;
	return geteuid() != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Whether the directory could be made: the nearest part of its path that
// exists must be a directory the user may write in.
bool MayMake(const std::string& path)
{
	std::string existing = path;
	while (!Exists(existing)) {
		size_t slash = existing.find_last_of('/');
		if (slash == std::string::npos || slash == 0)
			return MayWriteIn("/");
		existing.erase(slash);
	}
	return MayWriteIn(existing);
}

// The name of the user with that id, or the id in digits.
std::string UserName(uid_t uid)
{
	std::vector<char> buffer(16384);
	struct passwd entry;
	struct passwd* found = nullptr;
	if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
		return found->pw_name;
	return std::to_string(uid);
}

// Whether gid is the user's own group: the user's primary group, named after
// the user, with nobody else listed in it.
bool IsPrivateGroup(gid_t gid, uid_t uid)
{
	std::vector<char> userBuffer(16384);
	struct passwd user;
	struct passwd* foundUser = nullptr;
	if (getpwuid_r(uid, &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0
		|| foundUser == nullptr || user.pw_gid != gid)
		return false;
	std::vector<char> groupBuffer(65536);
	struct group group;
	struct group* foundGroup = nullptr;
	if (getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0
		|| foundGroup == nullptr || strcmp(group.gr_name, user.pw_name) != 0)
		return false;
	for (char** member = group.gr_mem; *member != nullptr; member++) {
		if (strcmp(*member, user.pw_name) != 0)
			return false;
	}
	return true;
}

std::string GroupName(gid_t gid)
{
	std::vector<char> buffer(65536);
	struct group entry;
	struct group* found = nullptr;
	if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
		return found->gr_name;
	return std::to_string(gid);
}

std::string ModeText(mode_t mode)
{
	char text[8];
	snprintf(text, sizeof(text), "%04o", (unsigned)(mode & 07777));
	return text;
}

std::set<std::string> ReadShippedRecord(const std::string& directory)
{
	std::set<std::string> names;
	std::ifstream record(directory + "/" + kShippedRecordFileName);
	std::string name;
	while (std::getline(record, name)) {
		if (!name.empty())
			names.insert(name);
	}
	return names;
}

bool WriteAll(int fd, const char* bytes, size_t length)
{
	while (length > 0) {
		ssize_t written = write(fd, bytes, length);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		bytes += written;
		length -= size_t(written);
	}
	return true;
}

// Writes bytes to a new temporary file in directory, synced; its path, or
// empty on failure.
std::string WriteTemporary(const std::string& directory, const std::string& bytes, mode_t mode)
{
	std::string path = directory + "/" + kSeedTemporaryPrefix + "XXXXXX";
	std::vector<char> name(path.begin(), path.end());
	name.push_back('\0');
	int fd = mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0)
		return "";
	bool written =
		WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
	if (close(fd) != 0 || !written) {
		unlink(name.data());
		return "";
	}
	return name.data();
}

bool ReadWhole(const std::string& path, std::string* bytes, mode_t* mode)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat status;
	bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
	char buffer[16384];
	while (ok) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			ok = false;
		if (got <= 0)
			break;
		bytes->append(buffer, size_t(got));
	}
	close(fd);
	if (ok)
		*mode = (status.st_mode & 0777) | S_IRUSR | S_IWUSR;
	return ok;
}

// Copies the shipped file to target unless something is there already: the
// copy is linked into place, which never replaces a file the user made
// meanwhile, and a start that dies while copying leaves no half a converter.
bool CopyShipped(const std::string& source, const std::string& directory, const std::string& target)
{
	std::string bytes;
	mode_t mode = 0644;
	if (!ReadWhole(source, &bytes, &mode))
		return false;
	std::string temporary = WriteTemporary(directory, bytes, mode);
	if (temporary.empty())
		return false;
	bool linked = link(temporary.c_str(), target.c_str()) == 0 || errno == EEXIST;
	unlink(temporary.c_str());
	return linked;
}

bool WriteShippedRecord(const std::string& directory, const std::set<std::string>& names)
{
	std::string text;
	for (const std::string& name : names)
		text += name + "\n";
	std::string temporary = WriteTemporary(directory, text, 0644);
	if (temporary.empty())
		return false;
	std::string record = directory + "/" + kShippedRecordFileName;
	if (rename(temporary.c_str(), record.c_str()) != 0) {
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

// The names of the regular files the program ships in its own directory.
std::vector<std::string> ShippedNames(const std::string& shipped)
{
	std::vector<std::string> names;
	DIR* directory = opendir(shipped.c_str());
	if (directory == nullptr)
		return names;
	while (dirent* entry = readdir(directory)) {
		std::string name = entry->d_name;
		// A name with a line end could not be kept in the record.
		if (name.empty() || name[0] == '.' || HasControl(name) || IsProgramFileName(name))
			continue;
		struct stat status;
		if (stat((shipped + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
			names.push_back(name);
	}
	closedir(directory);
	std::sort(names.begin(), names.end());
	return names;
}

void SeedFromShipped(const std::string& directory, const std::string& shipped)
{
	std::set<std::string> given = ReadShippedRecord(directory);
	bool changed = false;
	for (const std::string& name : ShippedNames(shipped)) {
		if (given.count(name) > 0)
			continue;
		std::string target = directory + "/" + name;
		// A file of that name that is there already is the user's own.
		if (!Exists(target) && !CopyShipped(shipped + "/" + name, directory, target)) {
			std::cerr << "NewsvaneSettings::ReadServices: could not copy " << shipped << "/" << name
					  << " to " << directory << ": " << strerror(errno) << "\n";
			continue;
		}
		given.insert(name);
		changed = true;
	}
	if (changed && !WriteShippedRecord(directory, given)) {
		std::cerr << "NewsvaneSettings::ReadServices: could not write " << directory << "/"
				  << kShippedRecordFileName << "\n";
	}
}

}  // namespace

std::string ProgramServicesDirectory(const std::string& appPath)
{
	if (appPath.empty())
		return "";
	BPath path(appPath.c_str());
	if (path.InitCheck() != B_OK || path.Append(kServicesLeaf) != B_OK || path.Path() == nullptr)
		return "";
	return path.Path();
}

std::string UserServicesDirectory()
{
	BPath path;
	if (find_directory(B_USER_DATA_DIRECTORY, &path, false) != B_OK
		|| path.Append(kUserServicesPath) != B_OK || path.Path() == nullptr)
		return "";
	return path.Path();
}

std::string ResolveServicesDirectory(const std::string& appPath)
{
	std::string program = ProgramServicesDirectory(appPath);
	if (program.empty())
		return "";
	// Anything but a directory there is a fault to report, not a reason to
	// move: the scan then says it cannot make the directory. One that others
	// may write too (a group-writable install) is shared, not the user's:
	// the user's own copy is safe to run converters in.
	std::string why;
	bool writable = Exists(program)
						? !IsDirectory(program)
							  || (MayWriteIn(program) && IsSafeServicesDirectory(program, &why))
						: MayMake(program);
	if (writable)
		return program;
	std::string user = UserServicesDirectory();
	return user.empty() ? program : user;
}

bool PrepareServicesDirectory(const std::string& directory, const std::string& appPath)
{
	if (directory.empty())
		return false;
	std::string program = ProgramServicesDirectory(appPath);
	bool own = directory == program;
	// The user's copy holds what the user reads and what servers sent: it is
	// the user's alone. The program's own is made writable by nobody else
	// whatever the umask, or the fetcher would refuse to work in it.
	if (create_directory(directory.c_str(), own ? 0755 : 0700) != B_OK)
		return false;
	if (!own && !program.empty() && IsDirectory(program))
		SeedFromShipped(directory, program);
	return true;
}

bool IsSafeServicesDirectory(const std::string& directory, std::string* why)
{
	struct stat status;
	if (stat(directory.c_str(), &status) != 0) {
		*why = strerror(errno);
		return false;
	}
	if (!S_ISDIR(status.st_mode)) {
		*why = "it is not a directory";
		return false;
	}
	uid_t user = geteuid();
	if (status.st_uid != user) {
		*why = "it belongs to " + UserName(status.st_uid) + ", not to " + UserName(user);
		return false;
	}
	if ((status.st_mode & S_IWOTH) != 0) {
		*why = "everybody may write in it (mode " + ModeText(status.st_mode) + ")";
		return false;
	}
	if ((status.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(status.st_gid, user)) {
		*why = "the group " + GroupName(status.st_gid) + " may write in it (mode "
			   + ModeText(status.st_mode) + ")";
		return false;
	}
	return true;
}

bool IsProgramFileName(const std::string& name)
{
	if (EndsWith(name, kDownloadSuffix) || EndsWith(name, kDownloadTemporarySuffix)
		|| EndsWith(name, kServiceHeadlinesSuffix)
		|| EndsWith(name, kServiceHeadlinesTemporarySuffix)
		|| name.rfind(kSeedTemporaryPrefix, 0) == 0)
		return true;
	for (const char* working : kWorkingFiles) {
		if (name == working)
			return true;
	}
	return name == kInstanceLockFileName || name == kRaiseRequestFileName
		   || name == kShippedRecordFileName;
}
