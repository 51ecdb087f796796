#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

// What the test server sends for one path.
struct TestReply {
	enum Kind {
		kNormal,      // the bytes, then close
		kPieces,      // the bytes in pieces of pieceSize with pauseMs between, then close
		kSilent,      // nothing at all; the connection stays open
		kNeverClose,  // the bytes, then the connection stays open
		kEndless,     // a 200 header, then body bytes until the client goes away
		kCorrupt,     // the bytes, then bytes that are no TLS record, then close
		kParts,       // each of parts with pauseMs between, then close (or stay open)
	};

	Kind kind = kNormal;
	std::string bytes;
	size_t pieceSize = 0;
	int pauseMs = 0;
	std::vector<std::string> parts;
	bool keepOpen = false;

	// "HTTP/1.1 <status> ..." with Content-Length and the extra header lines
	// (each ending in CR LF).
	static TestReply Page(const std::string& body, int status = 200,
		const std::string& extraHeaders = "");
	static TestReply Raw(const std::string& bytes);
	static TestReply Http10(const std::string& body);
	static TestReply Chunked(const std::string& body, size_t chunkSize);
	// The body gzip-compressed, with "Content-Encoding: gzip", chunked when
	// chunkSize is not 0.
	static TestReply Gzipped(const std::string& body, const std::string& extraHeaders = "",
		size_t chunkSize = 0);
	// A redirect with a Location header (and a body without a link).
	static TestReply Redirect(const std::string& location, int status = 302);
	// A redirect that names its target only in a body link.
	static TestReply RedirectByBody(const std::string& url, int status = 302);
	static TestReply Pieces(const std::string& bytes, size_t pieceSize, int pauseMs);
	static TestReply Silent();
	static TestReply NeverClose(const std::string& bytes);
	static TestReply Endless();
	static TestReply Corrupt(const std::string& bytes);
	// The parts one after the other, pauseMs apart, each in one write; then
	// the server closes, or with keepOpen stays silent until the client goes.
	static TestReply Parts(const std::vector<std::string>& parts, int pauseMs,
		bool keepOpen = false);
};

// data compressed as zlib writes it: windowBits 15 + 16 for gzip, 15 for a
// zlib stream, -15 for a bare deflate stream.
std::string Compressed(const std::string& data, int windowBits = 15 + 16);

// An HTTP server on 127.0.0.1 at a port of the system's choosing, one thread
// per connection. It reads a request head, records it, and answers with the
// reply registered for its path (404 for others). A request line in absolute
// form ("GET http://name/path HTTP/1.1") is served by its path, as a proxy
// would after fetching it; CONNECT host:port tunnels to 127.0.0.1:port
// whatever the host name, so one server can stand for any named origin.
//
// With a TLS context every connection speaks TLS. A server that gets no
// complete request head (a TLS client talking to a plain server) stays silent.
class TestHttpServer {
public:
	// tls is not owned and must outlive the server; nullptr serves plain HTTP.
	explicit TestHttpServer(SSL_CTX* tls = nullptr);
	~TestHttpServer();

	TestHttpServer(const TestHttpServer&) = delete;
	TestHttpServer& operator=(const TestHttpServer&) = delete;

	uint16_t Port() const { return fPort; }
	// "http://127.0.0.1:<port>" + path ("https://" with TLS).
	std::string Url(const std::string& path) const;

	void Serve(const std::string& path, const TestReply& reply);

	// The request heads received so far, in order of arrival, and their first
	// lines.
	std::vector<std::string> Requests() const;
	std::vector<std::string> RequestLines() const;
	size_t RequestCount() const;
	// Waits until count requests have arrived; false after timeoutMs.
	bool WaitForRequests(size_t count, int timeoutMs) const;
	// Connections accepted so far.
	size_t ConnectionCount() const;
	// With TLS: the name each completed handshake asked for (SNI), "" for
	// none.
	std::vector<std::string> ServerNames() const;

	// Ends every connection and the listener; the destructor does it too.
	void Stop();

private:
	class Connection;

	void _Accept();
	void _Handle(int fd);
	void _Answer(Connection& connection, const TestReply& reply);
	void _Tunnel(Connection& connection, const std::string& target, const std::string& early);
	// false when the client went away or the server stopped.
	bool _SendParts(Connection& connection, const std::vector<std::string>& parts, int pauseMs);
	void _WaitUntilClosedOrStopped(Connection& connection);

	SSL_CTX* fTls;
	int fListener;
	int fWakeRead;
	int fWakeWrite;
	uint16_t fPort;
	bool fStopped;
	std::thread fAcceptThread;

	mutable std::mutex fLock;
	mutable std::condition_variable fChanged;
	std::map<std::string, TestReply> fReplies;
	std::vector<std::string> fRequests;
	std::vector<std::string> fServerNames;
	std::vector<std::thread> fConnections;
	size_t fConnectionCount;
};
