/*
 * Exercises HttpClient over https against TestHttpServer instances in the same process. The
 * fixture creates a certificate authority in a temporary directory and points OpenSSL's trust at
 * it through environment variables, so the test decides which server certificates verify. A
 * connection test gives a server its context and replies, runs Fetch, and then compares what the
 * client reports, what it logged to stderr and what the server recorded. The closing test maps
 * error codes to texts without any connection.
 */
#include "net/TlsSession.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "net/HttpClient.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

const std::string kPage = "<html><body>secure news</body></html>";

// A test authority that this process trusts, and no other.
class TlsConnection : public testing::Test {
protected:
	TlsConnection()
		: fAuthority(fDirectory.Path()),
		  fTrustFile("SSL_CERT_FILE", fAuthority.CertificateFile().c_str()),
		  fTrustDirectory("SSL_CERT_DIR", fDirectory.Path().c_str())
	{
	}

	// One GET; the whole response, or what came before the failure.
	std::string Fetch(HttpClient& client, const std::string& url, const std::string& proxy = "",
		long port = 80)
	{
		// The capture spans the whole exchange, since a failed handshake is logged from within the
		// request. When Fetch runs on another thread, fErr and the client may be read only after
		// the future's get() has returned.
		CaptureStderr();
		std::string page = client.SingleRequest(url, "GET", proxy, port);
		// Each condition ends the loop for a different outcome: a connection that failed, a server
		// that has sent everything, and an error such as a time-out or a stop on a connection that
		// is still open.
		while (client.IsOpen() && !client.PeerClosed() && client.LastError() == 0)
			page += client.Receive();
		fErr = GetCapturedStderr();
		return page;
	}

	// The order of these members matters: the authority is built from the directory's path, and
	// the two variables from the paths of both. Destruction runs the other way, so the variables
	// go before the files they name.
	TempDir fDirectory;
	TestCertificateAuthority fAuthority;
	ScopedEnv fTrustFile;
	ScopedEnv fTrustDirectory;
	std::string fErr;
};

}  // namespace

TEST_F(TlsConnection, PageOverHttps)
{
	TestHttpServer server(fAuthority.ServerContext({"localhost", "127.0.0.1"}));
	server.Serve("/a", TestReply::Page(kPage));
	std::string port = std::to_string(server.Port());
	const struct {
		std::string url;
		std::string host;
		std::string serverName;
	} cases[] = {
		{"https://localhost:" + port + "/a", "localhost:" + port, "localhost"},
		// An address is checked against the certificate's addresses and is
		// not sent as a server name.
		{"https://127.0.0.1:" + port + "/a", "127.0.0.1:" + port, ""},
	};
	for (const auto& entry : cases) {
		HttpClient client;
		client.SetReceiveTimeout(5);
		EXPECT_EQ(Fetch(client, entry.url), TestReply::Page(kPage).bytes) << fErr;
		EXPECT_TRUE(client.IsSecure());
		EXPECT_EQ(client.LastError(), 0);
		// One server handles both rows and its records pile up, so back() is the row just fetched.
		EXPECT_EQ(server.ServerNames().back(), entry.serverName);
		EXPECT_EQ(server.Requests().back(), "GET /a HTTP/1.1\r\nHost: " + entry.host
												+ "\r\nUser-Agent: Newsvane/" NEWSVANE_VERSION
												  "\r\nConnection: close\r\n\r\n");
	}
}

TEST_F(TlsConnection, ThroughATunnel)
{
	TestHttpServer origin(fAuthority.ServerContext({"localhost"}));
	origin.Serve("/feed", TestReply::Page(kPage));
	TestHttpServer proxy;
	std::string authority = "localhost:" + std::to_string(origin.Port());
	HttpClient client;
	client.SetReceiveTimeout(5);
	// The last argument is the proxy's port. The origin's port is part of the URL and reaches the
	// proxy inside the CONNECT line.
	EXPECT_EQ(Fetch(client, "https://" + authority + "/feed", "127.0.0.1", proxy.Port()),
		TestReply::Page(kPage).bytes)
		<< fErr;
	// The proxy sees one request in clear text, the CONNECT. The GET travels inside the encrypted
	// tunnel and shows up in the origin's records alone.
	ASSERT_EQ(proxy.Requests().size(), 1u);
	EXPECT_EQ(proxy.Requests()[0], "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority
									   + "\r\nUser-Agent: Newsvane/" NEWSVANE_VERSION "\r\n\r\n");
	EXPECT_EQ(origin.RequestLines().back(), "GET /feed HTTP/1.1");
	EXPECT_EQ(origin.ServerNames().back(), "localhost");
}

TEST_F(TlsConnection, TunnelRefusedByTheProxy)
{
	TestHttpServer proxy;
	// Port 1: nothing listens there, so the proxy answers 502.
	HttpClient client;
	EXPECT_EQ(Fetch(client, "https://localhost:1/feed", "127.0.0.1", proxy.Port()), "");
	EXPECT_THAT(fErr, HasSubstr("HttpClient::Request: proxy '127.0.0.1' opened no tunnel to "
								"localhost:1: HTTP/1.1 502 Bad Gateway\n"));
	EXPECT_FALSE(client.IsOpen());
}

TEST_F(TlsConnection, CertificatesThatDoNotVerifyAreRefused)
{
	// The second authority needs a directory of its own, because SSL_CERT_DIR names fDirectory and
	// anything written there could become trusted.
	TempDir otherDirectory;
	TestCertificateAuthority stranger(otherDirectory.Path());
	// Each row spoils one property of the certificate, and host is the name the client asks for.
	// The two numbers bound the validity relative to now: -30 to -1 lies wholly in the past, 2 to
	// 30 wholly ahead.
	const struct {
		const char* what;
		SSL_CTX* context;
		const char* host;
		const char* reason;
	} cases[] = {
		{"another name", fAuthority.ServerContext({"news.example"}), "localhost",
			"hostname mismatch"},
		{"another address", fAuthority.ServerContext({"127.0.0.2"}), "127.0.0.1",
			"IP address mismatch"},
		{"expired", fAuthority.ServerContext({"localhost"}, -30, -1), "localhost",
			"certificate has expired"},
		{"not yet valid", fAuthority.ServerContext({"localhost"}, 2, 30), "localhost",
			"certificate is not yet valid"},
		{"unknown authority", stranger.ServerContext({"localhost"}), "localhost",
			"unable to get local issuer certificate"},
	};
	for (const auto& entry : cases) {
		TestHttpServer server(entry.context);
		server.Serve("/a", TestReply::Page(kPage));
		HttpClient client;
		client.SetReceiveTimeout(5);
		std::string url =
			std::string("https://") + entry.host + ":" + std::to_string(server.Port()) + "/a";
		EXPECT_EQ(Fetch(client, url), "") << entry.what;
		std::string error = std::string("(TLS) certificate not accepted: ") + entry.reason;
		EXPECT_STREQ(client.LastErrorStr(), error.c_str()) << entry.what;
		EXPECT_STREQ(client.LastFailureStr(), "The server's certificate was not accepted");
		EXPECT_THAT(fErr, HasSubstr("HttpClient::Request: secure connection to '"
									+ std::string(entry.host) + "' failed: " + error + "\n"));
		EXPECT_FALSE(client.IsOpen());
		// The certificate is judged before the GET is sent, so a refused server learns neither
		// path nor headers.
		EXPECT_EQ(server.RequestCount(), 0u) << entry.what;
	}
}

TEST_F(TlsConnection, OldProtocolsAreRefused)
{
	SSL_CTX* old = fAuthority.ServerContext({"localhost"});
	// Level 0 lets the server itself speak TLS 1.0 and 1.1, which recent OpenSSL releases rule out
	// at higher levels. Without it the server could cause the failure, and the test would say
	// nothing about the client.
	SSL_CTX_set_security_level(old, 0);
	SSL_CTX_set_min_proto_version(old, TLS1_VERSION);
	SSL_CTX_set_max_proto_version(old, TLS1_1_VERSION);
	TestHttpServer server(old);
	HttpClient client;
	client.SetReceiveTimeout(5);
	EXPECT_EQ(Fetch(client, "https://localhost:" + std::to_string(server.Port()) + "/"), "");
	EXPECT_STREQ(client.LastErrorStr(), "(TLS) handshake failed");
	EXPECT_STREQ(client.LastFailureStr(), "The secure connection to the server failed");
}

TEST_F(TlsConnection, StalledHandshakeEndsAtTheReceiveTimeout)
{
	// A plain server never answers a TLS hello.
	TestHttpServer server;
	HttpClient client;
	client.SetReceiveTimeout(1);
	EXPECT_EQ(Fetch(client, "https://127.0.0.1:" + std::to_string(server.Port()) + "/"), "");
	// A time-out is reported as the plain errno value, not as a TLS code, which is why the failure
	// text speaks of waiting and not of the secure connection.
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	EXPECT_STREQ(client.LastFailureStr(), "Timed out while waiting for the server");
	EXPECT_FALSE(client.IsOpen());
}

TEST_F(TlsConnection, StopEndsAStalledHandshake)
{
	TestHttpServer server;
	// The worker uses server, stop and client by reference. The future is declared after them, so
	// it is destroyed first, and the destructor of a std::async future waits for its thread; even
	// a failed ASSERT leaves no thread using dead objects.
	std::atomic<bool> stop(false);
	HttpClient client;
	client.SetReceiveTimeout(30);
	client.SetStopFlag(&stop);
	auto fetch = std::async(std::launch::async,
		[&] { return Fetch(client, "https://127.0.0.1:" + std::to_string(server.Port()) + "/"); });
	// Once connected the client is in its handshake, and the plain server
	// never answers its hello.
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (server.ConnectionCount() == 0 && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_EQ(server.ConnectionCount(), 1u);
	auto stopped = std::chrono::steady_clock::now();
	stop = true;
	EXPECT_EQ(fetch.get(), "");
	// Far from the 30 s time-out, whatever the machine's load.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(),
		10.0);
	EXPECT_EQ(client.LastError(), DwProtocolClient::kErrStopped);
	// A stop is the caller's own wish, so there is no failure text to show, although the log line
	// is still written.
	EXPECT_STREQ(client.LastFailureStr(), "");
	EXPECT_THAT(fErr, HasSubstr("failed: (MIME++) operation stopped\n"));
	EXPECT_FALSE(client.IsOpen());
}

TEST_F(TlsConnection, StopEndsTheWaitForASecurePage)
{
	TestHttpServer server(fAuthority.ServerContext({"127.0.0.1"}));
	server.Serve("/a", TestReply::Silent());
	std::atomic<bool> stop(false);
	HttpClient client;
	client.SetReceiveTimeout(30);
	client.SetStopFlag(&stop);
	auto fetch = std::async(std::launch::async, [&] { return Fetch(client, server.Url("/a")); });
	// Once the server has read the request the handshake is over, so the stop falls into the wait
	// for the response.
	ASSERT_TRUE(server.WaitForRequests(1, 30000));
	stop = true;
	EXPECT_EQ(fetch.get(), "");
	EXPECT_EQ(client.LastError(), DwProtocolClient::kErrStopped);
	EXPECT_STREQ(client.LastFailureStr(), "");
	// A stop is no fault of the connection: it stays open and unbroken.
	EXPECT_TRUE(client.IsOpen());
	EXPECT_FALSE(client.PeerClosed());
}

TEST_F(TlsConnection, ServerThatStallsAfterTheHandshake)
{
	TestHttpServer server(fAuthority.ServerContext({"localhost"}));
	server.Serve("/a", TestReply::Silent());
	HttpClient client;
	client.SetReceiveTimeout(1);
	EXPECT_EQ(Fetch(client, "https://localhost:" + std::to_string(server.Port()) + "/a"), "");
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	EXPECT_STREQ(client.LastFailureStr(), "Timed out while waiting for the server");
	// Unlike a time-out during the handshake, one during the response leaves the connection open.
	EXPECT_TRUE(client.IsOpen());
}

TEST_F(TlsConnection, LargePageInSmallReads)
{
	std::string body(300 * 1024, 'n');
	// The 307200 bytes need at least 19 TLS records of at most 16384 bytes. Every 97th byte
	// depends on its position (0 at 0, 97 at 97, 40 at 291), so lost or swapped pieces show, as
	// does text cut at a zero byte.
	for (size_t i = 0; i < body.size(); i += 97)
		body[i] = (char)(i % 251);
	TestHttpServer server(fAuthority.ServerContext({"localhost"}));
	server.Serve("/big", TestReply::Page(body));
	HttpClient client;
	client.SetReceiveTimeout(5);
	std::string page = Fetch(client, "https://localhost:" + std::to_string(server.Port()) + "/big");
	// Compared as a bool so that a mismatch prints the size and not two pages of 300 KB.
	EXPECT_TRUE(page == TestReply::Page(body).bytes) << page.size();
	EXPECT_EQ(client.LastError(), 0);
}

TEST_F(TlsConnection, BrokenStreamEndsAfterItsError)
{
	// The error is reported once; then the stream is at its end, as a
	// socket's is after a reset, and a caller that reads on is not given the
	// same error again and again.
	TestHttpServer server(fAuthority.ServerContext({"localhost"}));
	server.Serve("/a", TestReply::Corrupt(TestReply::Page(kPage).bytes));
	HttpClient client;
	client.SetReceiveTimeout(5);
	std::string page = Fetch(client, "https://localhost:" + std::to_string(server.Port()) + "/a");
	// What was decrypted before the break is still delivered; the error does not discard it.
	EXPECT_EQ(page, TestReply::Page(kPage).bytes);
	EXPECT_STREQ(client.LastErrorStr(), "(TLS) secure connection broken");
	EXPECT_STREQ(client.LastFailureStr(), "The secure connection to the server failed");
	EXPECT_FALSE(client.PeerClosed());
	for (int read = 0; read < 2; read++) {
		EXPECT_EQ(client.Receive(), "");
		EXPECT_EQ(client.LastError(), 0);
		EXPECT_TRUE(client.PeerClosed());
		EXPECT_TRUE(client.IsOpen());
	}
}

TEST(TlsSession, ErrorTexts)
{
	EXPECT_STREQ(TlsSession::ErrorText(TlsSession::kErrSetup),
		"(TLS) could not set up a secure connection");
	EXPECT_STREQ(TlsSession::ErrorText(TlsSession::kErrHandshake), "(TLS) handshake failed");
	EXPECT_STREQ(TlsSession::ErrorText(TlsSession::kErrBroken), "(TLS) secure connection broken");
	// Certificate errors are kErrCertificate plus OpenSSL's verification result; 10 is
	// X509_V_ERR_CERT_HAS_EXPIRED.
	EXPECT_STREQ(TlsSession::ErrorText(TlsSession::kErrCertificate + 10),
		"(TLS) certificate not accepted: certificate has expired");
	// Codes that are not TLS errors yield null, which tells them apart from codes that have a text
	// here.
	EXPECT_EQ(TlsSession::ErrorText(0), nullptr);
	EXPECT_EQ(TlsSession::ErrorText(ETIMEDOUT), nullptr);
	EXPECT_STREQ(get_error_text(TlsSession::kErrHandshake), "(TLS) handshake failed");
}
