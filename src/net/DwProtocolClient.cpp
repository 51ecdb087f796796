#include "net/DwProtocolClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/TlsSession.h"

// The client reads the socket in pieces of this size and hands them out in
// whatever sizes its caller asks for, so a caller that reads 100 bytes at a
// time costs one system call per buffer, not per 100 bytes.
static const size_t kReadBufferSize = 64 * 1024;

// How long a wait goes without looking at the stop flag: short enough that a
// program told to quit ends its download at once to the eye.
static const long long kStopCheckMs = 100;

static const long long kNoDeadline = std::numeric_limits<long long>::max();

struct DwProtocolClient::Tls {
	TlsSession session;
};

namespace {

// Resolver error numbers as translate_h_errno expects them.
enum {
	kResolverHostNotFound = 1,
	kResolverTryAgain = 2,
	kResolverNoRecovery = 3,
	kResolverNoData = 4,
	kResolverOther = -1
};

int ResolverErrorFor(int gaiError)
{
	switch (gaiError) {
		case EAI_NONAME:
			return kResolverHostNotFound;
		case EAI_AGAIN:
			return kResolverTryAgain;
		case EAI_FAIL:
			return kResolverNoRecovery;
#ifdef EAI_NODATA
		case EAI_NODATA:
			return kResolverNoData;
#endif
#ifdef EAI_ADDRFAMILY
		case EAI_ADDRFAMILY:
			return kResolverNoData;
#endif
		default:
			return kResolverOther;
	}
}

long long NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

}  // namespace

const char* get_error_text(int code)
{
	switch (code) {
		case DwProtocolClient::kErrNoError:
			return "No error";
		case DwProtocolClient::kErrUnknownError:
			return "Unknown error";
		case DwProtocolClient::kErrBadParameter:
			return "(MIME++) bad parameter passed to function";
		case DwProtocolClient::kErrBadUsage:
			return "(MIME++) bad library usage";
		case DwProtocolClient::kErrNoWinsock:
			return "(MIME++) incompatible Winsock version";
		case DwProtocolClient::kErrStopped:
			return "(MIME++) operation stopped";
		case DwProtocolClient::kErrHostNotFound:
			return "Host not found";
		case DwProtocolClient::kErrTryAgain:
			return "Nonauthoritative host not found";
		case DwProtocolClient::kErrNoRecovery:
			return "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP";
		case DwProtocolClient::kErrNoData:
			return "Valid name, no data record of requested type";
		case DwProtocolClient::kErrNoAddress:
			return "No address, look for MX record";
	}
	if (const char* text = TlsSession::ErrorText(code))
		return text;
	return strerror(code);
}

int translate_h_errno(int resolverError)
{
	switch (resolverError) {
		case kResolverHostNotFound:
			return DwProtocolClient::kErrHostNotFound;
		case kResolverTryAgain:
			return DwProtocolClient::kErrTryAgain;
		case kResolverNoRecovery:
			return DwProtocolClient::kErrNoRecovery;
		case kResolverNoData:
			return DwProtocolClient::kErrNoData;
		default:
			return DwProtocolClient::kErrUnknownError;
	}
}

DwProtocolClient::DwProtocolClient()
	: isOpen(0), socketFd(-1), port(0), serverName(nullptr), receiveTimeout(90),
	  lastCommand(kCmdNone), lastFailure(kFailNoFailure), lastFailureStr(""),
	  lastError(kErrNoError), lastErrorStr(get_error_text(kErrNoError)), fBufferStart(0),
	  fBufferEnd(0), fPendingError(0), fPeerClosed(false), fTlsBroken(false), fStopFlag(nullptr),
	  fFailedStep(kCmdNone), fConnectTimeoutMs(0), fDeadlineMs(kNoDeadline)
{
}

DwProtocolClient::~DwProtocolClient()
{
	if (isOpen)
		Close();
	delete[] serverName;
}

void DwProtocolClient::_ResetStatus()
{
	lastFailure = kFailNoFailure;
	lastFailureStr = "";
	lastError = kErrNoError;
	lastErrorStr = get_error_text(kErrNoError);
	fFailedStep = kCmdNone;
}

int DwProtocolClient::Open(const char* server, unsigned short newPort)
{
	_ResetStatus();
	if (isOpen) {
		lastError = kErrBadUsage;
		lastErrorStr = get_error_text(lastError);
		return -1;
	}
	if (server == nullptr || server[0] == '\0') {
		lastError = kErrBadParameter;
		lastErrorStr = get_error_text(lastError);
		return -1;
	}

	delete[] serverName;
	size_t length = strlen(server);
	serverName = new char[length + 1];
	memcpy(serverName, server, length + 1);
	port = newPort;
	fBufferStart = fBufferEnd = 0;
	fPendingError = 0;
	fPeerClosed = false;
	fTlsBroken = false;
	fTls.reset();

	socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (socketFd < 0) {
		HandleError(errno, kCmdSocket);
		socketFd = -1;
		return -1;
	}

	// getaddrinfo is thread-safe, unlike the resolver calls that report
	// through h_errno; dotted quads come back as themselves.
	struct addrinfo hints = {};
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	struct addrinfo* addresses = nullptr;
	int lookup = getaddrinfo(server, nullptr, &hints, &addresses);
	if (lookup != 0) {
		close(socketFd);
		socketFd = -1;
		HandleError(translate_h_errno(ResolverErrorFor(lookup)), kCmdResolve);
		return -1;
	}

	int connectError = _ConnectToAny(addresses);
	freeaddrinfo(addresses);
	if (connectError != 0) {
		HandleError(connectError, kCmdConnect);
		return -1;
	}
	if (!fBuffer)
		fBuffer.reset(new char[kReadBufferSize]);
	isOpen = 1;
	return 0;
}

int DwProtocolClient::_ConnectToAny(const struct addrinfo* addresses)
{
	int connectError = ECONNREFUSED;
	for (const struct addrinfo* entry = addresses; entry != nullptr; entry = entry->ai_next) {
		struct sockaddr_in address = {};
		memcpy(&address, entry->ai_addr, sizeof(address));
		address.sin_family = AF_INET;
		address.sin_port = htons(port);
		if (socketFd < 0) {
			// A socket whose connect failed cannot be connected again.
			socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
			if (socketFd < 0)
				return errno;
		}
		int result = _Connect(&address, sizeof(address));
		if (result == 0)
			return 0;
		connectError = result;
		close(socketFd);
		socketFd = -1;
		// A stop ends the search: the next address would only be given up
		// as well.
		if (result == kErrStopped)
			break;
	}
	if (socketFd >= 0)
		close(socketFd);
	socketFd = -1;
	return connectError;
}

int DwProtocolClient::PSend(const char* data, int length)
{
	_ResetStatus();
	if (!isOpen) {
		lastError = kErrBadUsage;
		lastErrorStr = get_error_text(lastError);
		return 0;
	}
	int sent = 0;
	int remaining = length;
	while (remaining > 0) {
		ssize_t count;
		if (fTls) {
			int tlsError = 0;
			count = fTls->session.Write(data + sent, remaining,
				_WaitEnd((long long)receiveTimeout * 1000), &tlsError);
			if (count <= 0) {
				HandleError(tlsError, _IsWaitError(tlsError) ? kCmdSelect : kCmdTls);
				break;
			}
		} else {
			// MSG_NOSIGNAL: a server that has gone away must give an error
			// here, not end the program with SIGPIPE.
			count = send(socketFd, data + sent, remaining, MSG_NOSIGNAL);
			if (count < 0) {
				if (errno == EINTR)
					continue;
				HandleError(errno, kCmdSend);
				break;
			}
		}
		sent += count;
		remaining -= count;
	}
	return sent;
}

bool DwProtocolClient::_WaitForSocket(bool forWriting, long long deadlineMs)
{
	// poll rather than select: select cannot watch descriptors past
	// FD_SETSIZE, which a busy process may well hand out.
	while (true) {
		long long left = deadlineMs - NowMs();
		if (left < 0)
			left = 0;
		// With a stop flag the wait goes in slices, so that a stop is seen
		// soon; once stopped, only what is ready already is taken.
		bool stopping = left > 0 && _Stopping();
		long long slice = left;
		if (stopping)
			slice = 0;
		else if (fStopFlag != nullptr && slice > kStopCheckMs)
			slice = kStopCheckMs;
		struct pollfd entry = {socketFd, (short)(forWriting ? POLLOUT : POLLIN), 0};
		int ready = poll(&entry, 1, (int)slice);
		if (ready > 0)
			return true;
		if (ready == 0) {
			if (stopping) {
				HandleError(kErrStopped, kCmdSelect);
				return false;
			}
			if (slice < left)
				continue;
			HandleError(ETIMEDOUT, kCmdSelect);
			return false;
		}
		if (errno != EINTR) {
			HandleError(errno, kCmdSelect);
			return false;
		}
	}
}

int DwProtocolClient::_FillBuffer(char* into, size_t size, bool wait)
{
	if (fTls) {
		long long deadline = wait ? _WaitEnd((long long)receiveTimeout * 1000) : 0;
		int tlsError = 0;
		int count = fTls->session.Read(into, size, deadline, &tlsError);
		if (count < 0) {
			if (!wait && tlsError == ETIMEDOUT)
				return -1;
			fPendingError = tlsError;
			if (!_IsWaitError(tlsError))
				fTlsBroken = true;
			return -1;
		}
		if (count == 0)
			fPeerClosed = true;
		return count;
	}
	if (wait && !_WaitForSocket(false, _WaitEnd((long long)receiveTimeout * 1000)))
		return -2;
	while (true) {
		ssize_t count = recv(socketFd, into, size, wait ? 0 : MSG_DONTWAIT);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0) {
			if (!wait && (errno == EAGAIN || errno == EWOULDBLOCK))
				return -1;
			fPendingError = errno;
			return -1;
		}
		if (count == 0)
			fPeerClosed = true;
		return (int)count;
	}
}

int DwProtocolClient::PReceive(char* buffer, int size)
{
	_ResetStatus();
	if (!isOpen) {
		lastError = kErrBadUsage;
		lastErrorStr = get_error_text(lastError);
		return 0;
	}
	if (size <= 0)
		return 0;
	size_t available = fBufferEnd - fBufferStart;
	if (available == 0) {
		fBufferStart = fBufferEnd = 0;
		if (fTlsBroken && fPendingError == 0)
			fPeerClosed = true;
		if (fPendingError != 0 || fPeerClosed)
			return _ReportPending();
		int count = _FillBuffer(fBuffer.get(), kReadBufferSize, true);
		if (count <= 0)
			return count == -2 ? 0 : _ReportPending();
		fBufferEnd = available = count;
	}
	if (available < (size_t)size && available < kReadBufferSize && fPendingError == 0
		&& !fPeerClosed) {
		// Top up with what has already arrived, so that a read comes back
		// short only when less than it asked for was there, as it would
		// straight from the socket.
		memmove(fBuffer.get(), fBuffer.get() + fBufferStart, available);
		fBufferStart = 0;
		fBufferEnd = available;
		int count = _FillBuffer(fBuffer.get() + fBufferEnd, kReadBufferSize - fBufferEnd, false);
		if (count > 0)
			fBufferEnd += count;
		available = fBufferEnd - fBufferStart;
	}
	size_t count = available < (size_t)size ? available : (size_t)size;
	memcpy(buffer, fBuffer.get() + fBufferStart, count);
	fBufferStart += count;
	return (int)count;
}

int DwProtocolClient::_ReportPending()
{
	// The end of the stream repeats; an error is reported once, as the
	// socket itself would.
	if (fPendingError != 0) {
		int error = fPendingError;
		fPendingError = 0;
		if (fTls)
			HandleError(error, _IsWaitError(error) ? kCmdSelect : kCmdTls);
		else
			HandleError(error, kCmdReceive);
	}
	return 0;
}

int DwProtocolClient::Close()
{
	_ResetStatus();
	if (!isOpen) {
		lastError = kErrBadUsage;
		lastErrorStr = get_error_text(lastError);
		return -1;
	}
	_EndTls();
	// The descriptor is gone whatever close says (on Linux even after EINTR):
	// closing the number again later could end a file another thread has
	// opened since. So the client is closed either way.
	int result = close(socketFd);
	int error = errno;
	isOpen = 0;
	if (result != 0) {
		HandleError(error, kCmdClose);
		return -1;
	}
	return 0;
}

void DwProtocolClient::Disconnect()
{
	if (!isOpen)
		return;
	_EndTls();
	close(socketFd);
	socketFd = -1;
	isOpen = 0;
}

void DwProtocolClient::HandleError(int error, int kind)
{
	lastError = error;
	lastErrorStr = get_error_text(error);
	fFailedStep = kind;
	switch (kind) {
		case kCmdResolve:
			if (error >= kErrHostNotFound && error <= kErrNoData) {
				lastFailure = kFailHostNotFound;
				lastFailureStr = "The server was not found";
			}
			break;
		case kCmdSocket:
			if (error == EMFILE || error == ENFILE || error == ENOBUFS) {
				lastFailure = kFailNoResources;
				lastFailureStr = "Cannot get required system resources";
			}
			break;
		case kCmdConnect:
			if (error == ETIMEDOUT) {
				lastFailure = kFailTimedOut;
				lastFailureStr = "The connection attempt to the server timed out";
			} else if (error == ENETUNREACH) {
				lastFailure = kFailNetUnreachable;
				lastFailureStr = "The network is unreachable";
			} else if (error == ECONNREFUSED) {
				lastFailure = kFailConnRefused;
				lastFailureStr = "The connection was refused by the server";
			}
			break;
		case kCmdSend:
			if (error == ENOBUFS) {
				lastFailure = kFailNoResources;
				lastFailureStr = "Cannot get required system resources";
			}
			break;
		case kCmdSelect:
			if (error == ETIMEDOUT) {
				lastFailure = kFailTimedOut;
				lastFailureStr = "Timed out while waiting for the server";
			}
			break;
		case kCmdTls:
			if (const char* text = TlsSession::FailureText(error)) {
				lastFailure = error >= TlsSession::kErrCertificate ? kFailCertificate : kFailTls;
				lastFailureStr = text;
			}
			break;
	}
}

int DwProtocolClient::SetReceiveTimeout(int seconds)
{
	receiveTimeout = seconds;
	return 0;
}

void DwProtocolClient::SetConnectTimeout(int milliseconds)
{
	fConnectTimeoutMs = milliseconds;
}

void DwProtocolClient::SetDeadline(std::chrono::steady_clock::time_point deadline)
{
	// Rounded up: a wait must not end before the deadline its caller checks.
	fDeadlineMs = std::chrono::ceil<std::chrono::milliseconds>(deadline.time_since_epoch()).count();
}

long long DwProtocolClient::_WaitEnd(long long timeoutMs) const
{
	long long now = NowMs();
	return timeoutMs < fDeadlineMs - now ? now + timeoutMs : fDeadlineMs;
}

void DwProtocolClient::SetStopFlag(const std::atomic<bool>* flag)
{
	fStopFlag = flag;
	if (fTls)
		fTls->session.SetStopFlag(flag, kErrStopped);
}

bool DwProtocolClient::_Stopping() const
{
	return fStopFlag != nullptr && fStopFlag->load();
}

int DwProtocolClient::_Connect(const void* address, unsigned length)
{
	// The connect runs non-blocking and is waited for with poll, so that a
	// stop, the connect time-out and the deadline can end it; without any of
	// them the wait ends when the system gives up, as a blocking connect
	// would.
	int flags = fcntl(socketFd, F_GETFL);
	fcntl(socketFd, F_SETFL, flags | O_NONBLOCK);
	int error = 0;
	if (connect(socketFd, (const struct sockaddr*)address, length) != 0)
		error = errno;
	long long end = fConnectTimeoutMs > 0 ? _WaitEnd(fConnectTimeoutMs) : fDeadlineMs;
	while (error == EINPROGRESS || error == EINTR) {
		bool stopping = _Stopping();
		long long slice = -1;
		if (end != kNoDeadline)
			slice = std::min(std::max(0LL, end - NowMs()), (long long)INT_MAX);
		if (fStopFlag != nullptr && (slice < 0 || slice > kStopCheckMs))
			slice = kStopCheckMs;
		if (stopping)
			slice = 0;
		struct pollfd entry = {socketFd, POLLOUT, 0};
		int ready = poll(&entry, 1, (int)slice);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			error = errno;
			break;
		}
		if (ready == 0) {
			if (stopping)
				error = kErrStopped;
			else if (end != kNoDeadline && NowMs() >= end)
				error = ETIMEDOUT;
			else
				continue;
			break;
		}
		socklen_t size = sizeof(error);
		if (getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
			error = errno;
		break;
	}
	if (error == 0)
		fcntl(socketFd, F_SETFL, flags);
	return error;
}

bool DwProtocolClient::_IsWaitError(int error)
{
	return error == ETIMEDOUT || error == kErrStopped;
}

int DwProtocolClient::StartTls(const char* hostName)
{
	_ResetStatus();
	if (!isOpen || fTls) {
		lastError = kErrBadUsage;
		lastErrorStr = get_error_text(lastError);
		return -1;
	}
	std::unique_ptr<Tls> tls(new Tls);
	tls->session.SetStopFlag(fStopFlag, kErrStopped);
	long long deadline = _WaitEnd((long long)receiveTimeout * 1000);
	int error = tls->session.Connect(socketFd, hostName, deadline);
	if (error != 0) {
		HandleError(error, _IsWaitError(error) ? kCmdSelect : kCmdTls);
		return -1;
	}
	// Bytes that came before the handshake belong to no one.
	fBufferStart = fBufferEnd = 0;
	fTls = std::move(tls);
	return 0;
}

bool DwProtocolClient::IsSecure() const
{
	return fTls != nullptr;
}

void DwProtocolClient::_EndTls()
{
	if (fTls)
		fTls->session.Shutdown();
	fTls.reset();
}
