// The page download of the fetcher: GetHtmlPage reads one response until the
// whole of it is there (or gives it up), SaveURL asks only for a page newer
// than the one it has, checks the answer's status, follows one redirect,
// makes sure a compressed body unpacks whole and stores the page in the
// service's download file.

#include "fetch/HtmlFetcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "File.h"
#include "fetch/PageResponse.h"
#include "fetch/ResponseFraming.h"
#include "net/Gzip.h"
#include "net/HttpClient.h"
#include "net/Url.h"
#include "settings/NewsService.h"
#include "settings/NewsvaneSettings.h"
#include "text/TextTools.h"

namespace {

// Seconds as a message gives them: "120", "1.5".
std::string Seconds(double seconds)
{
	char text[32];
	snprintf(text, sizeof(text), "%g", seconds);
	return text;
}

// How much of a stored page is read to find its head.
const size_t kMaxStoredHead = 64 * 1024;
// A validator longer than this is no ETag or date a server meant to be sent
// back.
const size_t kMaxCondition = 1024;

// The head of the page stored in file (the status line and header lines).
// Only a regular file of that name is read: not what a link planted in its
// place points to, and not a pipe, whose open would wait for a writer.
std::string StoredHead(const BPath& file)
{
	std::string head;
	if (file.Path() == nullptr)
		return head;
	int fd = open(file.Path(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return head;
	struct stat status;
	if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
		close(fd);
		return head;
	}
	char buffer[4096];
	ssize_t count;
	while (head.size() < kMaxStoredHead && (count = read(fd, buffer, sizeof(buffer))) != 0) {
		if (count < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		head.append(buffer, (size_t)count);
		if (HeadEnd(head, 0) != std::string::npos)
			break;
	}
	close(fd);
	size_t end = HeadEnd(head, 0);
	return end == std::string::npos ? "" : head.substr(0, end);
}

// Why the body of page is no page for the converter, or "" when it is. The
// converter unpacks a body whose "Content-Encoding" names gzip or deflate, or
// that begins as gzip does; such a body is unpacked here first, to its end
// and its checks, with the unpacked bytes thrown away. The stored page stays
// as it came.
std::string CompressedBodyProblem(const std::string& page)
{
	std::string body;
	if (!ResponseBody(page, &body))
		return "its chunks cannot be read";
	std::string coding;
	HeaderValue(page, "content-encoding", &coding);
	coding = Lowered(coding);
	bool coded = coding.find("gzip") != std::string::npos
				 || coding.find("deflate") != std::string::npos
				 || body.compare(0, 2, "\x1f\x8b") == 0;
	std::string problem;
	if (coded && !CheckCompressed(body.data(), body.size(), HtmlFetcher::kMaxPageSize, &problem))
		return problem;
	return "";
}

}  // namespace

std::string HtmlFetcher::GetHtmlPage(std::string url)
{
	return _GetPage(url, HeaderList());
}

std::string HtmlFetcher::_GetPage(const std::string& url, const HeaderList& headers)
{
	HttpClient client;
	std::string proxyHost;
	long port;
	if (settings->UseProxy) {
		proxyHost = settings->ProxyServer;
		port = strtol(settings->ProxyPort.String().c_str(), nullptr, 10);
		_Trace("using proxy " + proxyHost + ":" + std::to_string(port) + "\n");
	} else {
		_Trace("not using proxy \n");
		port = 80;
	}
	// Every wait is bounded: a server that answers slowly, never or a byte
	// at a time costs this download at most its deadline.
	std::chrono::steady_clock::time_point deadline =
		std::chrono::steady_clock::now() + std::chrono::microseconds(fDownloadDeadline);
	client.SetResponseLimit(kMaxPageSize);
	client.SetReceiveTimeout(fReceiveTimeout);
	client.SetConnectTimeout((int)(fConnectTimeout / 1000));
	client.SetDeadline(deadline);
	// At quit the application waits for this thread: a silent server or a
	// connect that goes nowhere must not hold the program for a time-out.
	client.SetStopFlag(&mustQuit);
	for (const auto& [name, value] : headers)
		client.AddHeader(name, value);

	std::string page = client.SingleRequest(url, "GET", proxyHost, port);
	if (fRecord != nullptr)
		fRecord->bytes += client.ReceivedBytes();
	if (!client.IsOpen()) {
		// Through a proxy the status speaks of the proxy's host, and a
		// "Connection refused" there is no fault of the news site's.
		if (!client.ProxyFailure().empty()) {
			_Error("HtmlFetcher::GetHTML: no connection for " + url + ": " + client.ProxyFailure()
				   + "\n");
		} else if (client.LastError() != 0) {
			std::string failure = client.LastFailureStr();
			_Error("HtmlFetcher::GetHTML: no connection for " + url + ": " + client.LastErrorStr()
				   + (failure.empty() ? "" : " (" + failure + ")") + "\n");
		}
		return "";
	}
	if (!_ReadResponse(client, url, deadline, &page))
		return "";
	return page;
}

bool HtmlFetcher::_ReadResponse(HttpClient& client, const std::string& url,
	std::chrono::steady_clock::time_point deadline, std::string* page)
{
	ResponseFraming framing;
	framing.Update(*page);
	while (true) {
		if (client.ResponseTooLarge()) {
			_Error("HtmlFetcher::GetHTML: " + url + " sends more than "
				   + std::to_string(kMaxPageSize) + " bytes\n");
			return false;
		}
		if (framing.Current() == ResponseFraming::kIncomplete && client.PeerClosed()
			&& framing.Closed() == ResponseFraming::kIncomplete)
			return _Incomplete(url, *page, framing, "the server closed the connection");
		switch (framing.Current()) {
			case ResponseFraming::kComplete:
				// Interim responses and whatever came after the end are no
				// part of the page.
				*page = page->substr(framing.Start(), framing.End() - framing.Start());
				return true;
			case ResponseFraming::kNotHttp:
				// SaveURL refuses it, showing what came.
				return true;
			case ResponseFraming::kMalformed:
				_Error("HtmlFetcher::GetHTML: unreadable response from " + url + ": "
					   + framing.Problem() + "\n");
				return false;
			case ResponseFraming::kIncomplete:
				break;
		}
		_Trace(".");
		if (strcmp(client.LastErrorStr(), "No error") != 0)
			_Trace(std::string("\nError: ") + client.LastErrorStr() + "\n");
		if (client.LastFailureStr()[0] != '\0')
			_Trace(std::string("\nFailure: ") + client.LastFailureStr() + "\n");
		if (mustQuit) {
			_Trace("HtmlFetcher::GetHTML: must quit\n");
			return _Incomplete(url, *page, framing, "stopped");
		}
		std::string reason = _WhyNoMore(client, deadline);
		if (!reason.empty())
			return _Incomplete(url, *page, framing, reason);
		std::string more = client.Receive();
		if (fRecord != nullptr)
			fRecord->bytes += more.size();
		*page += more;
		framing.Update(*page);
	}
}

std::string HtmlFetcher::_WhyNoMore(const HttpClient& client,
	std::chrono::steady_clock::time_point deadline) const
{
	if (std::chrono::steady_clock::now() >= deadline)
		return "not complete within " + Seconds(fDownloadDeadline / 1e6) + " seconds";
	if (client.LastError() == ETIMEDOUT)
		return "no data for " + std::to_string(fReceiveTimeout) + " seconds";
	if (client.LastError() != 0)
		return std::string("the connection failed: ") + client.LastErrorStr();
	return "";
}

bool HtmlFetcher::_Incomplete(const std::string& url, const std::string& page,
	const ResponseFraming& framing, const std::string& reason)
{
	// With nothing read SaveURL's "could not read URL" says it all.
	if (!page.empty())
		_Error("HtmlFetcher::GetHTML: incomplete response from " + url + " (" + framing.Missing()
			   + "): " + reason + "\n");
	return false;
}

bool HtmlFetcher::SaveURL(std::string url, BPath file)
{
	return _SaveURL(url, file, true);
}

bool HtmlFetcher::GetPage(std::string url, std::string* page, std::string* finalUrl,
	std::string* error)
{
	ServiceFetchStatus record;
	ServiceFetchStatus* outer = fRecord;
	std::string* outerError = fFirstError;
	fRecord = &record;
	fFirstError = &record.error;
	std::string code;
	bool got = _Download(url, {{"Accept-Encoding", "gzip"}}, false, page, &code, finalUrl);
	fRecord = outer;
	fFirstError = outerError;
	if (!got)
		*error = record.error.empty() ? "could not read URL " + url : record.error;
	return got;
}

bool HtmlFetcher::_SaveURL(const std::string& url, const BPath& file, bool acceptGzip)
{
	HeaderList headers;
	if (acceptGzip)
		headers.push_back({"Accept-Encoding", "gzip"});
	bool conditional = _Conditions(file, &headers);
	std::string page;
	std::string code;
	std::string finalUrl;
	if (!_Download(url, headers, conditional, &page, &code, &finalUrl))
		return false;
	if (code == "304") {
		_Trace("not modified since the last download\n");
		return true;
	}
	std::string problem = CompressedBodyProblem(page);
	if (!problem.empty()) {
		_Error("HtmlFetcher::SaveURL: the page from " + finalUrl + " cannot be unpacked: " + problem
			   + "\n");
		return false;
	}
	return _WritePage(page, file);
}

bool HtmlFetcher::_Conditions(const BPath& file, HeaderList* headers)
{
	std::string head = StoredHead(file);
	std::string code;
	// Only a good page is ever stored; anything else there (a file put in by
	// hand) is no base for a condition.
	if (!StatusCode(head, &code) || code.empty() || code[0] != '2')
		return false;
	bool any = false;
	// Only what the client would send is a condition: a 304 to a request
	// that did not carry it would keep a page the server never vouched for.
	const struct {
		const char* stored;
		const char* request;
	} conditions[] = {{"etag", "If-None-Match"}, {"last-modified", "If-Modified-Since"}};
	for (const auto& condition : conditions) {
		std::string value;
		if (HeaderValue(head, condition.stored, &value) && !value.empty()
			&& value.size() <= kMaxCondition
			&& HttpClient::IsSendableHeader(condition.request, value)) {
			headers->push_back({condition.request, value});
			any = true;
		}
	}
	return any;
}

bool HtmlFetcher::_Download(std::string url, const HeaderList& headers, bool notModifiedIsGood,
	std::string* page, std::string* code, std::string* finalUrl)
{
	*page = _GetPage(url, headers);
	if (page->empty() || mustQuit) {
		_Error("HtmlFetcher::SaveURL: could not read URL " + url + "\n");
		return false;
	}
	_Trace("got something\n");

	size_t statusAt = FindStatusLine(*page);
	if (statusAt == std::string::npos)
		_Error("invalid http response \n" + *page + "\n");
	if (!StatusCode(*page, code))
		_Error("HtmlFetcher::SaveURL: unable to get http response\n");
	_Trace("http response code " + *code + "\n");

	if (code->compare(0, 2, "30") == 0 && *code != "304") {
		_Trace("redirect\n" + *page + "\n");
		std::string target;
		if (!RedirectTarget(*page, &target)) {
			_Error("HtmlFetcher::SaveURL could not handle redirect\n");
			return false;
		}
		url = ResolveUrl(url, target);
		_Trace("Redirecting to " + url + "\n");
		*page = _GetPage(url, headers);
		if (page->empty() || mustQuit) {
			_Error("HtmlFetcher::SaveURL: could not read URL " + url + "\n");
			return false;
		}
		// At most one redirect: whatever the target answers is final, and a
		// target that gives no status gives no status of the redirect's.
		code->clear();
		StatusCode(*page, code);
	}
	*finalUrl = url;
	if (fRecord != nullptr)
		fRecord->httpStatus = atoi(code->c_str());

	// An error page is no news: saving it would wipe the last good page.
	if (code->empty()) {
		_Error("HtmlFetcher::SaveURL: no http status from " + url + "\n");
		return false;
	}
	// Not modified is an answer only to a request that named what it has.
	if (*code == "304" && notModifiedIsGood)
		return true;
	if ((*code)[0] != '2') {
		_Error("HtmlFetcher::SaveURL: http status " + *code + " from " + url + "\n");
		return false;
	}
	return true;
}

bool HtmlFetcher::_WritePage(const std::string& page, const BPath& file)
{
	// The page goes into a file beside the download and replaces it only
	// once it is complete on disk, so that a failed write (a full disk)
	// never leaves the converter half a page or loses the last good one.
	std::string path = file.Path() != nullptr ? file.Path() : "";
	if (path.empty()) {
		_Error("HtmlFetcher::SaveURL: could not open outfile " + path + "\n");
		return false;
	}
	// The temporary is always a new file of the fetcher's own: whatever has
	// its name (one a crash left, a link or a pipe put there) is removed,
	// never followed, and an entry that appears in its place in between
	// makes the create fail rather than be written through.
	std::string temporary = path + ".new";
	if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
		_Error(
			"HtmlFetcher::SaveURL: could not remove " + temporary + ": " + strerror(errno) + "\n");
		return false;
	}
	int fd = open(temporary.c_str(),
		O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
	if (fd < 0) {
		_Error("HtmlFetcher::SaveURL: could not open outfile " + path + "\n");
		return false;
	}
	bool written = write_fully(fd, page.data(), page.size()) && fsync(fd) == 0;
	if (close(fd) != 0)
		written = false;
	// rename replaces the download's entry itself, so a link that stood
	// there is gone and the download is a regular file again.
	if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
		unlink(temporary.c_str());
		_Error("HtmlFetcher::SaveURL: could not write to file\n");
		return false;
	}
	return true;
}
