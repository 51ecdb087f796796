/*
 * Serves canned replies over HTTP or TLS on a loopback port, and behaves badly on demand: slow,
 * silent, endless or corrupt. One thread accepts and starts a thread per connection, which reads
 * one request head, records it, looks up the reply for its target and plays it according to its
 * kind. A CONNECT request turns the connection into a tunnel instead. fLock guards the replies,
 * the records and the stopped flag. A pipe that becomes readable on Stop ends the waits of these
 * threads, so that they can be joined.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include "net/TlsSession.h"

namespace {

// The limit on a request head. It is tested before each read, so a head can pass it by up to one
// 4096-byte buffer before the connection is dropped.
const size_t kMaxHead = 64 * 1024;

std::string StatusText(int status)
{
	switch (status) {
		case 200:
			return "OK";
		case 301:
			return "Moved Permanently";
		case 302:
			return "Found";
		case 303:
			return "See Other";
		case 307:
			return "Temporary Redirect";
		case 404:
			return "Not Found";
		case 500:
			return "Internal Server Error";
		default:
			return "Status";
	}
}

void SetNonBlocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// extraHeaders goes in as it stands, so each header in it must bring its own "\r\n". The length is
// that of body as given, which for a packed body is the packed size.
TestReply TestReply::Page(const std::string& body, int status, const std::string& extraHeaders)
{
	TestReply reply;
	reply.bytes = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n"
				  + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
				  + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
	return reply;
}

TestReply TestReply::Raw(const std::string& bytes)
{
	TestReply reply;
	reply.bytes = bytes;
	return reply;
}

// No length is announced, so the body ends where the connection closes.
TestReply TestReply::Http10(const std::string& body)
{
	return Raw("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body);
}

// With chunkSize 3, "abcdefgh" goes out as chunks of 3, 3 and 2 bytes, each after its size in
// hexadecimal, then the closing chunk of size 0. An empty body gives the closing chunk alone.
// chunkSize must be above 0, or the loop would not advance.
TestReply TestReply::Chunked(const std::string& body, size_t chunkSize)
{
	std::string bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
						"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
	for (size_t start = 0; start < body.size(); start += chunkSize) {
		std::string chunk = body.substr(start, chunkSize);
		char size[32];
		snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
		bytes += size + chunk + "\r\n";
	}
	bytes += "0\r\n\r\n";
	return Raw(bytes);
}

TestReply TestReply::Gzipped(const std::string& body, const std::string& extraHeaders,
	size_t chunkSize)
{
	std::string packed = Compressed(body);
	if (chunkSize == 0)
		return Page(packed, 200, "Content-Encoding: gzip\r\n" + extraHeaders);
	TestReply reply = Chunked(packed, chunkSize);
	// The first "\r\n" ends the status line, so the headers land just after it, ahead of those
	// Chunked wrote.
	reply.bytes.insert(reply.bytes.find("\r\n") + 2, "Content-Encoding: gzip\r\n" + extraHeaders);
	return reply;
}

// windowBits also picks the wrapping, as zlib defines it: 15 gives a zlib stream, 15 + 16 gzip,
// and a negative value raw deflate.
std::string Compressed(const std::string& data, int windowBits)
{
	z_stream stream = {};
	if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY)
		!= Z_OK)
		abort();
	// deflateBound gives the largest size the result can have, so a single deflate call with
	// Z_FINISH must reach the end of the stream. The string is cut to the real size afterwards.
	std::string packed(deflateBound(&stream, data.size()), '\0');
	stream.next_in = (Bytef*)data.data();
	stream.avail_in = (uInt)data.size();
	stream.next_out = (Bytef*)packed.data();
	stream.avail_out = (uInt)packed.size();
	if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
		abort();
	packed.resize(stream.total_out);
	deflateEnd(&stream);
	return packed;
}

TestReply TestReply::Redirect(const std::string& location, int status)
{
	return Page("<html><body>Elsewhere.</body></html>", status, "Location: " + location + "\r\n");
}

TestReply TestReply::RedirectByBody(const std::string& url, int status)
{
	return Page("<HTML><HEAD><TITLE>Moved</TITLE></HEAD><BODY>This page has moved <A HREF=\"" + url
					+ "\">here</A>.</BODY></HTML>",
		status);
}

// pieceSize must be above 0, as _Answer steps through the bytes by it. The pause falls between
// pieces.
TestReply TestReply::Pieces(const std::string& bytes, size_t pieceSize, int pauseMs)
{
	TestReply reply = Raw(bytes);
	reply.kind = kPieces;
	reply.pieceSize = pieceSize;
	reply.pauseMs = pauseMs;
	return reply;
}

TestReply TestReply::Silent()
{
	TestReply reply;
	reply.kind = kSilent;
	return reply;
}

TestReply TestReply::NeverClose(const std::string& bytes)
{
	TestReply reply = Raw(bytes);
	reply.kind = kNeverClose;
	return reply;
}

TestReply TestReply::Endless()
{
	TestReply reply = Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
	reply.kind = kEndless;
	return reply;
}

TestReply TestReply::Corrupt(const std::string& bytes)
{
	TestReply reply = Raw(bytes);
	reply.kind = kCorrupt;
	return reply;
}

TestReply TestReply::Parts(const std::vector<std::string>& parts, int pauseMs, bool keepOpen)
{
	TestReply reply;
	reply.kind = kParts;
	reply.parts = parts;
	reply.pauseMs = pauseMs;
	reply.keepOpen = keepOpen;
	return reply;
}

// One accepted connection, plain or TLS, on a non-blocking socket whose every
// wait also ends when the server stops.
class TestHttpServer::Connection {
public:
	// Takes over fd, which the destructor closes. The TLS object uses one BIO for both directions
	// and owns it from SSL_set_bio on, so SSL_free releases it. No handshake happens here:
	// Handshake must come before Read and WriteAll.
	Connection(int fd, int wake, SSL_CTX* tls) : fFd(fd), fWake(wake), fSsl(nullptr)
	{
		SetNonBlocking(fd);
		if (tls != nullptr) {
			fSsl = SSL_new(tls);
			BIO* bio = TlsSession::NewSocketBio(fd);
			SSL_set_bio(fSsl, bio, bio);
			SSL_set_accept_state(fSsl);
		}
	}

	~Connection()
	{
		if (fSsl != nullptr) {
			// Tries to send the TLS closing alert, which needs the socket still open, and does not
			// wait for the peer's.
			SSL_shutdown(fSsl);
			SSL_free(fSsl);
		}
		shutdown(fFd, SHUT_RDWR);
		close(fFd);
	}

	int Fd() const { return fFd; }

	// Waits timeoutMs; false when the server stops meanwhile.
	bool Pause(int timeoutMs)
	{
		// Only the wake pipe is polled, so running into the time-out is the good outcome here. A
		// signal starts the pause again at its full length.
		struct pollfd entry = {fWake, POLLIN, 0};
		while (true) {
			int ready = poll(&entry, 1, timeoutMs);
			if (ready < 0 && errno == EINTR)
				continue;
			return ready == 0;
		}
	}

	// false when the server stops or the time is up (timeoutMs < 0: none).
	bool Wait(short events, int timeoutMs = -1)
	{
		struct pollfd entries[2] = {{fFd, events, 0}, {fWake, POLLIN, 0}};
		while (true) {
			int ready = poll(entries, 2, timeoutMs);
			if (ready < 0 && errno == EINTR)
				continue;
			// The wake pipe wins even when the socket is ready too. An error or hang-up on the
			// socket counts as ready, and the read or write that follows reports it.
			return ready > 0 && entries[1].revents == 0;
		}
	}

	// The name the client asked for in its TLS hello, "" for none.
	std::string ServerName() const
	{
		const char* name =
			fSsl != nullptr ? SSL_get_servername(fSsl, TLSEXT_NAMETYPE_host_name) : nullptr;
		return name != nullptr ? name : "";
	}

	// Repeats the handshake step whenever the socket becomes ready, since a non-blocking socket
	// seldom completes it in one call. A plain connection has nothing to do and succeeds at once.
	bool Handshake()
	{
		if (fSsl == nullptr)
			return true;
		while (true) {
			int result = SSL_do_handshake(fSsl);
			if (result == 1)
				return true;
			if (!_WaitFor(SSL_get_error(fSsl, result)))
				return false;
		}
	}

	// Bytes read, 0 when the peer closed, -1 on error or stop.
	ssize_t Read(char* buffer, size_t size)
	{
		while (true) {
			if (fSsl != nullptr) {
				int count = SSL_read(fSsl, buffer, (int)size);
				if (count > 0)
					return count;
				int error = SSL_get_error(fSsl, count);
				if (error == SSL_ERROR_ZERO_RETURN)
					return 0;
				// A failure at socket level counts as the peer having closed. A stop during the
				// wait leaves error at WANT_READ or WANT_WRITE and so gives -1.
				if (!_WaitFor(error))
					return error == SSL_ERROR_SYSCALL ? 0 : -1;
				continue;
			}
			ssize_t count = recv(fFd, buffer, size, 0);
			if (count >= 0)
				return count;
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN || !Wait(POLLIN))
				return -1;
		}
	}

	// Returns true only when the last byte has been handed over; after false, part of the data may
	// have gone out. While TLS asks for a retry, data and size stay as they were, because
	// SSL_write must be repeated with the same arguments.
	bool WriteAll(const char* data, size_t size)
	{
		while (size > 0) {
			ssize_t count;
			if (fSsl != nullptr) {
				int result = SSL_write(fSsl, data, (int)size);
				if (result <= 0) {
					if (!_WaitFor(SSL_get_error(fSsl, result)))
						return false;
					continue;
				}
				count = result;
			} else {
				// MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE
				// would end the test program.
				count = send(fFd, data, size, MSG_NOSIGNAL);
				if (count < 0) {
					if (errno == EINTR)
						continue;
					if (errno != EAGAIN || !Wait(POLLOUT))
						return false;
					continue;
				}
			}
			data += count;
			size -= count;
		}
		return true;
	}

private:
	// Waits for what OpenSSL asked for, which need not match the call: a read may have to write
	// first, and the reverse. On other errors it empties the thread's error queue, so that old
	// entries do not colour a later SSL_get_error.
	bool _WaitFor(int sslError)
	{
		if (sslError == SSL_ERROR_WANT_READ)
			return Wait(POLLIN);
		if (sslError == SSL_ERROR_WANT_WRITE)
			return Wait(POLLOUT);
		ERR_clear_error();
		return false;
	}

	int fFd;
	// The read end of the server's pipe, shared by its connections and not closed here.
	int fWake;
	SSL* fSsl;
};

// Port 0 lets the system choose a free port, which getsockname then reports, so servers can run
// side by side. The accept thread starts last, when the fields it reads are set.
TestHttpServer::TestHttpServer(SSL_CTX* tls)
	: fTls(tls), fListener(-1), fWakeRead(-1), fWakeWrite(-1), fPort(0), fStopped(false),
	  fConnectionCount(0)
{
	int wake[2];
	if (pipe2(wake, O_CLOEXEC) != 0)
		abort();
	fWakeRead = wake[0];
	fWakeWrite = wake[1];

	fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = 0;
	socklen_t length = sizeof(address);
	if (fListener < 0 || bind(fListener, (struct sockaddr*)&address, sizeof(address)) != 0
		|| listen(fListener, 64) != 0
		|| getsockname(fListener, (struct sockaddr*)&address, &length) != 0)
		abort();
	fPort = ntohs(address.sin_port);
	// A client may give up between poll and accept; on a blocking listener accept4 would then
	// hang, deaf to the wake pipe.
	SetNonBlocking(fListener);
	fAcceptThread = std::thread(&TestHttpServer::_Accept, this);
}

TestHttpServer::~TestHttpServer()
{
	Stop();
	close(fWakeRead);
	close(fWakeWrite);
}

// The order matters: the accept thread is joined first, because it hands over its remaining
// connection threads as it ends, and only then is fConnections complete. A second call, such as
// the destructor's after an explicit Stop, returns early.
void TestHttpServer::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fStopped)
			return;
		fStopped = true;
	}
	// The pipe is never drained: from now on every wait sees it readable.
	char byte = 0;
	if (write(fWakeWrite, &byte, 1) != 1)
		abort();
	fAcceptThread.join();
	std::vector<std::thread> connections;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Taken out under the lock but joined without it, since a connection thread may itself
		// need fLock before it can finish.
		connections.swap(fConnections);
	}
	for (std::thread& thread : connections)
		thread.join();
	close(fListener);
}

std::string TestHttpServer::Url(const std::string& path) const
{
	return std::string(fTls != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(fPort)
		   + path;
}

// Path is matched exactly, query included. A later call for the same path replaces the reply for
// requests looked up from then on.
void TestHttpServer::Serve(const std::string& path, const TestReply& reply)
{
	std::lock_guard<std::mutex> lock(fLock);
	fReplies[path] = reply;
}

std::vector<std::string> TestHttpServer::Requests() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRequests;
}

std::vector<std::string> TestHttpServer::RequestLines() const
{
	std::vector<std::string> lines;
	for (const std::string& request : Requests())
		lines.push_back(request.substr(0, request.find("\r\n")));
	return lines;
}

size_t TestHttpServer::RequestCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRequests.size();
}

// Counts from the server's start, including CONNECT requests and those answered with 404. A
// request counts once its head is in, before its reply is sent.
bool TestHttpServer::WaitForRequests(size_t count, int timeoutMs) const
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
		[&] { return fRequests.size() >= count; });
}

std::vector<std::string> TestHttpServer::ServerNames() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fServerNames;
}

size_t TestHttpServer::ConnectionCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fConnectionCount;
}

void TestHttpServer::_Accept()
{
	// Threads of finished connections are joined as new ones come, so a
	// benchmark's thousands of connections do not pile up.
	std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> workers;
	while (true) {
		struct pollfd entries[2] = {{fListener, POLLIN, 0}, {fWakeRead, POLLIN, 0}};
		int ready = poll(entries, 2, -1);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0 || entries[1].revents != 0)
			break;
		int fd = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
			continue;
		int one = 1;
		// Small writes go out at once and are not gathered, so that a reply sent in pieces tends
		// to reach the client in pieces.
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		{
			std::lock_guard<std::mutex> lock(fLock);
			fConnectionCount++;
		}
		// Shared by the thread and the list. The thread sets it as its last step, so joining a
		// worker marked done hardly waits.
		auto done = std::make_shared<std::atomic<bool>>(false);
		workers.emplace_back(std::thread([this, fd, done] {
			_Handle(fd);
			*done = true;
		}),
			done);
		for (auto it = workers.begin(); it != workers.end();) {
			if (*it->second) {
				it->first.join();
				it = workers.erase(it);
			} else
				++it;
		}
	}
	// What still runs goes to Stop, which joins it after this thread.
	std::lock_guard<std::mutex> lock(fLock);
	for (auto& worker : workers)
		fConnections.push_back(std::move(worker.first));
}

// Handles one request, then closes the connection as the Connection object goes. A failed
// handshake or an incomplete head leaves no request on record.
void TestHttpServer::_Handle(int fd)
{
	Connection connection(fd, fWakeRead, fTls);
	if (!connection.Handshake())
		return;
	if (fTls != nullptr) {
		std::lock_guard<std::mutex> lock(fLock);
		fServerNames.push_back(connection.ServerName());
	}

	std::string head;
	char buffer[4096];
	size_t end;
	while ((end = head.find("\r\n\r\n")) == std::string::npos) {
		if (head.size() > kMaxHead)
			return;
		ssize_t count = connection.Read(buffer, sizeof(buffer));
		if (count <= 0)
			return;
		head.append(buffer, count);
	}
	// One read may bring more than the head; what follows the blank line is kept apart, and only a
	// tunnel uses it.
	std::string rest = head.substr(end + 4);
	head.resize(end + 4);

	TestReply reply = TestReply::Page("<html><body>Not here.</body></html>", 404);
	std::string line = head.substr(0, head.find("\r\n"));
	std::string method = line.substr(0, line.find(' '));
	std::string target = line.substr(method.size() + 1);
	target = target.substr(0, target.find(' '));
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRequests.push_back(head);
		fChanged.notify_all();
	}
	if (method == "CONNECT") {
		_Tunnel(connection, target, rest);
		return;
	}
	size_t scheme = target.find("://");
	if (scheme != std::string::npos) {
		size_t slash = target.find('/', scheme + 3);
		target = slash == std::string::npos ? "/" : target.substr(slash);
	}
	{
		// The reply is copied under the lock, so Serve may replace it while this one is still
		// being sent.
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fReplies.find(target);
		if (found != fReplies.end())
			reply = found->second;
	}
	_Answer(connection, reply);
}

void TestHttpServer::_Answer(Connection& connection, const TestReply& reply)
{
	switch (reply.kind) {
		case TestReply::kNormal:
			connection.WriteAll(reply.bytes.data(), reply.bytes.size());
			break;
		case TestReply::kPieces: {
			std::vector<std::string> pieces;
			// Ten bytes with a pieceSize of 4 make pieces of 4, 4 and 2.
			for (size_t start = 0; start < reply.bytes.size(); start += reply.pieceSize)
				pieces.push_back(reply.bytes.substr(start, reply.pieceSize));
			_SendParts(connection, pieces, reply.pauseMs);
			break;
		}
		case TestReply::kParts:
			if (_SendParts(connection, reply.parts, reply.pauseMs) && reply.keepOpen)
				_WaitUntilClosedOrStopped(connection);
			break;
		case TestReply::kSilent:
			_WaitUntilClosedOrStopped(connection);
			break;
		case TestReply::kNeverClose:
			if (connection.WriteAll(reply.bytes.data(), reply.bytes.size()))
				_WaitUntilClosedOrStopped(connection);
			break;
		case TestReply::kCorrupt: {
			if (!connection.WriteAll(reply.bytes.data(), reply.bytes.size()))
				return;
			// Straight onto the socket, past the TLS layer.
			static const char kNoRecord[] = "this is no TLS record\r\n";
			// The size less one leaves out the string's closing NUL.
			if (send(connection.Fd(), kNoRecord, sizeof(kNoRecord) - 1, MSG_NOSIGNAL) < 0)
				return;
			break;
		}
		case TestReply::kEndless: {
			if (!connection.WriteAll(reply.bytes.data(), reply.bytes.size()))
				return;
			std::string block(64 * 1024, 'x');
			// Ends when a write fails, which happens once the client has closed or the server
			// stops.
			while (connection.WriteAll(block.data(), block.size()))
				;
			break;
		}
	}
}

// Pauses between parts only: three parts take two pauses. False when the server stopped or a write
// failed, so the caller does not go on to hold the connection open.
bool TestHttpServer::_SendParts(Connection& connection, const std::vector<std::string>& parts,
	int pauseMs)
{
	for (size_t i = 0; i < parts.size(); i++) {
		if (i > 0 && !connection.Pause(pauseMs))
			return false;
		if (!connection.WriteAll(parts[i].data(), parts[i].size()))
			return false;
	}
	return true;
}

// Reads and drops whatever the client still sends, as reading is what shows that it has closed.
void TestHttpServer::_WaitUntilClosedOrStopped(Connection& connection)
{
	char buffer[4096];
	while (connection.Read(buffer, sizeof(buffer)) > 0)
		;
}

void TestHttpServer::_Tunnel(Connection& connection, const std::string& target,
	const std::string& early)
{
	size_t colon = target.rfind(':');
	int port = colon == std::string::npos ? 443 : atoi(target.c_str() + colon + 1);
	int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(port);
	if (upstream < 0 || connect(upstream, (struct sockaddr*)&address, sizeof(address)) != 0) {
		if (upstream >= 0)
			close(upstream);
		std::string refusal = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
		connection.WriteAll(refusal.data(), refusal.size());
		return;
	}
	std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
	if (!connection.WriteAll(established.data(), established.size())) {
		close(upstream);
		return;
	}
	// Bytes that came along with the CONNECT head go first, ahead of what the loop reads later, to
	// keep their order.
	if (!early.empty() && send(upstream, early.data(), early.size(), MSG_NOSIGNAL) < 0) {
		close(upstream);
		return;
	}
	char buffer[16 * 1024];
	struct pollfd entries[3] = {{connection.Fd(), POLLIN, 0}, {upstream, POLLIN, 0},
		{fWakeRead, POLLIN, 0}};
	while (true) {
		int ready = poll(entries, 3, -1);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0 || entries[2].revents != 0)
			break;
		if (entries[0].revents != 0) {
			ssize_t count = recv(connection.Fd(), buffer, sizeof(buffer), 0);
			if (count < 0 && errno == EAGAIN)
				continue;
			// The upstream socket is blocking, so send normally takes the whole count; a shorter
			// one ends the tunnel.
			if (count <= 0 || send(upstream, buffer, count, MSG_NOSIGNAL) != count)
				break;
		}
		if (entries[1].revents != 0) {
			ssize_t count = recv(upstream, buffer, sizeof(buffer), 0);
			// When either side closes or fails, both directions end. The client's side is closed
			// by the caller's Connection.
			if (count <= 0 || !connection.WriteAll(buffer, count))
				break;
		}
	}
	close(upstream);
}
