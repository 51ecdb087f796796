#include "commands/CommandLine.h"

// The commands that add, remove and show services: --add, --remove, --list,
// --status.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "commands/ServiceFile.h"
#include "commands/TextColumns.h"
#include "feeds/FeedDiscovery.h"
#include "fetch/FetchStatus.h"
#include "fetch/HtmlFetcher.h"
#include "fetch/PageResponse.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "text/TerminalText.h"
#include "text/TextTools.h"

namespace {

// What a compressed document may unpack to: far more than any feed.
const size_t kMaxDocument = 64 * 1024 * 1024;
// The widest name column of "--list": a longer name pushes its line on.
const size_t kMaxNameColumn = 30;
// What a service whose download is no feed shows in place of its headlines.
const char* const kNoFeed = "not an RSS or Atom feed";
// A name taken from a feed's title is cut to this.
const size_t kMaxTitleName = 100;
// The most info files one --remove takes away (the scan keeps one service
// of a name, others with the same first line may wait behind it).
const int kMaxRemovals = 100;

// A looper that never ran is deleted by its Quit.
struct FetcherQuit {
	void operator()(HtmlFetcher* fetcher) const
	{
		if (fetcher->Lock())
			fetcher->Quit();
	}
};

std::string LocalTime(time_t when)
{
	char text[64];
	struct tm parts;
	localtime_r(&when, &parts);
	strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
	return text;
}

const char* KindName(int kind)
{
	return kind == FeedDocument::kAtom ? "Atom feed" : "RSS feed";
}

// The records of a status file by service name, for one look-up per service.
std::unordered_map<std::string, const ServiceFetchStatus*> ByName(const FetchStatus& status)
{
	std::unordered_map<std::string, const ServiceFetchStatus*> byName;
	byName.reserve(status.services.size());
	for (const ServiceFetchStatus& service : status.services)
		byName.emplace(service.name, &service);
	return byName;
}

const ServiceFetchStatus* Lookup(const std::unordered_map<std::string, const ServiceFetchStatus*>&
									 byName,
	const std::string& name)
{
	auto found = byName.find(name);
	return found != byName.end() ? found->second : nullptr;
}

// What the last cycle found for a service, in one line for --list; noFeed
// when its download was no feed.
std::string LastResult(const ServiceFetchStatus* status, bool noFeed)
{
	if (status == nullptr || status->fetched == 0)
		return "not fetched yet";
	std::string when = " (" + LocalTime(status->fetched) + ")";
	std::string headlines =
		status->headlines >= 0 ? std::to_string(status->headlines) + " headlines" : "not converted";
	if (!status->error.empty())
		return "failed: " + WithoutOrigin(status->error) + when;
	if (noFeed)
		return kNoFeed + when;
	if (status->httpStatus == 304)
		return "not modified, " + headlines + when;
	return "ok, " + headlines + when;
}

// The whole of a regular file of at most limit bytes: not what a link in its
// place points to, and not a pipe, whose open would wait for a writer. False
// when there is none, or it is larger.
bool ReadStoredFile(const std::string& path, size_t limit, std::string* bytes)
{
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return false;
	struct stat info;
	bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (size_t)info.st_size <= limit;
	if (read) {
		bytes->resize((size_t)info.st_size);
		size_t done = 0;
		while (done < bytes->size()) {
			ssize_t count = ::read(fd, &(*bytes)[done], bytes->size() - done);
			if (count < 0 && errno == EINTR)
				continue;
			if (count <= 0)
				break;
			done += (size_t)count;
		}
		bytes->resize(done);
	}
	close(fd);
	return read;
}

// Whether the last download of a service that the feed converter reads is
// no feed at all (an HTML page, an error page sent as 200). The converter
// gives no headlines for it, and says nothing: "ok, 0 headlines" would read
// as a feed with nothing new in it. Asked only where the last cycle gave no
// headlines and no error; a download that cannot be read says nothing.
bool IsNoFeed(const std::string& directory, const NewsService* service,
	const ServiceFetchStatus* status)
{
	if (status == nullptr || status->fetched == 0 || status->headlines != 0
		|| !status->error.empty() || service->ScriptFile != ServiceFile::kFeedConverter)
		return false;
	std::string page;
	if (!ReadStoredFile(directory + "/" + service->ServiceName + "-down.html",
			HtmlFetcher::kMaxPageSize, &page))
		return false;
	std::string body;
	std::string error;
	if (!ResponseBody(page, &body) || !UnpackBody(page, kMaxDocument, &body, &error))
		return false;
	return ExamineDocument(body, service->HttpAddress).kind == FeedDocument::kNoFeed;
}

// The order of "--list": by name, ASCII letters of either case together,
// the bytes deciding between names that differ only in case.
bool NameBefore(const std::string& a, const std::string& b)
{
	size_t length = std::min(a.size(), b.size());
	for (size_t i = 0; i < length; i++) {
		int x = tolower((unsigned char)a[i]);
		int y = tolower((unsigned char)b[i]);
		if (x != y)
			return x < y;
	}
	if (a.size() != b.size())
		return a.size() < b.size();
	return a < b;
}

std::string RealPath(const std::string& path)
{
	char resolved[PATH_MAX];
	return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

}  // namespace

bool CommandLine::_FetchDocument(HtmlFetcher* fetcher, const std::string& url,
	FeedDocument* document)
{
	std::string page;
	std::string finalUrl;
	std::string error;
	if (!fetcher->GetPage(url, &page, &finalUrl, &error)) {
		_Fail("could not fetch " + url + ": " + WithoutOrigin(error));
		return false;
	}
	std::string body;
	if (!ResponseBody(page, &body)) {
		_Fail("the answer from " + url + " cannot be read");
		return false;
	}
	if (!UnpackBody(page, kMaxDocument, &body, &error)) {
		_Fail("the compressed answer from " + url + " cannot be unpacked: " + error);
		return false;
	}
	// A feed that declares no encoding is read in the charset its answer
	// names.
	std::string contentType;
	HeaderValue(page, "Content-Type", &contentType);
	*document = ExamineDocument(body, finalUrl, contentType);
	return true;
}

bool CommandLine::_FollowAlternate(HtmlFetcher* fetcher, const std::string& url,
	std::string* feedUrl, FeedDocument* document)
{
	// A page that names its feed: the feed is what is added, and it has to
	// be one itself.
	*feedUrl = document->alternates.front();
	*fOut << Printable(url) << " is a page; the feed it names is " << Printable(*feedUrl) << "\n";
	// The page's server chose that address.
	std::string why = ServiceFile::UnusableAddress(*feedUrl);
	if (!why.empty()) {
		_Fail("cannot add " + *feedUrl + ": " + why + "; nothing added");
		return false;
	}
	if (const char* known = ServiceFile::NameOfAddress(*fSettings, *feedUrl)) {
		_Fail(std::string("the service \"") + known + "\" fetches " + *feedUrl
			  + " already; nothing added");
		return false;
	}
	if (!_FetchDocument(fetcher, *feedUrl, document))
		return false;
	if (document->kind == FeedDocument::kNoFeed) {
		_Fail(*feedUrl + " is not an RSS or Atom feed; nothing added");
		return false;
	}
	return true;
}

int CommandLine::_Add()
{
	std::string url = Trimmed(fArguments[0]);
	std::string name = fArguments.size() > 1 ? Trimmed(fArguments[1]) : "";
	std::string why = ServiceFile::UnusableAddress(url);
	if (!why.empty())
		return _Fail("cannot add " + url + ": " + why);
	if (!_Load() || !_HasFeedConverter())
		return kExitFailed;
	if (_IsFull())
		return _Fail("cannot add " + url + ": " + _Where() + " holds "
					 + std::to_string(kMaxServices)
					 + " services already, the most the ticker reads; nothing added");
	if (fArguments.size() > 1
		&& !(why = ServiceFile::Unusable(*fSettings, fDirectory, name)).empty())
		return _Fail("cannot add \"" + name + "\": " + why);
	if (const char* known = ServiceFile::NameOfAddress(*fSettings, url))
		return _Fail(std::string("the service \"") + known + "\" fetches " + url
					 + " already; nothing added");

	std::unique_ptr<HtmlFetcher, FetcherQuit> fetcher(new HtmlFetcher(fSettings.get()));
	FeedDocument document;
	if (!_FetchDocument(fetcher.get(), url, &document))
		return kExitFailed;
	std::string feedUrl = url;
	if (document.kind == FeedDocument::kNoFeed && !document.alternates.empty()
		&& !_FollowAlternate(fetcher.get(), url, &feedUrl, &document))
		return kExitFailed;
	if (document.kind == FeedDocument::kNoFeed)
		return _Fail(
			url + " is neither an RSS or Atom feed nor a page that names one; nothing added");

	bool named = fArguments.size() > 1;
	if (!named) {
		name = NameFromTitle(document.title, kMaxTitleName);
		if (name.empty())
			name = HostOfUrl(feedUrl);
	}
	why = ServiceFile::Unusable(*fSettings, fDirectory, name);
	if (!why.empty())
		return _Fail("cannot add \"" + name + "\": " + why + (named ? "" : "; give it a NAME"));

	std::string path;
	std::string error;
	if (!ServiceFile::Write(fDirectory, name, feedUrl, &path, &error))
		return _Fail(error);
	*fOut << "Added \"" << Printable(name) << "\" (" << KindName(document.kind) << " "
		  << Printable(feedUrl) << ") as " << Printable(path)
		  << ".\nA running ticker takes the new service at its next start.\n";
	return kExitOk;
}

int CommandLine::_Remove()
{
	std::string name = fArguments[0];
	if (!_Load())
		return kExitFailed;
	if (!fSettings->HasService(name))
		return _Fail("there is no service named \"" + name + "\" in " + _Where());
	std::string directory = RealPath(fDirectory);
	std::vector<std::string> removed;
	// Another info file of the same name, which the scan passed over, would
	// bring the service back at the next start: each goes.
	for (int round = 0; round < kMaxRemovals && fSettings->HasService(name); round++) {
		NewsService* service = nullptr;
		for (int32 i = 0; service == nullptr && i < fSettings->Services.CountItems(); i++) {
			if (fSettings->ServiceAt(i)->ServiceName == name)
				service = fSettings->ServiceAt(i);
		}
		std::string info = service->InfoFile.Path() != nullptr ? service->InfoFile.Path() : "";
		BPath parent;
		if (service->InfoFile.GetParent(&parent) != B_OK || RealPath(parent.Path()) != directory)
			return _Fail("the info file " + info + " of \"" + name + "\" is not in " + _Where()
						 + "; remove it by hand");
		if (unlink(info.c_str()) != 0)
			return _Fail("cannot remove " + info + ": " + strerror(errno));
		removed.push_back(info);
		if (!_Load())
			return kExitFailed;
	}
	// Its last download is of no use to anybody now.
	unlink((fDirectory + "/" + name + "-down.html").c_str());
	*fOut << "Removed \"" << Printable(name) << "\" (";
	for (size_t i = 0; i < removed.size(); i++)
		*fOut << (i > 0 ? ", " : "") << Printable(removed[i]);
	*fOut << ").\nA running ticker drops it at its next start.\n";
	return kExitOk;
}

int CommandLine::_List()
{
	if (!_Load())
		return kExitFailed;
	FetchStatus status;
	std::string ignored;
	status.Read(fDirectory, &ignored);
	auto byName = ByName(status);
	int32 count = fSettings->Services.CountItems();
	std::vector<const NewsService*> services;
	services.reserve(count);
	for (int32 i = 0; i < count; i++)
		services.push_back(fSettings->ServiceAt(i));
	std::sort(services.begin(), services.end(), [](const NewsService* a, const NewsService* b) {
		return NameBefore(a->ServiceName, b->ServiceName);
	});
	std::vector<std::string> names;
	names.reserve(count);
	size_t width = 0;
	for (const NewsService* service : services) {
		names.push_back(Printable(service->ServiceName));
		width = std::max(width, std::min(DisplayWidth(names.back()), kMaxNameColumn));
	}
	for (size_t i = 0; i < services.size(); i++) {
		const NewsService* service = services[i];
		const ServiceFetchStatus* last = Lookup(byName, service->ServiceName);
		*fOut << ColumnCell(names[i], width) << "  " << Printable(service->HttpAddress) << "  "
			  << Printable(LastResult(last, IsNoFeed(fDirectory, service, last))) << "\n";
	}
	*fOut << count << (count == 1 ? " service in " : " services in ") << _Where() << "\n";
	return kExitOk;
}

int CommandLine::_Status()
{
	if (!_Load())
		return kExitFailed;
	std::string path = fDirectory + "/" + FetchStatus::kFileName;
	if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
		*fOut << "No fetch cycle has ended yet: there is no " << Printable(path) << ".\n";
		return kExitOk;
	}
	FetchStatus status;
	std::string error;
	if (!status.Read(fDirectory, &error))
		return _Fail(error);
	auto byName = ByName(status);
	for (int32 i = 0; i < fSettings->Services.CountItems(); i++) {
		NewsService* service = fSettings->ServiceAt(i);
		*fOut << Printable(service->ServiceName) << "\n";
		const ServiceFetchStatus* last = Lookup(byName, service->ServiceName);
		if (last == nullptr || last->fetched == 0) {
			*fOut << "  not fetched yet\n";
			continue;
		}
		*fOut << "  last fetch   " << LocalTime(last->fetched) << "\n"
			  << "  HTTP status  "
			  << (last->httpStatus > 0 ? std::to_string(last->httpStatus) : "none") << "\n"
			  << "  bytes        " << last->bytes << "\n"
			  << "  headlines    "
			  << (last->headlines >= 0 ? std::to_string(last->headlines) : "none") << "\n";
		if (!last->error.empty())
			*fOut << "  error        " << Printable(WithoutOrigin(last->error)) << "\n";
		else if (IsNoFeed(fDirectory, service, last))
			*fOut << "  error        " << kNoFeed << "\n";
	}
	if (status.converted != 0 && !status.converterError.empty())
		*fOut << "The converters' last run (" << LocalTime(status.converted)
			  << ") failed: " << Printable(WithoutOrigin(status.converterError)) << "\n";
	return kExitOk;
}
