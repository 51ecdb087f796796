/*
 * Drives HtmlFetcher against local servers with scripted replies, then compares the stored
 * download, the captured output and the requests the servers saw with what the reply should lead
 * to. The first fixture calls SaveURL directly and captures its output on each call; the second
 * posts a message to a running fetcher and waits for the whole cycle, converter and status
 * included. Tables of cases feed many of the tests: a reply is served, an earlier page is planted
 * at the download's path, the page is saved, and the result must be either the new reply byte for
 * byte or the earlier page untouched. That earlier page has to be written again before each case,
 * because a successful save replaces it.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fetch/FetchStatus.h"
#include "FetcherFixture.h"
#include "FullListener.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "UnusedPort.h"

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Holds no "</html>", so the end of this page has to be told from something other than an end tag.
const std::string kFeed = "<?xml version=\"1.0\"?>\n<rss><channel><title>News</title>"
						  "<item><title>One</title></item></channel></rss>\n";

// A feed of about 210 KB, as a busy news site sends it.
std::string BigFeed()
{
	std::string feed = "<?xml version=\"1.0\"?>\n<rss><channel><title>News</title>\n";
	// The size bounds the loop, while i just numbers the items. It stops at the first item that
	// reaches 215040 bytes, and the closing tags come on top of that.
	for (int i = 0; feed.size() < 210 * 1024; i++) {
		feed += "<item><title>Headline " + std::to_string(i) + "</title><link>http://news.example/"
				+ std::to_string(i)
				+ "</link><description>What happened today, in a few words.</description></item>\n";
	}
	return feed + "</channel></rss>\n";
}

// The steady clock does not jump when the system's time is set, so the bounds checked with it
// hold.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::set<std::string> Entries(const std::string& directory)
{
	std::set<std::string> names;
	DIR* listing = opendir(directory.c_str());
	while (struct dirent* entry = readdir(listing)) {
		// Skips "." and "..", and with them other names that begin with a dot, so that a set can
		// be compared with the expected file names as they stand.
		if (entry->d_name[0] != '.')
			names.insert(entry->d_name);
	}
	closedir(listing);
	return names;
}

// One scripted reply with the outcome it must have. A message that begins with a space is a tail,
// to which the test adds the fetcher's "incomplete response from" and the URL; another message
// stands as it is.
struct HostileCase {
	// Doubles as the path the reply is served at: "bursts" is fetched from "/bursts".
	std::string name;
	TestReply reply;
	// What the download file holds afterwards; on failure the old page.
	std::string saved;
	// The end of the fetcher's message; empty when the page arrives whole.
	std::string message;
};

// Servers that drip, burst, stall, cut their answers short or dress a body
// up as a response.
std::vector<HostileCase> HostileCases()
{
	const std::string feed = BigFeed();
	const std::string page = TestReply::Page(feed).bytes;
	// The length of the header with its blank line. The cut replies stop after 5000 bytes of
	// header and body together, while the message counts body bytes: with a header of 100 bytes it
	// would have to say 4900.
	const size_t head = page.size() - feed.size();
	const std::string chunked = TestReply::Chunked(feed, 8192).bytes;
	const std::string cdata = "<?xml version=\"1.0\"?>\n<rss><channel><item><title>One</title>"
							  "<description><![CDATA[<html><p>Quoted</p></html>";
	const std::string cdataPage =
		TestReply::Page(cdata
						+ "]]></description></item><item><title>Two</title></item>"
						  "</channel></rss>\n")
			.bytes;
	// Ends right behind the quoted "</html>", 7 being the length of that tag. The first part thus
	// looks like a finished HTML page, and a fetcher that trusted the tag would store the feed
	// without its second item.
	const std::string cdataHead = cdataPage.substr(0, cdataPage.find("</html>") + 7);
	// Interim 1xx responses come ahead of the real one and have no body. The case expects the page
	// alone in the file, so these heads must be dropped and not stored.
	const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n"
								"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n";
	// The first line is no status line, so the reply is invalid from its start. The proper
	// response further down must not be picked out of it and accepted.
	const std::string fake = "system(\"touch pwned\"); __END__\r\n"
							 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
	// Takes off "0\r\n\r\n", the five bytes of the last chunk. The feed itself has then arrived in
	// full, yet nothing says that it has ended.
	const std::string chunkedCut = chunked.substr(0, chunked.size() - 5);
	// Two whole header lines but no blank line after them, so the header never ends.
	const std::string headCut = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
	// Chunked replies are expected with their chunk framing, as they are stored unaltered. A reply
	// without a length counts as whole when the server closes, which is why the same bytes pass in
	// "no-length-bursts" and fail in "no-length-never-closed".
	return {
		{"bursts", TestReply::Pieces(page, 1448, 1), page, ""},
		{"chunked-bursts", TestReply::Pieces(chunked, 1448, 1), chunked, ""},
		{"no-length-bursts", TestReply::Pieces(TestReply::Http10(feed).bytes, 1448, 1),
			TestReply::Http10(feed).bytes, ""},
		{"end-tag-in-cdata", TestReply::Parts({cdataHead, cdataPage.substr(cdataHead.size())}, 300),
			cdataPage, ""},
		{"interim", TestReply::Raw(interim + page), page, ""},
		{"fake-status", TestReply::Raw(fake), "the last good page", "invalid http response \n"},
		{"timeout-mid-body", TestReply::Parts({page.substr(0, 5000)}, 0, true),
			"the last good page",
			" (" + std::to_string(5000 - head) + " of " + std::to_string(feed.size())
				+ " body bytes): no data for 1 seconds\n"},
		{"closed-mid-body", TestReply::Raw(page.substr(0, 5000)), "the last good page",
			" (" + std::to_string(5000 - head) + " of " + std::to_string(feed.size())
				+ " body bytes): the server closed the connection\n"},
		{"chunked-closed-early", TestReply::Raw(chunkedCut), "the last good page",
			" (no last chunk): the server closed the connection\n"},
		{"head-closed-early", TestReply::Raw(headCut), "the last good page",
			" (no end of the header): the server closed the connection\n"},
		{"no-length-never-closed", TestReply::Parts({TestReply::Http10(feed).bytes}, 0, true),
			"the last good page", " (no end: the body has no length): no data for 1 seconds\n"},
	};
}

}  // namespace

// Calls the fetcher without starting its message loop, so SaveURL runs on whichever thread calls
// Save(): the test's own, or a second one where the test has to act during the download.
class PageDownload : public FetcherFixture {
protected:
	// The base goes first: the settings and the download path used below come from it.
	void SetUp() override
	{
		FetcherFixture::SetUp();
		fFetcher = new HtmlFetcher(fSettings);
		// In seconds. Short, so that a reply that never ends costs a test little; tests that
		// depend on the wait set their own value.
		fFetcher->SetReceiveTimeout(2);
		fFile = Download("News");
	}

	// Quit() wants the looper locked and also disposes of it, hence no delete. It comes before the
	// base's TearDown() because the fetcher was given the fixture's settings.
	void TearDown() override
	{
		fFetcher->Lock();
		fFetcher->Quit();
		FetcherFixture::TearDown();
	}

	// SaveURL with its output captured.
	bool Save(const std::string& url)
	{
		// Google Test allows one capture per stream at a time, so both are collected again before
		// this returns, whether or not the page was saved. Each call overwrites fOut and fErr:
		// check them before the next Save(). When Save() runs on another thread, read them after
		// its future has been collected.
		CaptureStdout();
		CaptureStderr();
		bool saved = fFetcher->SaveURL(url, BPath(fFile.c_str()));
		fOut = GetCapturedStdout();
		fErr = GetCapturedStderr();
		return saved;
	}

	HtmlFetcher* fFetcher = nullptr;
	// Where the page of the service "News" is stored; its name in the services directory is
	// "News-down.html".
	std::string fFile;
	std::string fOut;
	std::string fErr;
};

TEST_F(PageDownload, CompletePageNeedsNoPass)
{
	// The server never closes: only the end tag can end the download early.
	TestHttpServer server;
	TestReply reply = TestReply::Page("<html><title>A</title></html>");
	// Must be set before Serve(), which is handed the finished reply.
	reply.kind = TestReply::kNeverClose;
	server.Serve("/a", reply);
	ASSERT_TRUE(Save(server.Url("/a")));
	EXPECT_EQ(ReadFile(fFile), reply.bytes);
	// A dot in the output stands for a pass spent waiting for more data. None may appear here,
	// since the end tag came with the first data.
	EXPECT_THAT(fOut, Not(HasSubstr(".")));
	EXPECT_THAT(fOut, HasSubstr("not using proxy \n"));
	EXPECT_THAT(fOut, HasSubstr("got something\nhttp response code 200\n"));
}

TEST_F(PageDownload, PageWithoutEndTagEndsWhenTheServerCloses)
{
	// A feed has no HTML end tag; it is complete when the server closes,
	// whether it came at once or in pieces.
	for (TestReply reply :
		{TestReply::Page(kFeed), TestReply::Pieces(TestReply::Page(kFeed).bytes, 30, 20)}) {
		// A fresh server for each reply, so the second download meets nothing left over from the
		// first.
		TestHttpServer server;
		server.Serve("/feed", reply);
		ASSERT_TRUE(Save(server.Url("/feed")));
		EXPECT_EQ(ReadFile(fFile), reply.bytes);
		EXPECT_THAT(fOut, Not(HasSubstr("Timed out")));
		EXPECT_THAT(fOut, Not(HasSubstr("Error:")));
	}
}

TEST_F(PageDownload, NewPageReplacesALongerOne)
{
	// Far longer than the new page: if the old file were written over without being cut, a tail of
	// "o" would remain and the comparison would fail.
	WriteFile(fFile, std::string(5000, 'o'));
	TestHttpServer server;
	server.Serve("/feed", TestReply::Page(kFeed));
	ASSERT_TRUE(Save(server.Url("/feed")));
	EXPECT_EQ(ReadFile(fFile), TestReply::Page(kFeed).bytes);
	// Also shows that no temporary file is left beside the download.
	EXPECT_EQ(Entries(fServices), std::set<std::string>{"News-down.html"});
}

TEST_F(PageDownload, FailuresKeepThePreviousDownload)
{
	TestHttpServer server;
	server.Serve("/missing", TestReply::Page("<html>gone</html>", 404));
	server.Serve("/broken", TestReply::Page("<html>oops</html>", 500));
	// A redirect status with no target named, which is a different failure from a redirect whose
	// target fails.
	server.Serve("/nowhere", TestReply::Page("<html>moved</html>", 301));
	server.Serve("/garbage", TestReply::Raw("hello"));
	// These two point at each other. The first hop is followed, the second is not, so the expected
	// message names "/missing-too" with status 302 and the test cannot go round in circles.
	server.Serve("/twice", TestReply::Redirect("/missing-too"));
	server.Serve("/missing-too", TestReply::Redirect("/twice"));
	// Sends without end; what stops the download is the fetcher's limit of 16777216 bytes, which
	// is 16 * 1024 * 1024.
	server.Serve("/endless", TestReply::Endless());
	// A body link is the server's text: a line break in it must not become
	// part of the next request.
	std::string injected = server.Url("/a HTTP/1.1\r\nX-Injected: yes\r\n\r\nGET /b");
	server.Serve("/injecting", TestReply::RedirectByBody(injected));
	// A redirect whose target answers without a status line.
	server.Serve("/to-garbage", TestReply::Redirect("/garbage"));
	// Nothing listens on this port, so the connection is refused at once and no time-out is
	// involved.
	std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/a";
	// The messages are looked for as parts of the error output, so other lines may stand around
	// them.
	const struct {
		std::string url;
		std::string message;
	} cases[] = {
		{refused, "HtmlFetcher::SaveURL: could not read URL " + refused + "\n"},
		{"http://no..such.host/",
			"HtmlFetcher::SaveURL: could not read URL http://no..such.host/\n"},
		{"https:/x", "HttpClient::SingleRequest: invalid request url https:/x\n"},
		{server.Url("/missing"),
			"HtmlFetcher::SaveURL: http status 404 from " + server.Url("/missing") + "\n"},
		{server.Url("/broken"),
			"HtmlFetcher::SaveURL: http status 500 from " + server.Url("/broken") + "\n"},
		{server.Url("/nowhere"), "HtmlFetcher::SaveURL could not handle redirect\n"},
		{server.Url("/garbage"), "invalid http response \nhello\n"
								 "HtmlFetcher::SaveURL: unable to get http response\n"
								 "HtmlFetcher::SaveURL: no http status from "
									 + server.Url("/garbage") + "\n"},
		// One redirect at most: a second one is a failure.
		{server.Url("/twice"),
			"HtmlFetcher::SaveURL: http status 302 from " + server.Url("/missing-too") + "\n"},
		{server.Url("/injecting"),
			"HttpClient::SingleRequest: invalid request url " + injected + "\n"},
		{server.Url("/to-garbage"),
			"HtmlFetcher::SaveURL: no http status from " + server.Url("/garbage") + "\n"},
		{server.Url("/endless"), "HtmlFetcher::GetHTML: " + server.Url("/endless")
									 + " sends more than 16777216 bytes\n"},
	};
	for (const auto& entry : cases) {
		// Written anew for each case, so that damage done by one of them does not show up as the
		// failure of the next.
		WriteFile(fFile, "the last good page");
		EXPECT_FALSE(Save(entry.url)) << entry.url;
		EXPECT_THAT(fErr, HasSubstr(entry.message));
		EXPECT_EQ(ReadFile(fFile), "the last good page") << entry.url;
		EXPECT_EQ(Entries(fServices), std::set<std::string>{"News-down.html"}) << entry.url;
	}
	// Looks at what reached the server: an error message alone would not prove that the broken
	// link was never sent.
	for (const std::string& request : server.Requests())
		EXPECT_THAT(request, Not(HasSubstr("X-Injected")));
}

TEST_F(PageDownload, FailedFirstDownloadLeavesNoFile)
{
	// There is no earlier page in this test. A failure must not leave an empty or partial file
	// that could pass for a download.
	EXPECT_FALSE(Save("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/"));
	EXPECT_FALSE(FileExists(fFile));
}

TEST_F(PageDownload, OneRedirectIsFollowed)
{
	TestHttpServer server;
	std::string feed = TestReply::Page(kFeed).bytes;
	server.Serve("/news/feed.xml", TestReply::Raw(feed));
	server.Serve("/top.xml", TestReply::Raw(feed));
	// One case for each form a target can take: full URL, absolute path, relative path, path with
	// "..", and a link in the body. Relative ones resolve against the directory of "/news/old":
	// "feed.xml" becomes "/news/feed.xml", and "../top.xml" climbs out of "/news/" to "/top.xml".
	const struct {
		TestReply redirect;
		std::string target;
	} cases[] = {
		{TestReply::Redirect(server.Url("/news/feed.xml")), server.Url("/news/feed.xml")},
		{TestReply::Redirect("/news/feed.xml", 301), server.Url("/news/feed.xml")},
		{TestReply::Redirect("feed.xml", 307), server.Url("/news/feed.xml")},
		{TestReply::Redirect("../top.xml", 303), server.Url("/top.xml")},
		{TestReply::RedirectByBody(server.Url("/news/feed.xml")), server.Url("/news/feed.xml")},
	};
	for (const auto& entry : cases) {
		// Replaces the redirect of the case before at the same path, so the base for relative
		// targets stays the same.
		server.Serve("/news/old", entry.redirect);
		size_t before = server.RequestCount();
		ASSERT_TRUE(Save(server.Url("/news/old"))) << entry.target << fErr;
		EXPECT_THAT(fOut, HasSubstr("Redirecting to " + entry.target + "\n"));
		EXPECT_EQ(ReadFile(fFile), feed);
		// One request for the redirect and one for its target; a retry or a further hop would
		// raise the count.
		EXPECT_EQ(server.RequestCount(), before + 2);
	}
}

TEST_F(PageDownload, OldAndChunkedResponsesAreStoredAsReceived)
{
	TestHttpServer server;
	// No length and an older protocol version: the status line must still be understood, which the
	// checks on the response code and the error output confirm.
	TestReply old = TestReply::Http10(kFeed);
	TestReply chunked = TestReply::Chunked(kFeed, 16);
	server.Serve("/old", old);
	server.Serve("/chunked", chunked);
	ASSERT_TRUE(Save(server.Url("/old")));
	EXPECT_EQ(ReadFile(fFile), old.bytes);
	EXPECT_THAT(fOut, HasSubstr("http response code 200\n"));
	EXPECT_THAT(fErr, Not(HasSubstr("invalid http response")));
	ASSERT_TRUE(Save(server.Url("/chunked")));
	// The chunk sizes stay in the file. Whoever reads a download has to undo the framing.
	EXPECT_EQ(ReadFile(fFile), chunked.bytes);
}

TEST_F(PageDownload, ThroughTheProxy)
{
	TestHttpServer proxy;
	proxy.Serve("/feed", TestReply::Page(kFeed));
	fSettings->UseProxy = true;
	fSettings->ProxyServer = "127.0.0.1";
	// A port as a user might mistype it, with a space before and a letter behind. The number in
	// between has to be found, and the output must show it bare.
	fSettings->ProxyPort = " " + std::to_string(proxy.Port()) + "x";
	ASSERT_TRUE(Save("http://news.example:8080/feed"));
	EXPECT_THAT(fOut, HasSubstr("using proxy 127.0.0.1:" + std::to_string(proxy.Port()) + "\n"));
	ASSERT_EQ(proxy.RequestLines().size(), 1u);
	// A proxy needs the full URL in the request line to know where to go, and the Host header
	// names the origin with its port, not the proxy.
	EXPECT_EQ(proxy.RequestLines()[0], "GET http://news.example:8080/feed HTTP/1.1");
	EXPECT_THAT(proxy.Requests()[0], HasSubstr("\r\nHost: news.example:8080\r\n"));

	// An empty proxy host: straight to the origin, on the proxy's port.
	fSettings->ProxyServer = "";
	// UseProxy and the port are still set. The URL names no port, yet the request arrives at this
	// server, and with a plain path, as an origin expects it.
	ASSERT_TRUE(Save("http://127.0.0.1/feed"));
	EXPECT_EQ(proxy.RequestLines().back(), "GET /feed HTTP/1.1");
}

TEST_F(PageDownload, QuitEndsTheWaitForASilentServer)
{
	TestHttpServer server;
	server.Serve("/silent", TestReply::Silent());
	// Long on purpose: if the download ends within the 10 seconds allowed below, the time-out
	// cannot be what ended it.
	fFetcher->SetReceiveTimeout(30);
	auto save = std::async(std::launch::async, [&] { return Save(server.Url("/silent")); });
	// The flag must be set while the fetcher waits for the answer. Setting it before the request
	// is out would test another path.
	ASSERT_TRUE(server.WaitForRequests(1, 30000));
	auto stopped = std::chrono::steady_clock::now();
	fFetcher->mustQuit = true;
	// get() waits for the other thread to finish, so fOut and fErr can be read from here on.
	EXPECT_FALSE(save.get());
	// Far from the 30 s time-out, whatever the machine's load.
	EXPECT_LT(SecondsSince(stopped), 10.0);
	EXPECT_THAT(fOut, HasSubstr(".\nError: (MIME++) operation stopped\n"
								"HtmlFetcher::GetHTML: must quit\n"));
	EXPECT_THAT(fOut, Not(HasSubstr("Failure:")));
	EXPECT_THAT(fErr,
		HasSubstr("HtmlFetcher::SaveURL: could not read URL " + server.Url("/silent") + "\n"));
	// The stopped download had no earlier page to keep, so there must be no file at all.
	EXPECT_FALSE(std::ifstream(fFile).good());
}

TEST_F(PageDownload, QuitEndsAConnectThatGoesNowhere)
{
	// Its accept queue is full, so a connect stays pending instead of being accepted or refused.
	FullListener listener;
	if (!listener.Filled())
		GTEST_SKIP() << "no full accept queue on this system";
	fFetcher->SetReceiveTimeout(30);
	auto save = std::async(std::launch::async, [&] { return Save(listener.Url("/")); });
	// Kept for the failure message and not asserted: a miss explains a slow result but is no
	// failure of the fetcher.
	bool seen = listener.WaitForPendingConnect(30000);
	auto stopped = std::chrono::steady_clock::now();
	fFetcher->mustQuit = true;
	EXPECT_FALSE(save.get());
	EXPECT_LT(SecondsSince(stopped), 10.0) << (seen ? "" : "connect not seen waiting");
	EXPECT_THAT(fErr, HasSubstr("HttpClient::Request: could not open '127.0.0.1'\n"));
	EXPECT_THAT(fErr,
		HasSubstr("HtmlFetcher::SaveURL: could not read URL " + listener.Url("/") + "\n"));
}

TEST_F(PageDownload, SilentServerCostsOneTimeOutNotOneHundred)
{
	TestHttpServer server;
	server.Serve("/silent", TestReply::Silent());
	fFetcher->SetReceiveTimeout(1);
	EXPECT_FALSE(Save(server.Url("/silent")));
	// The first read and one pass each wait out the time-out, then it gives up.
	EXPECT_EQ(std::count(fOut.begin(), fOut.end(), '.'), 1);
	EXPECT_THAT(fErr,
		HasSubstr("HtmlFetcher::SaveURL: could not read URL " + server.Url("/silent") + "\n"));
}

TEST_F(PageDownload, SecurePagesAndTheRedirectToThem)
{
	TestCertificateAuthority authority(fRoot.Path());
	// OpenSSL takes its default trust store from these two variables. Pointing both into the
	// test's directory makes the outcome independent of the certificates installed on the machine.
	ScopedEnv trustFile("SSL_CERT_FILE", authority.CertificateFile().c_str());
	ScopedEnv trustDirectory("SSL_CERT_DIR", fRoot.Path().c_str());
	TestHttpServer secure(authority.ServerContext({"localhost"}));
	secure.Serve("/feed", TestReply::Page(kFeed));
	std::string feedUrl = "https://localhost:" + std::to_string(secure.Port()) + "/feed";
	TestHttpServer plain;
	plain.Serve("/feed", TestReply::Redirect(feedUrl, 301));

	// First the secure page by itself, so that a failure in the redirect below is not mistaken for
	// one of the certificate setup.
	ASSERT_TRUE(Save(feedUrl)) << fErr;
	EXPECT_EQ(ReadFile(fFile), TestReply::Page(kFeed).bytes);

	// What news sites answer a plain request with today.
	WriteFile(fFile, "old");
	ASSERT_TRUE(Save(plain.Url("/feed"))) << fErr;
	EXPECT_THAT(fOut, HasSubstr("Redirecting to " + feedUrl + "\n"));
	EXPECT_EQ(ReadFile(fFile), TestReply::Page(kFeed).bytes);

	// Through the proxy: a tunnel to the origin.
	TestHttpServer proxy;
	fSettings->UseProxy = true;
	fSettings->ProxyServer = "localhost";
	fSettings->ProxyPort = std::to_string(proxy.Port());
	ASSERT_TRUE(Save(feedUrl)) << fErr;
	// The proxy sees just the host and port to connect to; the path "/feed" travels inside the
	// encrypted tunnel.
	EXPECT_EQ(proxy.RequestLines().back(),
		"CONNECT localhost:" + std::to_string(secure.Port()) + " HTTP/1.1");
}

TEST_F(PageDownload, CertificateThatDoesNotVerifyIsNoPage)
{
	TestCertificateAuthority authority(fRoot.Path());
	ScopedEnv trustFile("SSL_CERT_FILE", authority.CertificateFile().c_str());
	ScopedEnv trustDirectory("SSL_CERT_DIR", fRoot.Path().c_str());
	// Signed by the trusted authority but for another host, so the name is the sole reason to
	// refuse it.
	TestHttpServer secure(authority.ServerContext({"news.example"}));
	secure.Serve("/feed", TestReply::Page(kFeed));
	std::string url = "https://localhost:" + std::to_string(secure.Port()) + "/feed";
	WriteFile(fFile, "the last good page");
	EXPECT_FALSE(Save(url));
	EXPECT_THAT(fErr, HasSubstr("HttpClient::Request: secure connection to 'localhost' failed: "
								"(TLS) certificate not accepted: hostname mismatch\n"));
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: could not read URL " + url + "\n"));
	EXPECT_EQ(ReadFile(fFile), "the last good page");
	// The connection has to be given up before the request goes out, not after the page has come
	// in.
	EXPECT_EQ(secure.RequestCount(), 0u);
}

TEST_F(PageDownload, HostileServers)
{
	// Each reply either arrives whole or is no page: a cut page would wipe
	// the service's last good download.
	TestHttpServer server;
	// The expected messages say "no data for 1 seconds", so this value and the cases belong
	// together.
	fFetcher->SetReceiveTimeout(1);
	for (const HostileCase& entry : HostileCases()) {
		server.Serve("/" + entry.name, entry.reply);
		std::string url = server.Url("/" + entry.name);
		WriteFile(fFile, "the last good page");
		bool whole = entry.message.empty();
		EXPECT_EQ(Save(url), whole) << entry.name << "\n" << fErr;
		// Compares inside EXPECT_TRUE so that a failure prints the case's name and not two pages
		// of 210 KB.
		EXPECT_TRUE(ReadFile(fFile) == entry.saved) << entry.name;
		if (!whole) {
			// For "closed-mid-body", whose message begins with a space, the full text is built
			// from prefix and tail. "fake-status" has its complete message in the table and gets
			// no prefix.
			std::string prefix = entry.message[0] == ' '
									 ? "HtmlFetcher::GetHTML: incomplete response from " + url
									 : "";
			EXPECT_THAT(fErr, HasSubstr(prefix + entry.message)) << entry.name;
			EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: ")) << entry.name;
		}
		EXPECT_EQ(Entries(fServices), std::set<std::string>{"News-down.html"}) << entry.name;
	}
}

TEST_F(PageDownload, DripThatOutlastsTheDeadlineIsNoPage)
{
	// 100 bytes every half second: without a deadline this one page would
	// take 15 seconds, and a real feed as long as the server likes.
	TestHttpServer server;
	// The gaps of half a second stay below the receive time-out of 2 seconds, so that one never
	// fires and the deadline has to end the download.
	server.Serve("/drip",
		TestReply::Pieces(TestReply::Page(std::string(3000, 'd')).bytes, 100, 500));
	// Given in microseconds, unlike the receive time-out: 1000000 is the "1 seconds" of the
	// message below.
	fFetcher->SetDownloadDeadline(1000000);
	WriteFile(fFile, "the last good page");
	EXPECT_FALSE(Save(server.Url("/drip")));
	EXPECT_THAT(fErr,
		HasSubstr("HtmlFetcher::GetHTML: incomplete response from " + server.Url("/drip") + " ("));
	// The byte counts before this text are left unchecked, since they depend on how much arrived
	// in time.
	EXPECT_THAT(fErr, HasSubstr(" body bytes): not complete within 1 seconds\n"));
	EXPECT_EQ(ReadFile(fFile), "the last good page");
}

TEST_F(PageDownload, ConnectThatGoesNowhereTimesOut)
{
	FullListener listener;
	if (!listener.Filled())
		GTEST_SKIP() << "no full accept queue on this system";
	fFetcher->SetConnectTimeout(200000);
	WriteFile(fFile, "the last good page");
	// The bound is loose because the message below already shows which time-out struck; the clock
	// only rules out the system's own.
	auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(Save(listener.Url("/")));
	// Far from the system's own two minutes, whatever the machine's load.
	EXPECT_LT(SecondsSince(start), 60.0);
	EXPECT_THAT(fErr,
		HasSubstr("HtmlFetcher::GetHTML: no connection for " + listener.Url("/") + ": "
				  + strerror(ETIMEDOUT) + " (The connection attempt to the server timed out)\n"));
	EXPECT_EQ(ReadFile(fFile), "the last good page");
}
TEST_F(PageDownload, RedirectToALinkWithSpaces)
{
	// A request line cannot carry a space: it would end the path early and
	// leave the server a request of the link's making.
	TestHttpServer server;
	// Sent as it stands, this would give "GET /ok HTTP/1.1 HTTP/1.1". With the space escaped, the
	// whole link remains one path.
	server.Serve("/old", TestReply::Redirect("/ok HTTP/1.1"));
	server.Serve("/ok%20HTTP/1.1", TestReply::Page(kFeed));
	// The literal is split after \xbc because a hex escape takes in every hex digit that follows,
	// and the "be" of "ber" would be read as part of it.
	server.Serve("/moved", TestReply::Redirect("/nachrichten/\xc3\xbc"
											   "ber \"alles\""));
	server.Serve("/nachrichten/%C3%BCber%20%22alles%22", TestReply::Page(kFeed));
	for (std::string path : {"/old", "/moved"}) {
		WriteFile(fFile, "old");
		ASSERT_TRUE(Save(server.Url(path))) << fErr;
		EXPECT_EQ(ReadFile(fFile), TestReply::Page(kFeed).bytes);
	}
	std::vector<std::string> lines = server.RequestLines();
	// Two requests for each path, the redirect and then its target, so the escaped targets are at
	// 1 and 3. ASSERT, because the lines below index into the vector.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[1], "GET /ok%20HTTP/1.1 HTTP/1.1");
	EXPECT_EQ(lines[3], "GET /nachrichten/%C3%BCber%20%22alles%22 HTTP/1.1");
}

TEST_F(PageDownload, NotModifiedAnswersOnlyAConditionalRequest)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Raw("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n"));
	// What it holds names no ETag nor date the request could have carried:
	// a 304 then vouches for nothing.
	const std::string unconditional[] = {
		"the last good page",
		"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
		"HTTP/1.1 200 OK\r\nETag: \"a\x01"
		"b\"\r\n\r\nok",
		"HTTP/1.1 404 Not Found\r\nETag: \"x\"\r\n\r\nok",
		"HTTP/1.1 200 OK\r\nETag: \"" + std::string(2000, 'e') + "\"\r\n\r\nok",
	};
	// In turn: no response at all, a response without validators, an ETag with a control
	// character, an ETag from a 404, and one of 2000 bytes. None may be turned into a condition.
	for (const std::string& stored : unconditional) {
		WriteFile(fFile, stored);
		EXPECT_FALSE(Save(server.Url("/a"))) << stored;
		EXPECT_THAT(fErr,
			HasSubstr("HtmlFetcher::SaveURL: http status 304 from " + server.Url("/a")));
		EXPECT_EQ(ReadFile(fFile), stored);
		// "If-" covers both If-None-Match and If-Modified-Since.
		EXPECT_THAT(server.Requests().back(), Not(HasSubstr("If-")));
	}
	// A date alone is a condition of its own.
	std::string stored = "HTTP/1.1 200 OK\r\nLast-Modified: Tue, 01 Oct 2024 10:00:00 GMT\r\n"
						 "Content-Length: 2\r\n\r\nok";
	WriteFile(fFile, stored);
	// The 304 now answers a question that was asked, so it counts as success and the stored page
	// stays as the current one.
	EXPECT_TRUE(Save(server.Url("/a"))) << fErr;
	EXPECT_EQ(ReadFile(fFile), stored);
	EXPECT_THAT(server.Requests().back(),
		HasSubstr("\r\nIf-Modified-Since: Tue, 01 Oct 2024 10:00:00 GMT\r\n"));
	EXPECT_THAT(server.Requests().back(), Not(HasSubstr("If-None-Match")));
}

TEST_F(PageDownload, TheConditionGoesToTheRedirectTargetToo)
{
	TestHttpServer server;
	server.Serve("/old", TestReply::Redirect("/new", 301));
	server.Serve("/new", TestReply::Raw("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n"));
	std::string stored = "HTTP/1.1 200 OK\r\nETag: W/\"7\"\r\nContent-Length: 2\r\n\r\nok";
	WriteFile(fFile, stored);
	EXPECT_TRUE(Save(server.Url("/old"))) << fErr;
	EXPECT_EQ(ReadFile(fFile), stored);
	ASSERT_EQ(server.RequestCount(), 2u);
	// Index 1 is the request to the target. The weak tag must come back exactly as stored, with
	// its W/ and quotes.
	EXPECT_THAT(server.Requests()[1], HasSubstr("\r\nIf-None-Match: W/\"7\"\r\n"));
}

namespace {

// A feed of count items, as a busy news site sends it.
std::string FeedOf(int count)
{
	std::string feed =
		"<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>News</title>\n";
	// Numbers run from 0 to count - 1, so FeedOf(2000) ends with "Headline 1999".
	for (int i = 0; i < count; i++) {
		feed += "<item><title>Headline " + std::to_string(i) + "</title><link>http://news.example/"
				+ std::to_string(i)
				+ "</link><pubDate>Fri, 01 Mar 2024 10:00:00 GMT</pubDate>"
				  "<description>What happened today, in a few words.</description></item>\n";
	}
	return feed + "</channel></rss>\n";
}

// packed with four bytes in its middle turned over.
std::string Flipped(std::string packed)
{
	// Inverting a byte always changes it, so the damage is certain whatever the data. packed must
	// hold at least seven bytes for the four to fit behind the middle.
	for (size_t i = packed.size() / 2; i < packed.size() / 2 + 4; i++)
		packed[i] = (char)~packed[i];
	return packed;
}

// A gzip stream whose trailer gives another length than it unpacks to.
std::string WithWrongLength(std::string packed)
{
	// A gzip trailer ends with the unpacked length in four bytes, lowest first. This changes the
	// lowest of them and leaves the CRC before it correct, so that just the length check can
	// object.
	packed[packed.size() - 4] = (char)(packed[packed.size() - 4] + 1);
	return packed;
}

std::string Half(const std::string& packed)
{
	// Loses the trailer along with half of the data.
	return packed.substr(0, packed.size() / 2);
}

TestReply Coded(const std::string& packed, const std::string& coding)
{
	// The Content-Length is that of the packed bytes, as HTTP counts a body after its coding.
	return TestReply::Page(packed, 200, "Content-Encoding: " + coding + "\r\n");
}

// One compressed reply. Whether fault is empty decides between the two outcomes: the new reply is
// stored, or the earlier download stays.
struct CodingCase {
	std::string name;
	TestReply reply;
	// The end of the message; empty for a body that unpacks whole.
	std::string fault;
};

// What servers send for "Accept-Encoding: gzip", good and bad; every bad body
// comes with a Content-Length that matches it, so only its own trailer (or
// its lack of one) can tell it is not whole.
std::vector<CodingCase> CodingCases()
{
	const std::string feed = FeedOf(200);
	const std::string gzip = Compressed(feed);
	// Window bits in zlib's convention: 15 gives a zlib wrapper with an Adler-32, -15 a bare
	// deflate stream without any checksum. Servers send both under the name "deflate".
	const std::string zlib = Compressed(feed, 15);
	const std::string bare = Compressed(feed, -15);
	// One byte more than a page may have. Spaces pack so tightly that the transfer stays far below
	// the limit, so it has to be enforced again while unpacking.
	const std::string bomb = Compressed(std::string(HtmlFetcher::kMaxPageSize + 1, ' '));
	const std::string corrupt = "the compressed body is corrupt: ";
	// Two members in a row are valid gzip and must pass, while other bytes behind the end must
	// not: "<html>Error</html>" makes the 18 of its message. "gzip-without-trailer" drops the 8
	// bytes of CRC and length, so its data is all there but cannot be confirmed.
	return {
		{"gzip", Coded(gzip, "gzip"), ""},
		{"gzip-chunked", TestReply::Gzipped(feed, "", 1000), ""},
		{"x-gzip", Coded(gzip, "x-gzip"), ""},
		{"deflate-zlib", Coded(zlib, "deflate"), ""},
		{"deflate-bare", Coded(bare, "deflate"), ""},
		{"identity", TestReply::Page(feed), ""},
		{"gzip-unlabelled", TestReply::Page(gzip), ""},
		{"gzip-two-members", Coded(gzip + Compressed("<!-- more -->\n"), "gzip"), ""},
		{"gzip-flipped", Coded(Flipped(gzip), "gzip"), corrupt},
		{"gzip-cut", Coded(Half(gzip), "gzip"), "the compressed body is cut short"},
		{"gzip-cut-chunked",
			[&] {
				// Chunked() is given no coding here, so the header line is inserted by hand. The
				// first "\r\n" ends the status line, and two bytes further on is where the headers
				// begin.
				TestReply reply = TestReply::Chunked(Half(gzip), 1000);
				reply.bytes.insert(reply.bytes.find("\r\n") + 2, "Content-Encoding: gzip\r\n");
				return reply;
			}(),
			"the compressed body is cut short"},
		{"gzip-without-trailer", Coded(gzip.substr(0, gzip.size() - 8), "gzip"),
			"the compressed body is cut short"},
		{"gzip-unlabelled-cut", TestReply::Page(Half(gzip)), "the compressed body is cut short"},
		{"gzip-wrong-crc",
			Coded(Flipped(gzip.substr(0, gzip.size() - 6)) + gzip.substr(gzip.size() - 6), "gzip"),
			corrupt},
		{"gzip-wrong-length", Coded(WithWrongLength(gzip), "gzip"),
			corrupt + "the length in its trailer does not match its data"},
		{"gzip-trailing-garbage", Coded(gzip + "<html>Error</html>", "gzip"),
			corrupt + "18 bytes follow its end"},
		{"gzip-second-member-cut", Coded(gzip + Half(Compressed(feed)), "gzip"),
			"the compressed body is cut short"},
		{"deflate-zlib-cut", Coded(Half(zlib), "deflate"), "the compressed body is cut short"},
		{"deflate-zlib-wrong-adler",
			Coded(zlib.substr(0, zlib.size() - 1) + (char)~zlib.back(), "deflate"),
			corrupt + "its Adler-32 does not match its data"},
		{"deflate-bare-cut", Coded(Half(bare), "deflate"), "the compressed body is cut short"},
		{"gzip-label-plain-body", Coded(feed, "gzip"),
			corrupt + "it is neither gzip nor deflate data"},
		{"gzip-empty", Coded("", "gzip"), "the compressed body is empty"},
		{"gzip-bomb", Coded(bomb, "gzip"),
			"the compressed body unpacks to more than 16777216 bytes"},
	};
}

}  // namespace

TEST_F(PageDownload, CompressedBodiesAreCheckedWhole)
{
	// The download is stored as it came, compressed, for the converter to
	// unpack; one that does not unpack whole would cost the service its last
	// good download and give its converter a part of the feed, or nothing.
	const std::string previous = TestReply::Gzipped(FeedOf(3)).bytes;
	TestHttpServer server;
	for (const CodingCase& entry : CodingCases()) {
		SCOPED_TRACE(entry.name);
		server.Serve("/" + entry.name, entry.reply);
		std::string url = server.Url("/" + entry.name);
		WriteFile(fFile, previous);
		bool whole = entry.fault.empty();
		EXPECT_EQ(Save(url), whole) << fErr;
		// A good body is expected in its packed form, header included. EXPECT_TRUE keeps binary
		// data out of the failure output.
		EXPECT_TRUE(ReadFile(fFile) == (whole ? entry.reply.bytes : previous));
		if (whole) {
			EXPECT_THAT(fErr, Not(HasSubstr("HtmlFetcher::")));
		} else {
			EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: the page from " + url
										+ " cannot be unpacked: " + entry.fault));
			// The transfer itself went well with status 200, so the refusal comes from the check
			// of the body.
			EXPECT_THAT(fOut, HasSubstr("got something\nhttp response code 200\n"));
		}
		EXPECT_EQ(Entries(fServices), std::set<std::string>{"News-down.html"});
	}
}

TEST_F(PageDownload, EntriesPlantedInTheServicesDirectoryAreNeverWrittenThrough)
{
	// Whoever may write the services directory must not make the fetcher
	// write a server's page into a file elsewhere, nor turn its download
	// into a link.
	const std::string outside = fRoot.File("outside");
	const std::string outsideFile = outside + "/precious.txt";
	const std::string outsideDirectory = outside + "/dir";
	const std::string notYet = outside + "/not-yet.txt";
	mkdir(outside.c_str(), 0755);
	mkdir(outsideDirectory.c_str(), 0755);
	// The name the fetcher writes a new page under before it takes the download's place, which
	// makes it one of the two spots worth planting something at.
	const std::string temporary = fFile + ".new";
	// Carries an ETag so that reading through a planted link would give itself away: the request
	// would then contain If-None-Match.
	const std::string stored = "HTTP/1.1 200 OK\r\nETag: \"outside\"\r\n\r\nmine";
	const struct {
		const char* name;
		std::string at;
		// Plants the entry at the path given.
		std::function<void(const std::string&)> plant;
	} cases[] = {
		{"link to a file, as the temporary", temporary,
			[&](const std::string& at) { ASSERT_EQ(symlink(outsideFile.c_str(), at.c_str()), 0); }},
		{"link to a directory, as the temporary", temporary,
			[&](const std::string& at) {
				ASSERT_EQ(symlink(outsideDirectory.c_str(), at.c_str()), 0);
			}},
		{"link to a file not there yet, as the temporary", temporary,
			[&](const std::string& at) { ASSERT_EQ(symlink(notYet.c_str(), at.c_str()), 0); }},
		{"pipe, as the temporary", temporary,
			[&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
		{"link to a file, as the download", fFile,
			[&](const std::string& at) { ASSERT_EQ(symlink(outsideFile.c_str(), at.c_str()), 0); }},
		{"pipe, as the download", fFile,
			[&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
	};
	TestHttpServer server;
	TestReply page = TestReply::Page(kFeed);
	server.Serve("/feed", page);
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		// The case before left a regular file at the download's path. symlink() and mkfifo() fail
		// on a name that exists, so both names are cleared first.
		unlink(fFile.c_str());
		unlink(temporary.c_str());
		WriteFile(outsideFile, stored);
		// An ASSERT inside plant returns from that lambda alone; the loop goes on with the failure
		// recorded.
		entry.plant(entry.at);
		// On a second thread, because opening a pipe blocks until its other end is opened, and
		// that would hang the test.
		auto save = std::async(std::launch::async, [&] { return Save(server.Url("/feed")); });
		if (save.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
			// A reader stuck on the pipe: a writer lets it go, and the test
			// fails instead of hanging.
			ADD_FAILURE() << "the download waits on the pipe";
			// With O_NONBLOCK this open succeeds if a reader is waiting and fails at once if there
			// is none, so the rescue cannot block in its turn. Closing it again gives the reader
			// an end of file.
			close(open(entry.at.c_str(), O_WRONLY | O_NONBLOCK));
		}
		EXPECT_TRUE(save.get()) << fErr;
		EXPECT_EQ(ReadFile(outsideFile), stored);
		EXPECT_FALSE(FileExists(notYet));
		EXPECT_EQ(Entries(outsideDirectory), std::set<std::string>{});
		struct stat status;
		// lstat() does not follow links, so a link left in the download's place shows up as a link
		// and not as the file it points to.
		bool regular = lstat(fFile.c_str(), &status) == 0 && S_ISREG(status.st_mode);
		EXPECT_TRUE(regular);
		// Reading a pipe that was left behind would block, and reading a link would compare a file
		// elsewhere.
		if (regular) {
			EXPECT_EQ(ReadFile(fFile), page.bytes);
		}
		EXPECT_EQ(Entries(fServices), std::set<std::string>{"News-down.html"});
		// What a planted link points to is no page of this service's: its
		// ETag is not the fetcher's to send.
		EXPECT_THAT(server.Requests().back(), Not(HasSubstr("If-None-Match")));
	}
}

TEST_F(PageDownload, DirectoryWhereTheTemporaryGoesKeepsTheDownload)
{
	const std::string temporary = fFile + ".new";
	mkdir(temporary.c_str(), 0755);
	// With something inside it, the directory cannot be removed by unlink() or by rmdir().
	WriteFile(temporary + "/inside", "x");
	WriteFile(fFile, "the last good page");
	TestHttpServer server;
	server.Serve("/feed", TestReply::Page(kFeed));
	EXPECT_FALSE(Save(server.Url("/feed")));
	// Stops at the colon because the reason that follows is the system's own wording.
	EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::SaveURL: could not remove " + temporary + ": "));
	EXPECT_EQ(ReadFile(fFile), "the last good page");
	// The fetcher may give up on the directory but must not empty it to get its way.
	EXPECT_EQ(ReadFile(temporary + "/inside"), "x");
}

// Runs the fetcher as a live looper with a real converter, to show what a refused download means
// for the headlines and the status. Tests register a service and then call RunCycle().
class PageDownloadCycle : public FetcherFixture {
protected:
	void SetUp() override
	{
		FetcherFixture::SetUp();
		WriteConverter("rss.pl", ReadFile(std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl"));
		// Started before the fetcher, which is handed a pointer to it.
		fRecorder = new HeadlineRecorder;
		fRecorder->Run();
		fFetcher = new CycleFetcher(fSettings, fRecorder);
		fFetcher->SetReceiveTimeout(2);
		fFetcher->Run();
	}

	void TearDown() override
	{
		// The reverse of SetUp(): the fetcher stops first, so it cannot send to a recorder that is
		// gone.
		fFetcher->Lock();
		fFetcher->Quit();
		fRecorder->Lock();
		fRecorder->Quit();
		FetcherFixture::TearDown();
	}

	void RunCycle()
	{
		CaptureStdout();
		CaptureStderr();
		// PostMessage() returns at once, so the wait below is what keeps the capture open until
		// the cycle is over.
		fFetcher->PostMessage(kMsgFetchPages);
		// The count runs on over the whole test: the second cycle waits for 2, so it cannot be
		// satisfied by the request of the first.
		EXPECT_TRUE(fFetcher->WaitForRequests(++fRequests));
		// Thrown away, but it has to be fetched to end the capture before the next cycle starts
		// one.
		GetCapturedStdout();
		fErr = GetCapturedStderr();
	}

	HeadlineRecorder* fRecorder = nullptr;
	CycleFetcher* fFetcher = nullptr;
	int fRequests = 0;
	std::string fErr;
};

TEST_F(PageDownloadCycle, BodyThatDoesNotUnpackKeepsTheHeadlines)
{
	// The converter made what it could of a cut or damaged body: a part of
	// the feed, or nothing, in place of the service's headlines.
	const std::string gzip = Compressed(FeedOf(2000));
	TestHttpServer server;
	server.Serve("/feed", Coded(gzip, "gzip"));
	AddService("News", server.Url("/feed"), "rss.pl");
	RunCycle();
	const std::string download = ReadFile(Download("News"));
	const std::string headlines = ReadFile(fServices + "/headlines.txt");
	// The last item proves that the whole feed was converted. Without that baseline the
	// comparisons below would mean nothing, hence ASSERT.
	ASSERT_THAT(headlines, HasSubstr("~Headline 1999~"));

	const struct {
		TestReply reply;
		std::string fault;
	} cases[] = {
		{Coded(Half(gzip), "gzip"), "the compressed body is cut short"},
		{Coded(Flipped(gzip), "gzip"), "the compressed body is corrupt: "},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.fault);
		server.Serve("/feed", entry.reply);
		// Nothing is restored between the cases: as long as the fetcher keeps its word, the first
		// download is still in place.
		RunCycle();
		EXPECT_TRUE(ReadFile(Download("News")) == download);
		EXPECT_TRUE(ReadFile(fServices + "/headlines.txt") == headlines);
		// Read afresh from the services directory, so it shows what the cycle just run has
		// recorded.
		FetchStatus status;
		std::string error;
		ASSERT_TRUE(status.Read(fServices, &error)) << error;
		ASSERT_NE(status.Find("News"), nullptr);
		// The status keeps the server's 200 beside the error: the answer arrived, and its body was
		// what failed.
		EXPECT_EQ(status.Find("News")->httpStatus, 200);
		EXPECT_THAT(status.Find("News")->error,
			HasSubstr("HtmlFetcher::SaveURL: the page from " + server.Url("/feed")
					  + " cannot be unpacked: " + entry.fault));
		EXPECT_THAT(fErr, HasSubstr("HtmlFetcher::FetchPages: could not save url\n"));
	}
}
