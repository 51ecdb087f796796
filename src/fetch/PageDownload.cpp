// The page download of the fetcher: GetHtmlPage reads one response until it
// looks complete, SaveURL checks its status, follows one redirect and stores
// the page in the service's download file.

#include "HtmlFetcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "File.h"
#include "HttpClient.h"
#include "NewsvaneSettings.h"
#include "PageResponse.h"

namespace {

const int kPassBudget = 100;

bool LooksComplete(const std::string& page)
{
	size_t upper = page.find("</HTML>");
	size_t lower = page.find("</html>");
	return (upper != std::string::npos && upper > 0) || (lower != std::string::npos && lower > 0);
}

}  // namespace

std::string HtmlFetcher::GetHtmlPage(std::string url)
{
	HttpClient client;
	client.SetResponseLimit(kMaxPageSize);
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
	client.SetReceiveTimeout(fReceiveTimeout);
	// At quit the application waits for this thread: a silent server or a
	// connect that goes nowhere must not hold the program for a time-out.
	client.SetStopFlag(&mustQuit);

	std::string page = client.SingleRequest(url, "GET", proxyHost, port);
	for (int passes = kPassBudget;; passes--) {
		if (client.ResponseTooLarge()) {
			_Error("HtmlFetcher::GetHTML: " + url + " sends more than "
				   + std::to_string(kMaxPageSize) + " bytes\n");
			return "";
		}
		if (LooksComplete(page) || !client.IsOpen())
			break;
		// A server that has closed the connection has sent all it will.
		if (client.PeerClosed() || passes <= 0)
			break;
		_Trace(".");
		if (strcmp(client.LastErrorStr(), "No error") != 0)
			_Trace(std::string("\nError: ") + client.LastErrorStr() + "\n");
		if (client.LastFailureStr()[0] != '\0')
			_Trace(std::string("\nFailure: ") + client.LastFailureStr() + "\n");
		if (mustQuit) {
			_Trace("HtmlFetcher::GetHTML: must quit\n");
			break;
		}
		// A server that has sent nothing for a whole receive time-out has
		// stalled; more passes would only multiply the stall, up to half an
		// hour for one silent service.
		if (client.LastError() == ETIMEDOUT)
			break;
		page += client.Receive();
	}
	return page;
}

bool HtmlFetcher::SaveURL(std::string url, BPath file)
{
	std::string page = GetHtmlPage(url);
	if (page.empty() || mustQuit) {
		_Error("HtmlFetcher::SaveURL: could not read URL " + url + "\n");
		return false;
	}
	_Trace("got something\n");

	size_t statusAt = FindStatusLine(page);
	if (statusAt == std::string::npos)
		_Error("invalid http response \n" + page + "\n");
	std::string code;
	if (!StatusCode(page, &code))
		_Error("HtmlFetcher::SaveURL: unable to get http response\n");
	_Trace("http response code " + code + "\n");

	if (code.compare(0, 2, "30") == 0) {
		_Trace("redirect\n" + page + "\n");
		std::string target;
		if (!RedirectTarget(page, &target)) {
			_Error("HtmlFetcher::SaveURL could not handle redirect\n");
			return false;
		}
		url = ResolveUrl(url, target);
		_Trace("Redirecting to " + url + "\n");
		page = GetHtmlPage(url);
		if (page.empty() || mustQuit) {
			_Error("HtmlFetcher::SaveURL: could not read URL " + url + "\n");
			return false;
		}
		// At most one redirect: whatever the target answers is final, and a
		// target that gives no status gives no status of the redirect's.
		code.clear();
		StatusCode(page, &code);
	}

	// An error page is no news: saving it would wipe the last good page.
	if (code.empty()) {
		_Error("HtmlFetcher::SaveURL: no http status from " + url + "\n");
		return false;
	}
	if (code[0] != '2') {
		_Error("HtmlFetcher::SaveURL: http status " + code + " from " + url + "\n");
		return false;
	}
	return _WritePage(page, file);
}

bool HtmlFetcher::_WritePage(const std::string& page, const BPath& file)
{
	// The page goes into a file beside the download and replaces it only
	// once it is complete on disk, so that a failed write (a full disk)
	// never leaves the converter half a page or loses the last good one.
	std::string path = file.Path() != nullptr ? file.Path() : "";
	std::string temporary = path + ".new";
	BFile out;
	if (!path.empty())
		out.SetTo(temporary.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (path.empty() || out.InitCheck() != B_OK) {
		_Error("HtmlFetcher::SaveURL: could not open outfile " + path + "\n");
		return false;
	}
	ssize_t written = out.Write(page.data(), page.size());
	if (written != (ssize_t)page.size() || out.Sync() != B_OK) {
		out.Unset();
		remove(temporary.c_str());
		_Error("HtmlFetcher::SaveURL: could not write to file\n");
		return false;
	}
	out.Unset();
	if (rename(temporary.c_str(), path.c_str()) != 0) {
		remove(temporary.c_str());
		_Error("HtmlFetcher::SaveURL: could not write to file\n");
		return false;
	}
	return true;
}
