#pragma once

#include <cstddef>
#include <string>

#include "net/DwProtocolClient.h"

// One HTTP GET over one connection, directly or through an HTTP proxy. The
// response comes back raw (status line, header lines and body together) and is
// read in small pieces: Receive stops at the first piece that does not fill a
// whole chunk, and the caller keeps calling Receive on the same connection
// until it considers the page complete. Interpreting the response is the
// caller's business.
//
// All messages go to the standard error stream.
class HttpClient : public DwProtocolClient {
public:
	// What one connection may deliver before Receive stops reading: a server
	// that sends without end must not use up the memory.
	static const size_t kDefaultResponseLimit = 16 * 1024 * 1024;

	HttpClient();
	HttpClient(std::string server, long port, std::string proxy);
	~HttpClient() override;

	// Parses url, configures the client and sends one GET; returns what the
	// first Receive read, or "" on any failure. method is not consulted.
	std::string SingleRequest(std::string url, std::string method, std::string proxy, long port);
	std::string Request(std::string target, std::string method);
	bool Send(std::string request);
	std::string Receive();

	// One more header line for the request, sent after User-Agent. False,
	// and nothing added, for a name that is no header name or a value with a
	// line break or other control byte: a value taken from a server's answer
	// (an ETag) must not add lines of the server's choosing.
	bool AddHeader(const std::string& name, const std::string& value);
	// Whether AddHeader takes this name and value.
	static bool IsSendableHeader(const std::string& name, const std::string& value);

	void SetResponseLimit(size_t bytes) { fResponseLimit = bytes; }
	// True once the connection delivered more than the response limit.
	bool ResponseTooLarge() const { return fReceived > fResponseLimit; }
	// The bytes this connection has delivered, as they came (compressed,
	// chunked).
	size_t ReceivedBytes() const { return fReceived; }
	// Why the proxy, not the server, failed the request, in words for the
	// user: "proxy 127.0.0.1:3128 refused the connection", "proxy host
	// proxy.example not found", or that it opened no tunnel for a secure
	// request. "" when no proxy was used or the proxy did its part: the
	// base's status then speaks of the server.
	const std::string& ProxyFailure() const { return fProxyFailure; }

	std::string proxyHost;
	std::string serverHost;
	long port;
	bool initialized;

private:
	bool _ParseUrl(const std::string& url, std::string* path);
	bool _StartSecureConnection(const std::string& host);
	bool _OpenTunnel();
	// "proxy host:port", as the messages name it.
	std::string _ProxyName() const;
	// The proxy's failure that the status of a failed Open describes.
	std::string _ConnectFailure() const;

	// The origin's host name without a port, and the port the URL names (0
	// when it names none).
	std::string fServerName;
	long fServerPort;
	// Each "Name: value\r\n".
	std::string fExtraHeaders;
	bool fSecure;
	size_t fResponseLimit;
	size_t fReceived;
	std::string fProxyFailure;
};
