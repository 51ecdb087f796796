/*
 * Tests a TCP client against local servers: connecting, sending, receiving, closing and the
 * reporting of errors. The usual path is Open, PSend of kRequest, PReceive until it returns 0,
 * then Close. As that 0 can mean the end of the stream, a time-out, a stop or a call in the wrong
 * state, the tests ask LastError and PeerClosed which it was. An error is an errno value or a code
 * from 0x4000 up; the failure beside it is a coarser number, 0 where there is nothing to tell.
 * Waits end early by time-outs, a stop flag or a deadline, and the limits on elapsed time are wide
 * so that a slow machine passes.
 */
#include "net/DwProtocolClient.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FullListener.h"
#include "TestHttpServer.h"
#include "UnusedPort.h"

namespace {

// Gives the tests the socket descriptor the client keeps to itself.
class ProbedClient : public DwProtocolClient {
public:
	// Reads -1 when the client holds no socket, which shows that a failed Open has kept no
	// descriptor.
	int Socket() const { return socketFd; }
};

// Expected after a successful call and also after the end of the stream. The two texts differ when
// there is nothing to report: "No error" for the error, an empty string for the failure.
void ExpectNoStatus(const DwProtocolClient& client)
{
	EXPECT_EQ(client.LastError(), 0);
	EXPECT_STREQ(client.LastErrorStr(), "No error");
	EXPECT_EQ(client.LastFailure(), 0);
	EXPECT_STREQ(client.LastFailureStr(), "");
}

// Stops at the first 0 from PReceive, which an error gives as well, so a caller that cares must
// check the status afterwards. The chunk limits one read, not the total. Appending by count keeps
// NUL bytes.
std::string ReceiveAll(DwProtocolClient& client, int chunk)
{
	std::string result;
	std::vector<char> buffer(chunk);
	int count;
	while ((count = client.PReceive(buffer.data(), chunk)) > 0)
		result.append(buffer.data(), count);
	return result;
}

// Sent with strlen as its length, since sizeof would send the closing NUL too. The blank line ends
// the request head.
const char kRequest[] = "GET /page HTTP/1.1\r\n\r\n";

// The steady clock does not jump when the system time is set, so a measured wait cannot come out
// too long or negative.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(DwProtocolClient, TextsOfTheErrorCodes)
{
	// The codes come in blocks: 0x4000 and up for the client's own errors, 0x5000 and up for name
	// lookup, and errno values, which get the system's text.
	const struct {
		int code;
		const char* text;
	} cases[] = {
		{0, "No error"},
		{0x4000, "Unknown error"},
		{0x4001, "(MIME++) bad parameter passed to function"},
		{0x4002, "(MIME++) bad library usage"},
		{0x4003, "(MIME++) incompatible Winsock version"},
		{0x4004, "(MIME++) operation stopped"},
		{0x5000, "Host not found"},
		{0x5001, "Nonauthoritative host not found"},
		{0x5002, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP"},
		{0x5003, "Valid name, no data record of requested type"},
		{0x5004, "No address, look for MX record"},
		{ECONNREFUSED, strerror(ECONNREFUSED)},
		{ETIMEDOUT, strerror(ETIMEDOUT)},
	};
	for (const auto& entry : cases)
		EXPECT_STREQ(get_error_text(entry.code), entry.text) << std::hex << entry.code;
}

TEST(DwProtocolClient, ResolverNumbersTranslate)
{
	// Numbers 1 to 4 become 0x5000 to 0x5003, that is the number plus 0x4fff. The values just
	// outside, 0 and 5, and a negative one fall back to the unknown error 0x4000.
	const struct {
		int resolverError;
		int code;
	} cases[] = {{1, 0x5000}, {2, 0x5001}, {3, 0x5002}, {4, 0x5003}, {0, 0x4000}, {5, 0x4000},
		{-1, 0x4000}};
	for (const auto& entry : cases)
		EXPECT_EQ(translate_h_errno(entry.resolverError), entry.code) << entry.resolverError;
}

TEST(DwProtocolClient, ErrorsAreClassifiedIntoFailures)
{
	// The failure depends on error and kind together: ETIMEDOUT gives 6 with kinds 5 and 10,
	// though with different texts, but 0 with kind 7. A failure of 0 does not lose the error,
	// which is still reported by LastError.
	const struct {
		int error;
		int kind;
		int failure;
		const char* text;
	} cases[] = {
		{0x5000, 2, 3, "The server was not found"},
		{0x5003, 2, 3, "The server was not found"},
		{0x4000, 2, 0, ""},
		{0x5004, 2, 0, ""},
		{EMFILE, 3, 9, "Cannot get required system resources"},
		{ENFILE, 3, 9, "Cannot get required system resources"},
		{ENOBUFS, 3, 9, "Cannot get required system resources"},
		{EACCES, 3, 0, ""},
		{ETIMEDOUT, 5, 6, "The connection attempt to the server timed out"},
		{ENETUNREACH, 5, 5, "The network is unreachable"},
		{ECONNREFUSED, 5, 8, "The connection was refused by the server"},
		{EHOSTUNREACH, 5, 0, ""},
		{ENOBUFS, 6, 9, "Cannot get required system resources"},
		{EPIPE, 6, 0, ""},
		{ETIMEDOUT, 10, 6, "Timed out while waiting for the server"},
		{ETIMEDOUT, 7, 0, ""},
		{EBADF, 8, 0, ""},
		// A stop is the caller's doing, no fault of the server's.
		{0x4004, 5, 0, ""},
		{0x4004, 10, 0, ""},
	};
	for (const auto& entry : cases) {
		// A new client for each row, so that a failure left by one row cannot pass for the result
		// of the next.
		DwProtocolClient client;
		client.HandleError(entry.error, entry.kind);
		EXPECT_EQ(client.LastError(), entry.error);
		EXPECT_STREQ(client.LastErrorStr(), get_error_text(entry.error));
		EXPECT_EQ(client.LastFailure(), entry.failure) << entry.error << " kind " << entry.kind;
		EXPECT_STREQ(client.LastFailureStr(), entry.text);
	}
}

TEST(DwProtocolClient, WrongStateCallsAreRefused)
{
	DwProtocolClient client;
	char buffer[10];
	// PSend and PReceive answer a call in the wrong state with 0, Close with -1. Since 0 is a
	// normal result as well, LastError has to tell the difference.
	EXPECT_EQ(client.PSend("x", 1), 0);
	EXPECT_EQ(client.LastError(), 0x4002);
	EXPECT_EQ(client.PReceive(buffer, sizeof(buffer)), 0);
	EXPECT_EQ(client.LastError(), 0x4002);
	EXPECT_EQ(client.Close(), -1);
	EXPECT_EQ(client.LastError(), 0x4002);
	EXPECT_STREQ(client.LastErrorStr(), "(MIME++) bad library usage");
	EXPECT_EQ(client.LastFailure(), 0);

	// The client still carries 0x4002 from the calls above, so reading 0x4001 here shows that a
	// new error replaces the old one.
	for (const char* server : {(const char*)nullptr, ""}) {
		EXPECT_EQ(client.Open(server, 80), -1);
		EXPECT_EQ(client.LastError(), 0x4001);
		EXPECT_STREQ(client.LastErrorStr(), "(MIME++) bad parameter passed to function");
		EXPECT_STREQ(client.LastFailureStr(), "");
		EXPECT_FALSE(client.IsOpen());
	}
}

TEST(DwProtocolClient, OpenWhileOpenKeepsTheConnection)
{
	TestHttpServer server;
	server.Serve("/page", TestReply::Page("<html>hello</html>"));
	DwProtocolClient client;
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ExpectNoStatus(client);
	// The second Open is refused but must leave the first socket alone: the request below still
	// goes out on it, and the server counts a single connection.
	EXPECT_EQ(client.Open("127.0.0.1", server.Port()), -1);
	EXPECT_EQ(client.LastError(), 0x4002);
	EXPECT_EQ(client.LastFailure(), 0);
	EXPECT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	EXPECT_NE(ReceiveAll(client, 100).find("<html>hello</html>"), std::string::npos);
	EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(DwProtocolClient, UnknownHostIsNotFound)
{
	// An empty label: the resolver refuses it without asking any name server.
	ProbedClient client;
	// Which of the four lookup codes comes back is up to the system's resolver, so a range is
	// checked. The failure must be 3 whichever it is.
	EXPECT_EQ(client.Open("no..such.host", 80), -1);
	EXPECT_GE(client.LastError(), 0x5000);
	EXPECT_LE(client.LastError(), 0x5003);
	EXPECT_STREQ(client.LastErrorStr(), get_error_text(client.LastError()));
	EXPECT_EQ(client.LastFailure(), 3);
	EXPECT_STREQ(client.LastFailureStr(), "The server was not found");
	EXPECT_EQ(client.Socket(), -1);
	EXPECT_FALSE(client.IsOpen());
}

TEST(DwProtocolClient, RefusedConnection)
{
	ProbedClient client;
	// With no listener on the port the connect fails at once, and the result must match the
	// ECONNREFUSED row with kind 5 in the table of failures.
	EXPECT_EQ(client.Open("127.0.0.1", UnusedPort()), -1);
	EXPECT_EQ(client.LastError(), ECONNREFUSED);
	EXPECT_STREQ(client.LastErrorStr(), strerror(ECONNREFUSED));
	EXPECT_EQ(client.LastFailure(), 8);
	EXPECT_STREQ(client.LastFailureStr(), "The connection was refused by the server");
	EXPECT_EQ(client.Socket(), -1);
}

TEST(DwProtocolClient, NamesAreResolved)
{
	TestHttpServer server;
	DwProtocolClient client;
	// Covers a lookup that succeeds; the address in digits used by other tests needs none.
	EXPECT_EQ(client.Open("localhost", server.Port()), 0);
	ExpectNoStatus(client);
}

TEST(DwProtocolClient, SilenceEndsAtTheReceiveTimeout)
{
	TestHttpServer server;
	server.Serve("/page", TestReply::Silent());
	DwProtocolClient client;
	client.SetReceiveTimeout(1);
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	char buffer[100];
	// The 0 looks like the end of the stream. Only ETIMEDOUT and a false PeerClosed show that the
	// server is merely silent, and the connection stays open for the caller to close.
	EXPECT_EQ(client.PReceive(buffer, sizeof(buffer)), 0);
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	EXPECT_EQ(client.LastFailure(), 6);
	EXPECT_STREQ(client.LastFailureStr(), "Timed out while waiting for the server");
	EXPECT_TRUE(client.IsOpen());
	EXPECT_FALSE(client.PeerClosed());
}

TEST(DwProtocolClient, ReadsEveryByteInAnySizeAndSeesTheEnd)
{
	// NUL bytes and every other value, more than one read buffer's worth.
	std::string body(300 * 1024, '\0');
	// The fixed seed gives the same bytes in each run, so a failure can be repeated.
	std::mt19937 random(7);
	for (char& c : body)
		c = (char)(random() & 0xff);
	TestHttpServer server;
	server.Serve("/page", TestReply::Raw(body));
	// The sizes reach from a single byte per call to 1048576, more than the whole body of 307200
	// bytes, so both many small reads and requests for more than there is are covered.
	for (int chunk : {1, 100, 4096, 1 << 20}) {
		DwProtocolClient client;
		ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
		ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
		// Compared as a bool because EXPECT_EQ on the strings would print 300 KB of binary data on
		// a mismatch.
		EXPECT_EQ(ReceiveAll(client, chunk) == body, true) << "chunk " << chunk;
		// The end of the stream is no error and leaves the client open.
		ExpectNoStatus(client);
		EXPECT_TRUE(client.IsOpen());
		EXPECT_TRUE(client.PeerClosed());
		EXPECT_EQ(client.Close(), 0);
		ExpectNoStatus(client);
		EXPECT_FALSE(client.IsOpen());
	}
}

TEST(DwProtocolClient, SendOfNothingSendsNothing)
{
	TestHttpServer server;
	DwProtocolClient client;
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	// Neither length is an error, so this 0 comes with a clean status, unlike the 0 for a client
	// that is not open.
	EXPECT_EQ(client.PSend(kRequest, 0), 0);
	EXPECT_EQ(client.PSend(kRequest, -5), 0);
	ExpectNoStatus(client);
}

TEST(DwProtocolClient, SendToAClosedPeerFailsWithoutSignal)
{
	// The server closes at once; sending on must give an error, not SIGPIPE.
	TestHttpServer server;
	server.Serve("/page", TestReply::Raw(""));
	DwProtocolClient client;
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	char buffer[100];
	// Reading up to the end makes sure that the server's close has arrived before the sending
	// starts.
	EXPECT_EQ(client.PReceive(buffer, sizeof(buffer)), 0);
	std::string block(64 * 1024, 'x');
	int sent = block.size();
	// The first sends can still succeed, as the kernel accepts bytes until the peer's reset comes
	// back. Hence up to 100 blocks of 64 KB, stopping at the first one not taken in full.
	for (int i = 0; i < 100 && sent == (int)block.size(); i++)
		sent = client.PSend(block.data(), block.size());
	EXPECT_LT(sent, (int)block.size());
	// Which of the two errors is seen depends on when the reset arrives.
	EXPECT_TRUE(client.LastError() == EPIPE || client.LastError() == ECONNRESET)
		<< client.LastErrorStr();
}

TEST(DwProtocolClient, FailingCloseStillEndsTheDescriptor)
{
	// Whatever close returns, the number is given up: a second close (the
	// destructor's) could end a file that another thread has opened since.
	TestHttpServer server;
	server.Serve("/page", TestReply::Silent());
	// Kept outside the block, because the descriptor is checked after the client's destructor has
	// run.
	int number = -1;
	int pipeEnds[2] = {-1, -1};
	{
		ProbedClient client;
		ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
		// Once the request is there the server opens no more descriptors
		// that could take the number meanwhile.
		ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
		ASSERT_TRUE(server.WaitForRequests(1, 30000));
		number = client.Socket();
		// Closed behind the client's back, so that its close fails.
		close(number);
		EXPECT_EQ(client.Close(), -1);
		EXPECT_EQ(client.LastError(), EBADF);
		EXPECT_EQ(client.LastFailure(), 0);
		EXPECT_STREQ(client.LastFailureStr(), "");
		EXPECT_FALSE(client.IsOpen());

		// Another file gets the number.
		ASSERT_EQ(pipe(pipeEnds), 0);
		// pipe hands out the lowest free descriptors, which need not include this number. In that
		// case dup2 puts the read end there.
		if (pipeEnds[0] != number) {
			ASSERT_EQ(dup2(pipeEnds[0], number), number);
			close(pipeEnds[0]);
		}
		// Refused as a call in the wrong state, without touching the descriptor that now belongs
		// to the pipe. The destructor at the end of the block must leave it alone too.
		EXPECT_EQ(client.Close(), -1);
		EXPECT_EQ(client.LastError(), 0x4002);
	}
	// F_GETFD fails with -1 for a descriptor that is not open, so any other result means the
	// pipe's end has outlived the client.
	EXPECT_NE(fcntl(number, F_GETFD), -1) << "the client closed another file's descriptor";
	close(number);
	close(pipeEnds[1]);
}

TEST(DwProtocolClient, ReopensAfterClose)
{
	TestHttpServer server;
	server.Serve("/page", TestReply::Page("<html>again</html>"));
	DwProtocolClient client;
	// The second round shows that the end of the stream seen in the first does not carry over to a
	// new connection of the same client.
	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
		ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
		EXPECT_NE(ReceiveAll(client, 100).find("again"), std::string::npos);
		EXPECT_EQ(client.Close(), 0);
	}
	EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(DwProtocolClient, StopEndsTheWaitForData)
{
	TestHttpServer server;
	server.Serve("/page", TestReply::Silent());
	// Declared before the client, which is given its address, so that the flag outlives it.
	std::atomic<bool> stop(false);
	DwProtocolClient client;
	client.SetReceiveTimeout(30);
	client.SetStopFlag(&stop);
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	// Once the request has arrived the server stays silent, so nothing but the stop can end the
	// read before its time-out.
	ASSERT_TRUE(server.WaitForRequests(1, 30000));

	std::promise<void> waiting;
	auto reader = std::async(std::launch::async, [&] {
		char buffer[100];
		// Set just before the call, as the wait itself cannot be seen from here. Should the stop
		// come first, PReceive must give the same result.
		waiting.set_value();
		return client.PReceive(buffer, sizeof(buffer));
	});
	waiting.get_future().wait();
	auto stopped = std::chrono::steady_clock::now();
	stop = true;
	EXPECT_EQ(reader.get(), 0);
	// Far from the 30 s time-out, whatever the machine's load.
	EXPECT_LT(SecondsSince(stopped), 10.0);
	EXPECT_EQ(client.LastError(), DwProtocolClient::kErrStopped);
	EXPECT_STREQ(client.LastErrorStr(), "(MIME++) operation stopped");
	EXPECT_EQ(client.LastFailure(), 0);
	EXPECT_STREQ(client.LastFailureStr(), "");
	EXPECT_TRUE(client.IsOpen());
	EXPECT_FALSE(client.PeerClosed());
}

TEST(DwProtocolClient, WhatHasArrivedIsReadDespiteAStop)
{
	TestHttpServer server;
	server.Serve("/page", TestReply::NeverClose("news"));
	std::atomic<bool> stop(false);
	ProbedClient client;
	client.SetReceiveTimeout(30);
	client.SetStopFlag(&stop);
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	// poll waits for the bytes without taking them. PReceive then meets both waiting data and a
	// set flag, and the data must win.
	struct pollfd entry = {client.Socket(), POLLIN, 0};
	ASSERT_EQ(poll(&entry, 1, 30000), 1);
	stop = true;
	char buffer[100];
	int count = client.PReceive(buffer, sizeof(buffer));
	ExpectNoStatus(client);
	EXPECT_EQ(std::string(buffer, count > 0 ? count : 0), "news");
	// Then the wait for more is given up at once.
	EXPECT_EQ(client.PReceive(buffer, sizeof(buffer)), 0);
	EXPECT_EQ(client.LastError(), DwProtocolClient::kErrStopped);
}

TEST(DwProtocolClient, StopEndsAConnectThatNeverCompletes)
{
	FullListener listener;
	// With a full accept queue a connect is neither completed nor refused, which is the state this
	// test needs. Without it there would be no wait to stop.
	if (!listener.Filled())
		GTEST_SKIP() << "no full accept queue on this system";
	std::atomic<bool> stop(false);
	ProbedClient client;
	client.SetStopFlag(&stop);
	auto opener =
		std::async(std::launch::async, [&] { return client.Open("127.0.0.1", listener.Port()); });
	// Only where the connect can be seen waiting; the stop ends it either way.
	bool seen = listener.WaitForPendingConnect(30000);
	auto stopped = std::chrono::steady_clock::now();
	stop = true;
	// A stopped Open counts as a failed one: it returns -1 and gives up its socket, while a
	// stopped PReceive leaves the connection open.
	EXPECT_EQ(opener.get(), -1);
	EXPECT_LT(SecondsSince(stopped), 10.0) << (seen ? "" : "connect not seen waiting");
	EXPECT_EQ(client.LastError(), DwProtocolClient::kErrStopped);
	EXPECT_STREQ(client.LastErrorStr(), "(MIME++) operation stopped");
	EXPECT_EQ(client.LastFailure(), 0);
	EXPECT_FALSE(client.IsOpen());
	EXPECT_EQ(client.Socket(), -1);
}

TEST(DwProtocolClient, ConnectWithAStopFlagStillConnects)
{
	// A flag that is not set changes nothing: the connection comes up and
	// works as a blocking one would.
	TestHttpServer server;
	server.Serve("/page", TestReply::Page("<html>x</html>"));
	std::atomic<bool> stop(false);
	DwProtocolClient client;
	client.SetReceiveTimeout(30);
	client.SetStopFlag(&stop);
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ExpectNoStatus(client);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	// Pieces of 7 bytes make the response arrive over many calls. Only its end is compared,
	// because the response head comes first.
	EXPECT_THAT(ReceiveAll(client, 7), testing::EndsWith("<html>x</html>"));
	EXPECT_TRUE(client.PeerClosed());
}

TEST(DwProtocolClient, ConnectTimeOutEndsAConnectThatNeverCompletes)
{
	FullListener listener;
	if (!listener.Filled())
		GTEST_SKIP() << "no full accept queue on this system";
	ProbedClient client;
	// Unlike SetReceiveTimeout this does not count in seconds: 200 s would break the 60 s limit
	// below.
	client.SetConnectTimeout(200);
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(client.Open("127.0.0.1", listener.Port()), -1);
	// Far from the system's own two minutes, whatever the machine's load.
	EXPECT_LT(SecondsSince(start), 60.0);
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	// The number is the same as for a receive time-out; only the text says that it was the
	// connection attempt.
	EXPECT_EQ(client.LastFailure(), 6);
	EXPECT_STREQ(client.LastFailureStr(), "The connection attempt to the server timed out");
	EXPECT_FALSE(client.IsOpen());
	EXPECT_EQ(client.Socket(), -1);
}

TEST(DwProtocolClient, DeadlineEndsEveryWait)
{
	// The receive time-out alone would wait 30 s here; the deadline ends the
	// connect and the wait for data both.
	FullListener listener;
	TestHttpServer server;
	server.Serve("/page", TestReply::Silent());
	// A deadline is a point in time, not a span. It is made anew for each half, since one used up
	// by the connect would end the next calls at once.
	auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(200); };
	DwProtocolClient client;
	client.SetReceiveTimeout(30);
	// A condition instead of a skip, so that the half about receiving still runs where the queue
	// cannot be filled.
	if (listener.Filled()) {
		client.SetDeadline(soon());
		EXPECT_EQ(client.Open("127.0.0.1", listener.Port()), -1);
		EXPECT_EQ(client.LastError(), ETIMEDOUT);
	}
	// Covers all three calls that follow. Connecting and sending to a local server are quick, so
	// it falls due during the read.
	client.SetDeadline(soon());
	ASSERT_EQ(client.Open("127.0.0.1", server.Port()), 0);
	ASSERT_EQ(client.PSend(kRequest, strlen(kRequest)), (int)strlen(kRequest));
	auto start = std::chrono::steady_clock::now();
	char buffer[100];
	EXPECT_EQ(client.PReceive(buffer, sizeof(buffer)), 0);
	// The 20 s stay below the receive time-out of 30 s, so passing shows that the deadline ended
	// the wait.
	EXPECT_LT(SecondsSince(start), 20.0);
	EXPECT_EQ(client.LastError(), ETIMEDOUT);
	EXPECT_STREQ(client.LastFailureStr(), "Timed out while waiting for the server");
}
