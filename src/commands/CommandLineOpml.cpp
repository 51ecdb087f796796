#include "commands/CommandLine.h"

// The commands that exchange services with other feed readers as OPML:
// --import-opml and --export-opml.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "File.h"

#include "commands/ServiceFile.h"
#include "feeds/FeedDiscovery.h"
#include "feeds/Opml.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "text/TerminalText.h"

namespace {

// An OPML file is a list of addresses; one far larger is something else.
const size_t kMaxOpmlFile = 16 * 1024 * 1024;

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error)
{
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr) {
		*error = "cannot read " + path + ": " + strerror(errno);
		return false;
	}
	char buffer[65536];
	size_t count;
	while (text->size() <= kMaxOpmlFile && (count = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text->append(buffer, count);
	bool failed = ferror(file) != 0;
	fclose(file);
	if (failed)
		*error = "cannot read " + path;
	else if (text->size() > kMaxOpmlFile)
		*error = path + " is larger than " + std::to_string(kMaxOpmlFile) + " bytes";
	return error->empty();
}

// Where an export goes once symbolic links are followed.
struct ExportTarget {
	// The file at the end of the links, as lstat saw it (st_mode 0 when
	// there is none yet).
	std::string path;
	struct stat status = {};
	// One of the program's own descriptors, when a link of /proc names it
	// ("/dev/stdout" leads to "/proc/self/fd/1"); -1 otherwise.
	int descriptor = -1;
};

// The descriptor of this process that the link names in /proc/PID/fd (or a
// thread's), or -1 for any other link.
int OwnDescriptor(const std::string& link)
{
	size_t slash = link.rfind('/');
	std::string name = link.substr(slash + 1);
	char* directory =
		realpath(slash == std::string::npos ? "." : link.substr(0, slash + 1).c_str(), nullptr);
	if (directory == nullptr)
		return -1;
	std::string real = directory;
	free(directory);
	std::string own = "/proc/" + std::to_string(getpid()) + "/";
	bool fds = real == own + "fd"
			   || (real.compare(0, own.size() + 5, own + "task/") == 0 && real.size() > 3
				   && real.compare(real.size() - 3, 3, "/fd") == 0);
	if (!fds || name.empty() || name.size() > 9
		|| name.find_first_not_of("0123456789") != std::string::npos)
		return -1;
	return atoi(name.c_str());
}

// Follows the links from path to what they lead to, as an editor does, so
// that the link stays and its target is written; a link that leads nowhere
// leads to the file that is to be made.
bool FollowLinks(const std::string& path, ExportTarget* target, std::string* error)
{
	target->path = path;
	for (int links = 0; links <= 40; links++) {
		if (lstat(target->path.c_str(), &target->status) != 0) {
			target->status = {};
			if (errno == ENOENT)
				return true;
			*error = "cannot write " + path + ": " + strerror(errno);
			return false;
		}
		if (!S_ISLNK(target->status.st_mode))
			return true;
		if ((target->descriptor = OwnDescriptor(target->path)) >= 0)
			return true;
		char link[PATH_MAX];
		ssize_t length = readlink(target->path.c_str(), link, sizeof(link) - 1);
		if (length < 0) {
			*error = "cannot write " + path + ": " + strerror(errno);
			return false;
		}
		std::string next(link, (size_t)length);
		size_t slash = target->path.rfind('/');
		if (next[0] != '/' && slash != std::string::npos)
			next = target->path.substr(0, slash + 1) + next;
		target->path = next;
	}
	*error = "cannot write " + path + ": " + strerror(ELOOP);
	return false;
}

// Replaces (or makes) the regular file at target through a temporary in its
// directory renamed over it, so that no reader ever meets half of it. A file
// replaced keeps its permissions.
bool ReplaceFile(const std::string& path, const ExportTarget& target, const std::string& text,
	std::string* error)
{
	std::string temporary = target.path + ".XXXXXX";
	int fd = mkstemp(temporary.data());
	if (fd < 0) {
		*error = "cannot write " + path + ": " + strerror(errno);
		return false;
	}
	mode_t mode = target.status.st_mode != 0 ? target.status.st_mode & 07777 : 0644;
	bool written =
		fchmod(fd, mode) == 0 && write_fully(fd, text.data(), text.size()) && fsync(fd) == 0;
	if (close(fd) != 0)
		written = false;
	if (!written || rename(temporary.c_str(), target.path.c_str()) != 0) {
		*error = "cannot write " + path + ": " + strerror(errno);
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

// Writes text to fd, which is no regular file (a FIFO, a terminal,
// /dev/null); toOutput set when that is where the program's standard output
// goes too.
bool WriteThrough(int fd, const std::string& path, const std::string& text, bool* toOutput,
	std::string* error)
{
	struct stat written, output;
	*toOutput = fstat(fd, &written) == 0 && fstat(STDOUT_FILENO, &output) == 0
				&& written.st_dev == output.st_dev && written.st_ino == output.st_ino;
	if (!write_fully(fd, text.data(), text.size())) {
		*error = "cannot write " + path + ": " + strerror(errno);
		return false;
	}
	return true;
}

// Writes text to path as what path is: a regular file is replaced whole, a
// FIFO or device is written through, a directory, a block device (a disk)
// or a socket is refused.
bool WriteExport(const std::string& path, const std::string& text, bool* toOutput,
	std::string* error)
{
	*toOutput = false;
	ExportTarget target;
	if (!FollowLinks(path, &target, error))
		return false;
	if (target.descriptor >= 0)
		return WriteThrough(target.descriptor, path, text, toOutput, error);
	mode_t type = target.status.st_mode & S_IFMT;
	if (type == 0 || type == S_IFREG)
		return ReplaceFile(path, target, text, error);
	if (type == S_IFDIR || type == S_IFBLK || type == S_IFSOCK) {
		*error = "cannot write " + path + ": it is "
				 + (type == S_IFDIR    ? "a directory"
					 : type == S_IFBLK ? "a block device, not a file"
									   : "a socket, not a file");
		return false;
	}
	int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		*error = "cannot write " + path + ": " + strerror(errno);
		return false;
	}
	bool written = WriteThrough(fd, path, text, toOutput, error);
	if (close(fd) != 0 && written) {
		*error = "cannot write " + path + ": " + strerror(errno);
		written = false;
	}
	return written;
}

}  // namespace

// What an import has done so far.
struct CommandLine::ImportTally {
	// The addresses of the services there before, to their names (the first
	// service's where two fetch the same), looked up once for every feed.
	std::map<std::string, std::string> known;
	// The addresses of the file added so far, to the names they took.
	std::map<std::string, std::string> added;
	// How many more services the directory takes.
	int32 room = 0;
	int duplicates = 0;
	int unsafe = 0;
	int unusable = 0;
	// The feeds that would have been added but for the room.
	int leftOut = 0;
	bool failed = false;

	// The name of the service that fetches address already, or nullptr.
	const std::string* NameOf(const std::string& address) const
	{
		auto found = known.find(address);
		if (found == known.end() && (found = added.find(address)) == added.end())
			return nullptr;
		return &found->second;
	}
};

int CommandLine::_ImportOpml()
{
	const std::string& file = fArguments[0];
	std::string text;
	std::string error;
	std::string fault;
	std::vector<OpmlFeed> feeds;
	if (!ReadWholeFile(file, &text, &error))
		return _Fail(error);
	if (!ReadOpml(text, &feeds, &error, &fault))
		return _Fail(file + " is " + error);
	if (!_Load() || !_HasFeedConverter())
		return kExitFailed;
	if (!fault.empty()) {
		*fOut << Printable(file) << " is not well-formed XML (" << Printable(fault)
			  << "); read what could be read.\n";
	}

	ImportTally tally;
	int32 services = fSettings->Services.CountItems();
	tally.room = _IsFull() ? 0 : kMaxServices - services;
	for (int32 i = 0; i < services; i++) {
		if (NewsService* service = fSettings->ServiceAt(i))
			tally.known.emplace(service->HttpAddress, service->ServiceName);
	}
	for (const OpmlFeed& feed : feeds)
		_ImportFeed(feed, &tally);
	*fOut << "Imported " << tally.added.size() << " of " << feeds.size() << " feeds from "
		  << Printable(file) << " into " << Printable(fDirectory) << "; skipped "
		  << tally.duplicates << " duplicates, " << tally.unsafe << " unsafe names, "
		  << tally.unusable << " unusable addresses.\n";
	if (!tally.added.empty())
		*fOut << "A running ticker takes the new services at its next start.\n";
	if (tally.leftOut > 0) {
		return _Fail("left out " + std::to_string(tally.leftOut) + " feeds of " + file + ": "
					 + _Where() + " holds as many services as the ticker reads ("
					 + std::to_string(kMaxServices) + ")");
	}
	return tally.failed ? kExitFailed : kExitOk;
}

void CommandLine::_ImportFeed(const OpmlFeed& feed, ImportTally* tally)
{
	std::string name = feed.name.empty() ? HostOfUrl(feed.address) : feed.name;
	std::string why = ServiceFile::UnusableAddress(feed.address);
	if (!why.empty()) {
		*fOut << "skipped \"" << Printable(name) << "\": " << Printable(why) << "\n";
		tally->unusable++;
		return;
	}
	if (const std::string* known = tally->NameOf(feed.address)) {
		*fOut << "skipped \"" << Printable(name) << "\": a duplicate, \"" << Printable(*known)
			  << "\" fetches " << Printable(feed.address) << "\n";
		tally->duplicates++;
		return;
	}
	// Past the room, what is no duplicate is left out unlooked at: the name
	// checks walk the list of services for every feed.
	if ((int32)tally->added.size() >= tally->room) {
		tally->leftOut++;
		return;
	}
	bool taken = false;
	why = ServiceFile::Unusable(*fSettings, fDirectory, name, &taken);
	if (!why.empty()) {
		*fOut << "skipped \"" << Printable(name) << "\": " << (taken ? "a duplicate, " : "")
			  << Printable(why) << "\n";
		(taken ? tally->duplicates : tally->unsafe)++;
		return;
	}
	std::string path;
	std::string error;
	if (!ServiceFile::Write(fDirectory, name, feed.address, &path, &error)) {
		*fErr << fProgram << ": " << Printable(error) << "\n";
		tally->failed = true;
		return;
	}
	tally->added[feed.address] = name;
	*fOut << "added \"" << Printable(name) << "\" (" << Printable(feed.address) << ")\n";
}

int CommandLine::_ExportOpml()
{
	if (!_Load())
		return kExitFailed;
	std::vector<OpmlFeed> feeds;
	for (int32 i = 0; i < fSettings->Services.CountItems(); i++) {
		NewsService* service = fSettings->ServiceAt(i);
		feeds.push_back({service->ServiceName, service->HttpAddress});
	}
	std::string text = WriteOpml(feeds, "Newsvane services", time(nullptr));
	if (text.empty())
		return _Fail("cannot write the OPML: out of memory");
	if (fArguments.empty()) {
		*fOut << text;
		return fOut->flush() ? kExitOk : kExitFailed;
	}
	std::string error;
	bool toOutput = false;
	fOut->flush();
	if (!WriteExport(fArguments[0], text, &toOutput, &error))
		return _Fail(error);
	// Written to where standard output goes, it is the OPML and nothing
	// after it, as without a file.
	if (!toOutput)
		*fOut << "Exported " << feeds.size() << " services to " << Printable(fArguments[0])
			  << ".\n";
	return kExitOk;
}
