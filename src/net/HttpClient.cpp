#include "net/HttpClient.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

#ifndef NEWSVANE_VERSION
#define NEWSVANE_VERSION "0"
#endif

namespace {

const char kHttpScheme[] = "http://";
const size_t kHttpSchemeLength = sizeof(kHttpScheme) - 1;
const char kHttpsScheme[] = "https://";
const size_t kHttpsSchemeLength = sizeof(kHttpsScheme) - 1;
const long kHttpsPort = 443;
const int kChunkSize = 100;
// What a proxy may say before its tunnel is open.
const size_t kMaxTunnelAnswer = 16 * 1024;

std::string UserAgentLine()
{
	return "User-Agent: Newsvane/" NEWSVANE_VERSION "\r\n";
}

void Report(const std::string& text)
{
	std::cerr << text << std::flush;
}

// A port as a URL writes it: 1 to 65535 in decimal digits only.
bool ParsePort(const std::string& text, long* port)
{
	if (text.empty() || text.size() > 5)
		return false;
	long value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
	}
	if (value < 1 || value > 65535)
		return false;
	*port = value;
	return true;
}

// A URL goes into the request as it is: a line break or other control byte in
// it (a redirect link may hold anything) would end the request line early and
// add header lines or a second request of the server's choosing.
bool HasControlBytes(const std::string& url)
{
	for (char c : url) {
		if ((unsigned char)c < 0x20 || c == 0x7f)
			return true;
	}
	return false;
}

// A request line ends its target at the first space and carries ASCII only, so
// a space in a link (a redirect's Location may hold anything) would leave the
// rest of the link as the request's protocol. Such bytes, and those a URL may
// not hold, go percent-encoded, as a browser sends them; "%" stays, so a link
// that is encoded already is not encoded twice.
std::string RequestTarget(const std::string& path)
{
	static const char kHex[] = "0123456789ABCDEF";
	static const std::string kUnsafe = " \"<>\\^`{|}";
	std::string target;
	for (char c : path) {
		unsigned char byte = (unsigned char)c;
		if (byte >= 0x80 || kUnsafe.find(c) != std::string::npos) {
			target += '%';
			target += kHex[byte >> 4];
			target += kHex[byte & 0xf];
		} else
			target += c;
	}
	return target;
}

// A header name is a token: visible ASCII without separators.
bool IsHeaderName(const std::string& name)
{
	static const std::string kSeparators = "()<>@,;:\\\"/[]?={} \t";
	if (name.empty())
		return false;
	for (char c : name) {
		unsigned char byte = (unsigned char)c;
		if (byte <= 0x20 || byte >= 0x7f || kSeparators.find(c) != std::string::npos)
			return false;
	}
	return true;
}

}  // namespace

HttpClient::HttpClient()
	: port(0), initialized(false), fServerPort(0), fSecure(false),
	  fResponseLimit(kDefaultResponseLimit), fReceived(0)
{
}

HttpClient::HttpClient(std::string server, long port, std::string proxy)
	: proxyHost(proxy), serverHost(server), port(port), initialized(true), fServerName(server),
	  fServerPort(0), fSecure(false), fResponseLimit(kDefaultResponseLimit), fReceived(0)
{
}

HttpClient::~HttpClient() {}

bool HttpClient::IsSendableHeader(const std::string& name, const std::string& value)
{
	// A tab may stand inside a value; nothing else below a space may.
	for (char c : value) {
		if (((unsigned char)c < 0x20 && c != '\t') || c == 0x7f)
			return false;
	}
	return IsHeaderName(name);
}

bool HttpClient::AddHeader(const std::string& name, const std::string& value)
{
	if (!IsSendableHeader(name, value))
		return false;
	fExtraHeaders += name + ": " + value + "\r\n";
	return true;
}

bool HttpClient::_ParseUrl(const std::string& url, std::string* path)
{
	size_t schemeLength = 0;
	if (url.compare(0, kHttpSchemeLength, kHttpScheme) == 0)
		schemeLength = kHttpSchemeLength;
	else if (url.compare(0, kHttpsSchemeLength, kHttpsScheme) == 0)
		schemeLength = kHttpsSchemeLength;
	if (schemeLength == 0 || HasControlBytes(url)) {
		Report("HttpClient::SingleRequest: invalid request url " + url + "\n");
		return false;
	}
	fSecure = schemeLength == kHttpsSchemeLength;
	std::string target = url;
	long slash = (long)target.find('/', schemeLength + 1);
	if (slash == (long)std::string::npos)
		slash = -1;
	Report("found / at " + std::to_string(slash) + "\n");
	if (slash <= 0) {
		slash = target.size();
		target += "/";
	}
	serverHost = target.substr(schemeLength, slash - schemeLength);
	*path = RequestTarget(target.substr(slash));

	// The Host header and a proxy's request line name the origin as the URL
	// does, port included; the connection needs the name and port apart.
	fServerName = serverHost;
	fServerPort = 0;
	size_t colon = serverHost.rfind(':');
	if (colon != std::string::npos) {
		if (!ParsePort(serverHost.substr(colon + 1), &fServerPort)) {
			Report("HttpClient::SingleRequest: invalid request url " + url + "\n");
			return false;
		}
		fServerName = serverHost.substr(0, colon);
	}
	return true;
}

std::string HttpClient::SingleRequest(std::string url, std::string, std::string proxy, long newPort)
{
	std::string path;
	if (!_ParseUrl(url, &path))
		return "";
	Report("server " + serverHost + ", request: " + path + "\n");
	initialized = true;
	proxyHost = proxy;
	port = newPort;
	if (proxyHost.empty() && fServerPort != 0)
		port = fServerPort;
	else if (proxyHost.empty() && fSecure)
		port = kHttpsPort;
	return Request(path, "GET");
}

std::string HttpClient::Request(std::string target, std::string method)
{
	std::string request = method + " ";
	if (!initialized) {
		Report("HttpClient::Request: not initialized\n");
		return "";
	}
	std::string host = fServerName;
	if (!proxyHost.empty()) {
		// Through a proxy a plain request names the whole URL; a secure one
		// goes through a tunnel to the origin and names only the path.
		if (!fSecure)
			request += kHttpScheme + serverHost;
		host = proxyHost;
	}
	// HTTP/1.1 servers refuse a request without Host, many news sites one
	// without User-Agent, and without "Connection: close" a server may keep
	// the connection open long after the response.
	request += target + " HTTP/1.1\r\n";
	request += "Host: " + serverHost + "\r\n";
	request += UserAgentLine();
	request += fExtraHeaders;
	request += "Connection: close\r\n\r\n";
	Report("requesting " + request + " from server: " + host + "\n");

	fProxyFailure.clear();
	if (Open(host.c_str(), (unsigned short)port) == -1) {
		Report("HttpClient::Request: could not open '" + host + "'\n");
		if (!proxyHost.empty())
			fProxyFailure = _ConnectFailure();
		return "";
	}
	fReceived = 0;
	if (fSecure && !_StartSecureConnection(host))
		return "";
	if (!Send(request)) {
		Report("HttpClient::Request: could not send request\n");
		return "";
	}
	return Receive();
}

bool HttpClient::_StartSecureConnection(const std::string& host)
{
	if (!proxyHost.empty() && !_OpenTunnel())
		return false;
	if (StartTls(fServerName.c_str()) == 0)
		return true;
	// Never a page without the checks: the connection ends here, and the
	// reason stays readable.
	Report("HttpClient::Request: secure connection to '" + host + "' failed: " + LastErrorStr()
		   + "\n");
	Disconnect();
	return false;
}

bool HttpClient::_OpenTunnel()
{
	std::string authority =
		fServerName + ":" + std::to_string(fServerPort != 0 ? fServerPort : kHttpsPort);
	std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n"
						  + UserAgentLine() + "\r\n";
	if (!Send(request)) {
		Report("HttpClient::Request: could not send request\n");
		fProxyFailure = _ProxyName() + " took no tunnel request: " + LastErrorStr();
		Disconnect();
		return false;
	}
	// The proxy says nothing more until the client speaks TLS, so its answer
	// ends at the empty line.
	std::string answer;
	char buffer[512];
	while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < kMaxTunnelAnswer) {
		int count = PReceive(buffer, sizeof(buffer));
		if (count <= 0)
			break;
		answer.append(buffer, count);
	}
	std::string statusLine = answer.substr(0, answer.find("\r\n"));
	size_t space = statusLine.find(' ');
	bool opened = answer.find("\r\n\r\n") != std::string::npos
				  && statusLine.compare(0, 7, "HTTP/1.") == 0 && space != std::string::npos
				  && statusLine.compare(space + 1, 1, "2") == 0;
	if (!opened) {
		Report("HttpClient::Request: proxy '" + proxyHost + "' opened no tunnel to " + authority
			   + (statusLine.empty() ? std::string("") : ": " + statusLine) + "\n");
		fProxyFailure = _ProxyName() + " opened no tunnel to " + authority + ": "
						+ (statusLine.empty() ? std::string("it gave no answer") : statusLine);
		Disconnect();
		return false;
	}
	return true;
}

std::string HttpClient::_ProxyName() const
{
	return "proxy " + proxyHost + ":" + std::to_string((unsigned short)port);
}

std::string HttpClient::_ConnectFailure() const
{
	switch (LastFailedStep()) {
		case kCmdResolve:
			return "proxy host " + proxyHost + " not found";
		case kCmdConnect:
			// A stop is nobody's failure.
			if (LastError() == kErrStopped)
				return "";
			if (LastError() == ECONNREFUSED)
				return _ProxyName() + " refused the connection";
			if (LastError() == ETIMEDOUT)
				return _ProxyName() + " did not answer the connection attempt";
			return _ProxyName() + " cannot be reached: " + LastErrorStr();
	}
	return "";
}

bool HttpClient::Send(std::string request)
{
	int sent = PSend(request.data(), (int)request.size());
	if (sent == (int)request.size())
		return true;
	Report("HttpClient::Send could not send request(" + std::to_string(request.size())
		   + " bytes) but " + std::to_string(sent) + "bytes.\n");
	return false;
}

std::string HttpClient::Receive()
{
	std::string result;
	char buffer[1000];
	int count;
	do {
		if (ResponseTooLarge())
			break;
		count = PReceive(buffer, kChunkSize);
		// Every byte counts, NUL bytes too: a page in UTF-16 is full of them.
		result.append(buffer, count);
		fReceived += count;
	} while (count == kChunkSize);
	return result;
}
