/*
 * Carries the service list in and out as OPML. Import reads and parses the whole file before it
 * loads the settings, then hands each feed to _ImportFeed, which writes a service file or prints
 * why it did not, and counts the outcome in a shared ImportTally. Export turns the loaded services
 * into a feed list and sends the resulting text to the output stream or to a file that it replaces
 * as a whole. A skipped feed leaves the import successful; a service file that cannot be written
 * makes it fail, but the remaining feeds are still tried.
 */
#include "CommandLine.h"

// The commands that exchange services with other feed readers as OPML:
// --import-opml and --export-opml.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "FeedDiscovery.h"
#include "NewsService.h"
#include "NewsvaneSettings.h"
#include "Opml.h"
#include "ServiceFile.h"

namespace {

// An OPML file is a list of addresses; one far larger is something else.
const size_t kMaxOpmlFile = 16 * 1024 * 1024;

// Both text and error must be empty on entry: the size limit counts what text already holds, and
// the result is whether error is still empty.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error)
{
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr) {
		*error = "cannot read " + path + ": " + strerror(errno);
		return false;
	}
	char buffer[65536];
	size_t count;
	// The size is tested before each read, so a huge file costs at most the limit plus one buffer
	// of memory. A file of exactly 16777216 bytes passes, one byte more is refused.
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

bool WriteFileInPlace(const std::string& path, const std::string& text, std::string* error)
{
	// mkstemp fills in the X's. The temporary file lies beside the target because rename cannot
	// cross file systems.
	std::string temporary = path + ".XXXXXX";
	int fd = mkstemp(temporary.data());
	if (fd < 0) {
		*error = "cannot write " + path + ": " + strerror(errno);
		return false;
	}
	// mkstemp creates the file for its owner alone; the exported list gets the usual permissions
	// instead.
	bool written = fchmod(fd, 0644) == 0;
	for (size_t done = 0; written && done < text.size();) {
		ssize_t count = write(fd, text.data() + done, text.size() - done);
		if (count < 0 && errno == EINTR)
			continue;
		written = count > 0;
		done += written ? (size_t)count : 0;
	}
	written = written && fsync(fd) == 0;
	// Closed on its own line so that the descriptor is released after a failed write too; an error
	// reported only by close also keeps the old file.
	if (close(fd) != 0)
		written = false;
	if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
		*error = "cannot write " + path + ": " + strerror(errno);
		// Comes after the message is built, since unlink may change errno.
		unlink(temporary.c_str());
		return false;
	}
	return true;
}

}  // namespace

// What an import has done so far.
struct CommandLine::ImportTally {
	// The addresses of the file added so far, to the names they took.
	std::map<std::string, std::string> added;
	// Counts feeds whose address is known already as well as those whose name is taken.
	int duplicates = 0;
	int unsafe = 0;
	int unusable = 0;
	// Set only when writing a service file fails; it decides the exit code.
	bool failed = false;
};

int CommandLine::_ImportOpml()
{
	const std::string& file = fArguments[0];
	std::string text;
	std::string error;
	std::vector<OpmlFeed> feeds;
	if (!ReadWholeFile(file, &text, &error))
		return _Fail(error);
	if (!ReadOpml(text, &feeds, &error))
		return _Fail(file + " is " + error);
	if (!_Load() || !_HasFeedConverter())
		return kExitFailed;

	ImportTally tally;
	for (const OpmlFeed& feed : feeds)
		_ImportFeed(feed, &tally);
	*fOut << "Imported " << tally.added.size() << " of " << feeds.size() << " feeds from " << file
		  << " into " << fDirectory << "; skipped " << tally.duplicates << " duplicates, "
		  << tally.unsafe << " unsafe names, " << tally.unusable << " unusable addresses.\n";
	if (!tally.added.empty())
		*fOut << "A running ticker takes the new services at its next start.\n";
	return tally.failed ? kExitFailed : kExitOk;
}

void CommandLine::_ImportFeed(const OpmlFeed& feed, ImportTally* tally)
{
	// Worked out before any check, so that each line printed about this feed has a name to show.
	std::string name = feed.name.empty() ? HostOfUrl(feed.address) : feed.name;
	std::string why = ServiceFile::UnusableAddress(feed.address);
	if (!why.empty()) {
		*fOut << "skipped \"" << name << "\": " << why << "\n";
		tally->unusable++;
		return;
	}
	const char* known = ServiceFile::NameOfAddress(*fSettings, feed.address);
	// fSettings is not reloaded during an import, so an address that occurs twice in the file is
	// found only here. The second feed is then reported as a duplicate of the name the first one
	// took.
	auto addedHere = tally->added.find(feed.address);
	if (known == nullptr && addedHere != tally->added.end())
		known = addedHere->second.c_str();
	if (known != nullptr) {
		*fOut << "skipped \"" << name << "\": a duplicate, \"" << known << "\" fetches "
			  << feed.address << "\n";
		tally->duplicates++;
		return;
	}
	bool taken = false;
	// taken tells a name already in use from one that cannot be used at all; it selects both the
	// wording and the counter below.
	why = ServiceFile::Unusable(*fSettings, fDirectory, name, &taken);
	if (!why.empty()) {
		*fOut << "skipped \"" << name << "\": " << (taken ? "a duplicate, " : "") << why << "\n";
		(taken ? tally->duplicates : tally->unsafe)++;
		return;
	}
	std::string path;
	std::string error;
	if (!ServiceFile::Write(fDirectory, name, feed.address, &path, &error)) {
		*fErr << fProgram << ": " << error << "\n";
		tally->failed = true;
		return;
	}
	// Recorded only after the write, so the summary's count of imported feeds leaves out failed
	// ones, and a later feed with the same address is tried anew.
	tally->added[feed.address] = name;
	*fOut << "added \"" << name << "\" (" << feed.address << ")\n";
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
	if (fArguments.empty()) {
		*fOut << text;
		// Flushing here brings a write error, such as a full disk behind a redirection, into the
		// exit code.
		return fOut->flush() ? kExitOk : kExitFailed;
	}
	std::string error;
	if (!WriteFileInPlace(fArguments[0], text, &error))
		return _Fail(error);
	*fOut << "Exported " << feeds.size() << " services to " << fArguments[0] << ".\n";
	return kExitOk;
}
