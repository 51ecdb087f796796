/*
 * Tests an HTTP client that sits on the socket client: the exact bytes of its requests, the way
 * responses are taken in and the reporting of failures. SingleRequest checks the URL, connects to
 * the origin or the proxy, sends the request and returns the first part of the response, head
 * included. The tests fetch the rest with Receive, mostly through ReadToEnd. A client is good for
 * one request, so loops make a new one for each row. Traces and errors go to stderr, which is
 * captured even where the text is not used.
 */
#include "net/HttpClient.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "UnusedPort.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Whole requests are compared, so order and spelling of the headers matter. The host carries a
// port only where the URL names one.
std::string Head(const std::string& requestLine, const std::string& host)
{
	return requestLine + "\r\nHost: " + host
		   + "\r\nUser-Agent: Newsvane/" NEWSVANE_VERSION "\r\nConnection: close\r\n\r\n";
}

// Continues the part that SingleRequest has returned. Both conditions are needed: a time-out sets
// an error while the peer is still there, and the end of the stream sets none.
std::string ReadToEnd(HttpClient& client, std::string page)
{
	while (!client.PeerClosed() && client.LastError() == 0)
		page += client.Receive();
	return page;
}

}  // namespace

TEST(HttpClient, RequestBytesOnTheWire)
{
	TestHttpServer server;
	std::string port = std::to_string(server.Port());
	const struct {
		std::string url;
		std::string proxy;
		// A direct request names only the path, one through a proxy the whole URL. The Host header
		// is the origin's in both cases.
		std::string bytes;
	} cases[] = {
		{"http://127.0.0.1:" + port, "", Head("GET / HTTP/1.1", "127.0.0.1:" + port)},
		{"http://127.0.0.1:" + port + "/a/b?x=1", "",
			Head("GET /a/b?x=1 HTTP/1.1", "127.0.0.1:" + port)},
		// What a request line cannot carry goes percent-encoded; what is
		// encoded already stays as it is.
		{"http://127.0.0.1:" + port + "/ok HTTP/1.1", "",
			Head("GET /ok%20HTTP/1.1 HTTP/1.1", "127.0.0.1:" + port)},
		{"http://127.0.0.1:" + port + "/\xc3\xa4 \"<{|}>\\^`?q=a b&r=%20", "",
			Head("GET /%C3%A4%20%22%3C%7B%7C%7D%3E%5C%5E%60?q=a%20b&r=%20 HTTP/1.1",
				"127.0.0.1:" + port)},
		{"http://news.example/a b", "127.0.0.1",
			Head("GET http://news.example/a%20b HTTP/1.1", "news.example")},
		// Without a port in the URL the port passed in is used.
		{"http://localhost/news/index.html", "",
			Head("GET /news/index.html HTTP/1.1", "localhost")},
		// Through a proxy the origin is never resolved here.
		{"http://news.example/a", "127.0.0.1",
			Head("GET http://news.example/a HTTP/1.1", "news.example")},
		{"http://news.example:8080/a", "localhost",
			Head("GET http://news.example:8080/a HTTP/1.1", "news.example:8080")},
	};
	size_t count = 0;
	for (const auto& entry : cases) {
		HttpClient client;
		client.SetReceiveTimeout(5);
		CaptureStderr();
		client.SingleRequest(entry.url, "GET", entry.proxy, server.Port());
		GetCapturedStderr();
		// The server keeps the requests of earlier rows, so the total to wait for grows by one
		// each time. ASSERT, because back() must not be called on an empty list.
		ASSERT_TRUE(server.WaitForRequests(++count, 5000)) << entry.url;
		EXPECT_EQ(server.Requests().back(), entry.bytes) << entry.url;
	}
}

TEST(HttpClient, AddedHeadersFollowTheUserAgent)
{
	TestHttpServer server;
	HttpClient client;
	client.SetReceiveTimeout(5);
	EXPECT_TRUE(client.AddHeader("Accept-Encoding", "gzip"));
	// Quotes, spaces and tabs are allowed inside a value and must reach the server unchanged.
	EXPECT_TRUE(client.AddHeader("If-None-Match", "W/\"a b\"\tc"));
	// A value taken from a server's answer must not add lines of its own,
	// nor may a name that is no header name.
	for (const char* value : {"x\r\nX-Injected: 1", "x\nX-Injected: 1", "x\rX-Injected: 1", "\x7f"})
		EXPECT_FALSE(client.AddHeader("If-None-Match", value)) << value;
	for (const char* name : {"", "X Injected", "X:Injected", "X\r\nInjected", "Ü"})
		EXPECT_FALSE(client.AddHeader(name, "1")) << name;
	CaptureStderr();
	client.SingleRequest(server.Url("/a"), "GET", "", 80);
	GetCapturedStderr();
	ASSERT_TRUE(server.WaitForRequests(1, 5000));
	std::string host = "127.0.0.1:" + std::to_string(server.Port());
	// Comparing the whole request shows that the refused headers left nothing behind and that the
	// accepted ones keep the order in which they were added.
	EXPECT_EQ(server.Requests().back(),
		"GET /a HTTP/1.1\r\nHost: " + host
			+ "\r\nUser-Agent: Newsvane/" NEWSVANE_VERSION
			  "\r\nAccept-Encoding: gzip\r\nIf-None-Match: W/\"a b\"\tc\r\n"
			  "Connection: close\r\n\r\n");
}

TEST(HttpClient, ReceivedBytesCountWhatCameOverTheWire)
{
	TestHttpServer server;
	TestReply reply = TestReply::Gzipped(std::string(5000, 'x'));
	server.Serve("/z", reply);
	HttpClient client;
	client.SetReceiveTimeout(5);
	CaptureStderr();
	std::string page = ReadToEnd(client, client.SingleRequest(server.Url("/z"), "GET", "", 80));
	GetCapturedStderr();
	// The page equals the reply as sent, still packed: unpacking is not done at this level, and
	// the count refers to the packed bytes.
	EXPECT_EQ(page, reply.bytes);
	EXPECT_EQ(client.ReceivedBytes(), reply.bytes.size());
}

TEST(HttpClient, TracesTheRequest)
{
	TestHttpServer server;
	server.Serve("/a", TestReply::Page("<html></html>"));
	HttpClient client;
	CaptureStderr();
	client.SingleRequest("http://localhost/a", "GET", "", server.Port());
	std::string messages = GetCapturedStderr();
	EXPECT_EQ(messages, "found / at 16\nserver localhost, request: /a\nrequesting "
							+ Head("GET /a HTTP/1.1", "localhost") + " from server: localhost\n");
}

TEST(HttpClient, InvalidUrlsAreRefused)
{
	// The scheme must be in lower case. A colon after the host calls for a port, which has to be a
	// number within the valid range: 0 and 70000 are both refused.
	for (std::string url : {"HTTPS://host/", "https:/host/", "HTTP://host/", "ftp://host/",
			 "host/a", "http://host:port/", "http://host:0/", "http://host:70000/", "http://host:/",
			 // A line break would end the request line and let the URL add header
			 // lines or a second request.
			 "http://host/a HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /b", "http://host/a\nb",
			 "http://ho\tst/", "http://host/\x7f"}) {
		HttpClient client;
		CaptureStderr();
		EXPECT_EQ(client.SingleRequest(url, "GET", "", 80), "");
		std::string messages = GetCapturedStderr();
		EXPECT_NE(messages.find("HttpClient::SingleRequest: invalid request url " + url + "\n"),
			std::string::npos)
			<< messages;
		// The URL is refused before a connection is made.
		EXPECT_FALSE(client.IsOpen());
	}
}

TEST(HttpClient, ExplicitPortIsConnected)
{
	TestHttpServer server;
	server.Serve("/feed", TestReply::Page("<html>port</html>"));
	HttpClient client;
	CaptureStderr();
	// The port argument (80) is what the download passes without a proxy.
	std::string page = client.SingleRequest(server.Url("/feed"), "GET", "", 80);
	GetCapturedStderr();
	// The page can arrive only if the port in the URL wins over the argument.
	EXPECT_NE(ReadToEnd(client, page).find("<html>port</html>"), std::string::npos);
}

TEST(HttpClient, FailuresGiveNothing)
{
	const struct {
		std::string url;
		std::string message;
	} cases[] = {
		{"http://no..such.host/a", "HttpClient::Request: could not open 'no..such.host'\n"},
		{"http://127.0.0.1:1/a", "HttpClient::Request: could not open '127.0.0.1'\n"},
	};
	for (const auto& entry : cases) {
		HttpClient client;
		CaptureStderr();
		EXPECT_EQ(client.SingleRequest(entry.url, "GET", "", 80), "");
		std::string messages = GetCapturedStderr();
		EXPECT_NE(messages.find(entry.message), std::string::npos) << messages;
		// The empty string alone does not tell a failed request from an empty response, so the
		// failure has to be set too.
		EXPECT_NE(client.LastFailure(), 0);
	}
	// Request alone has no server to talk to, as it is SingleRequest that takes the host from the
	// URL.
	HttpClient uninitialized;
	CaptureStderr();
	EXPECT_EQ(uninitialized.Request("/", "GET"), "");
	EXPECT_EQ(GetCapturedStderr(), "HttpClient::Request: not initialized\n");
}

// Through a proxy the connection is the proxy's: its failures are told
// apart from the server's, which a direct request still reports as before.
TEST(HttpClient, AFailingProxyIsToldFromTheServer)
{
	TestHttpServer proxy;
	proxy.Serve("/a", TestReply::Page("<html>a</html>"));
	std::string proxyPort = std::to_string(proxy.Port());
	uint16_t unused = UnusedPort();
	std::string unusedPort = std::to_string(unused);
	// With a proxy host, port is the proxy's; in the direct row the 80 gives way to the port in
	// the URL. A row with both failure texts empty expects the page.
	const struct {
		std::string url;
		std::string proxyHost;
		long port;
		std::string proxyFailure;
		std::string failure;
	} cases[] = {
		{"http://news.example/a", "127.0.0.1", unused,
			"proxy 127.0.0.1:" + unusedPort + " refused the connection", ""},
		{"http://news.example/a", "proxy.invalid", 3128, "proxy host proxy.invalid not found", ""},
		// The proxy answers, but opens no tunnel to the origin it cannot
		// reach.
		{"https://127.0.0.1:" + unusedPort + "/a", "127.0.0.1", proxy.Port(),
			"proxy 127.0.0.1:" + proxyPort + " opened no tunnel to 127.0.0.1:" + unusedPort
				+ ": HTTP/1.1 502 Bad Gateway",
			""},
		{"http://127.0.0.1:" + unusedPort + "/a", "", 80, "",
			"The connection was refused by the server"},
		{"http://news.example/a", "127.0.0.1", proxy.Port(), "", ""},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.url + " through " + entry.proxyHost);
		HttpClient client;
		client.SetReceiveTimeout(5);
		CaptureStderr();
		std::string page = client.SingleRequest(entry.url, "GET", entry.proxyHost, entry.port);
		GetCapturedStderr();
		EXPECT_EQ(client.ProxyFailure(), entry.proxyFailure);
		bool served = entry.proxyFailure.empty() && entry.failure.empty();
		// Checks both ways: the page must arrive where no failure is expected and must not arrive
		// where one is.
		EXPECT_EQ(ReadToEnd(client, page).find("<html>a</html>") != std::string::npos, served);
		if (!entry.failure.empty()) {
			EXPECT_EQ(client.LastFailureStr(), entry.failure);
		}
	}
}

TEST(HttpClient, ReceiveStopsAtTheFirstShortRead)
{
	// Pieces smaller than a chunk: the first call gets the first piece only,
	// later calls the rest.
	std::string response = "HTTP/1.1 200 OK\r\n\r\n" + std::string(150, 'a') + "</html>";
	TestHttpServer server;
	// The pieces of 40 bytes are smaller than the chunk of 100, so the first read comes up short
	// and ends the call.
	server.Serve("/slow", TestReply::Pieces(response, 40, 30));
	HttpClient client;
	client.SetReceiveTimeout(5);
	CaptureStderr();
	std::string first = client.SingleRequest(server.Url("/slow"), "GET", "", 80);
	GetCapturedStderr();
	EXPECT_EQ(first, response.substr(0, 40));
	EXPECT_EQ(ReadToEnd(client, first), response);
}

TEST(HttpClient, FullChunkFollowedBySilenceWaitsForTheTimeout)
{
	TestHttpServer server;
	std::string response = "HTTP/1.1 200 OK\r\n\r\n";
	// The head has 19 bytes, so 81 letters make exactly one chunk of 100. A full chunk does not
	// show that the data has ended, so the client reads again and waits out the time-out; what it
	// already has is still returned.
	response += std::string(100 - response.size(), 'b');
	server.Serve("/hundred", TestReply::NeverClose(response));
	HttpClient client;
	client.SetReceiveTimeout(1);
	CaptureStderr();
	EXPECT_EQ(client.SingleRequest(server.Url("/hundred"), "GET", "", 80), response);
	GetCapturedStderr();
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	EXPECT_STREQ(client.LastFailureStr(), "Timed out while waiting for the server");
}

TEST(HttpClient, NulBytesArriveWithTheRest)
{
	// The length is given because the string would otherwise end at the first NUL: 6 bytes for the
	// opening tag, 5 for the content and 7 for the closing tag make 18.
	std::string body("<feed>\0\0a\0b</feed>", 18);
	TestHttpServer server;
	server.Serve("/nul", TestReply::Page(body));
	HttpClient client;
	CaptureStderr();
	std::string page = ReadToEnd(client, client.SingleRequest(server.Url("/nul"), "GET", "", 80));
	GetCapturedStderr();
	EXPECT_EQ(page.substr(page.size() - body.size()), body);
}

TEST(HttpClient, SecondRequestOnOneClientFails)
{
	TestHttpServer server;
	// The server keeps the connection open, so the second request meets a client that is still
	// connected and is refused with 0x4002.
	server.Serve("/a", TestReply::NeverClose("HTTP/1.1 200 OK\r\n\r\nx"));
	HttpClient client;
	CaptureStderr();
	EXPECT_NE(client.SingleRequest(server.Url("/a"), "GET", "", 80), "");
	EXPECT_EQ(client.SingleRequest(server.Url("/a"), "GET", "", 80), "");
	GetCapturedStderr();
	EXPECT_EQ(client.LastError(), 0x4002);
}

TEST(HttpClient, EndlessBodyStopsAtTheLimit)
{
	TestHttpServer server;
	server.Serve("/endless", TestReply::Endless());
	HttpClient client;
	client.SetResponseLimit(1 << 20);
	CaptureStderr();
	std::string page = client.SingleRequest(server.Url("/endless"), "GET", "", 80);
	GetCapturedStderr();
	// The conditions on error and close end the loop if the connection breaks before the limit is
	// reached.
	while (!client.ResponseTooLarge() && client.LastError() == 0 && !client.PeerClosed())
		page += client.Receive();
	EXPECT_TRUE(client.ResponseTooLarge());
	// The limit ends the reading but does not trim the page, which may exceed 1048576 bytes by up
	// to one chunk of 100.
	EXPECT_GT(page.size(), 1u << 20);
	EXPECT_LE(page.size(), (1u << 20) + 100);
	// Past the limit Receive returns nothing more, although the server goes on sending.
	EXPECT_EQ(client.Receive().size(), 0u);
}
