/*
 * Runs the client side of TLS over a socket that is already connected, with OpenSSL reaching the
 * socket through a BIO defined here. Connect has to come before Read and Write: it takes a
 * reference to the shared client context, builds fSsl, makes the socket non-blocking and drives
 * the handshake. All three use the same loop: try the OpenSSL call, pass a failure to _Wait, then
 * try again when poll reports the socket ready, or return the error. Deadlines are absolute
 * steady-clock times, so repeated tries share one time budget.
 */
#include "net/TlsSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// How long a wait goes without looking at the stop flag.
const long long kStopCheckMs = 100;

long long NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

int SocketOf(BIO* bio)
{
	// The descriptor itself is stored in the BIO's data pointer, so there is no allocation behind
	// it to free.
	return (int)(intptr_t)BIO_get_data(bio);
}

int SocketBioWrite(BIO* bio, const char* data, int size)
{
	BIO_clear_retry_flags(bio);
	while (true) {
		ssize_t count = send(SocketOf(bio), data, size, MSG_NOSIGNAL);
		if (count >= 0)
			return (int)count;
		if (errno == EINTR)
			continue;
		// The retry flag is what makes SSL_get_error answer "want write", which _Wait turns into
		// POLLOUT. Without it a full send buffer would count as a broken connection.
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			BIO_set_retry_write(bio);
		return -1;
	}
}

int SocketBioRead(BIO* bio, char* buffer, int size)
{
	BIO_clear_retry_flags(bio);
	while (true) {
		ssize_t count = recv(SocketOf(bio), buffer, size, 0);
		// A count of 0 is the peer's end of stream and goes up without a retry flag, so OpenSSL
		// does not take it for a wait.
		if (count >= 0)
			return (int)count;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			BIO_set_retry_read(bio);
		return -1;
	}
}

long SocketBioControl(BIO*, int command, long, void*)
{
	// OpenSSL flushes its handshake messages and takes 0 for a failure. Nothing is buffered here,
	// so a flush has succeeded as soon as it is asked for.
	return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketBioCreate(BIO* bio)
{
	// OpenSSL refuses to read or write through a BIO that is not marked as initialized.
	BIO_set_init(bio, 1);
	return 1;
}

BIO_METHOD* SocketBioMethod()
{
	// Built on first use, once even when several threads arrive together, and kept until the
	// process ends.
	static BIO_METHOD* method = [] {
		BIO_METHOD* made =
			BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "newsvane socket");
		BIO_meth_set_write(made, SocketBioWrite);
		BIO_meth_set_read(made, SocketBioRead);
		BIO_meth_set_ctrl(made, SocketBioControl);
		BIO_meth_set_create(made, SocketBioCreate);
		return made;
	}();
	return method;
}

// One client context for the process, loaded once with the trust store; made
// anew when the environment names another store (tests make their own).
class ClientContext {
public:
	SSL_CTX* Get()
	{
		std::lock_guard<std::mutex> lock(fLock);
		// The environment is read on every call, so a changed variable takes effect with the next
		// Connect.
		std::string key = _Variable("SSL_CERT_FILE") + "\n" + _Variable("SSL_CERT_DIR");
		if (fContext != nullptr && key == fKey)
			return _Reference(fContext);
		// This drops only the cache's own reference; sessions made from the old context hold
		// theirs and carry on.
		if (fContext != nullptr)
			SSL_CTX_free(fContext);
		fKey = key;
		fContext = SSL_CTX_new(TLS_client_method());
		if (fContext != nullptr) {
			SSL_CTX_set_min_proto_version(fContext, TLS1_2_VERSION);
			SSL_CTX_set_verify(fContext, SSL_VERIFY_PEER, nullptr);
			// Many servers close without a close_notify; the end of the
			// stream is the end of the page, as over plain TCP.
			SSL_CTX_set_options(fContext, SSL_OP_IGNORE_UNEXPECTED_EOF);
			// After a failure fContext is null, so the next Get builds a new context even if the
			// key is the same.
			if (SSL_CTX_set_default_verify_paths(fContext) != 1) {
				SSL_CTX_free(fContext);
				fContext = nullptr;
			}
		}
		// The error queue belongs to the thread and SSL_get_error looks at it: an entry left
		// behind here could make a later call on a healthy session look broken.
		ERR_clear_error();
		return _Reference(fContext);
	}

private:
	static std::string _Variable(const char* name)
	{
		const char* value = getenv(name);
		return value != nullptr ? value : "";
	}
	static SSL_CTX* _Reference(SSL_CTX* context)
	{
		// Get still holds the lock here, so another thread cannot replace and free the context
		// before the caller's reference is counted.
		if (context != nullptr)
			SSL_CTX_up_ref(context);
		return context;
	}

	std::mutex fLock;
	SSL_CTX* fContext = nullptr;
	std::string fKey;
};

ClientContext sClientContext;

// "(TLS) certificate not accepted: <reason>" for every verification result.
const std::vector<std::string>& CertificateTexts()
{
	static const std::vector<std::string> texts = [] {
		std::vector<std::string> made;
		// The index is the verification result itself, 0 to 255 (0x61ff - 0x6100). The vector is
		// not changed once built, so the pointers ErrorText returns stay valid.
		for (int result = 0;
			 result <= TlsSession::kErrCertificateLast - TlsSession::kErrCertificate; result++) {
			made.push_back(std::string("(TLS) certificate not accepted: ")
						   + X509_verify_cert_error_string(result));
		}
		return made;
	}();
	return texts;
}

}  // namespace

TlsSession::TlsSession() : fSsl(nullptr), fSocket(-1), fStopFlag(nullptr), fStoppedError(ETIMEDOUT)
{
}

TlsSession::~TlsSession()
{
	// Frees the BIO along with the session; the socket stays open and remains the caller's to
	// close.
	if (fSsl != nullptr)
		SSL_free(fSsl);
}

BIO* TlsSession::NewSocketBio(int fd)
{
	BIO* bio = BIO_new(SocketBioMethod());
	if (bio != nullptr)
		BIO_set_data(bio, (void*)(intptr_t)fd);
	return bio;
}

int TlsSession::_Wait(int sslResult, long long deadlineMs)
{
	short events;
	// Must directly follow the failed call on the same thread, since the answer depends on that
	// call's result and on the error queue.
	switch (SSL_get_error(fSsl, sslResult)) {
		case SSL_ERROR_WANT_READ:
			events = POLLIN;
			break;
		case SSL_ERROR_WANT_WRITE:
			events = POLLOUT;
			break;
		default:
			return kErrBroken;
	}
	while (true) {
		long long left = deadlineMs - NowMs();
		if (left < 0)
			left = 0;
		// With a stop flag the wait goes in slices, so that a stop is seen
		// soon; once stopped, only what is ready already is taken.
		bool stopping = left > 0 && fStopFlag != nullptr && fStopFlag->load();
		// With a flag set and 250 ms left, the polls last 100, 100 and 50 ms; only the last slice
		// equals what is left, so only that one ends in ETIMEDOUT. A deadline already past still
		// gets one poll of 0 ms.
		long long slice = left;
		if (stopping)
			slice = 0;
		else if (fStopFlag != nullptr && slice > kStopCheckMs)
			slice = kStopCheckMs;
		struct pollfd entry = {fSocket, events, 0};
		int ready = poll(&entry, 1, (int)slice);
		if (ready > 0)
			return 0;
		if (ready == 0) {
			if (stopping)
				return fStoppedError;
			if (slice == left)
				return ETIMEDOUT;
			continue;
		}
		if (errno != EINTR)
			return errno;
	}
}

void TlsSession::SetStopFlag(const std::atomic<bool>* flag, int stoppedError)
{
	// Only the pointer is kept, so the flag must live as long as the session may wait.
	fStopFlag = flag;
	fStoppedError = stoppedError;
}

int TlsSession::Connect(int socketFd, const char* hostName, long long deadlineMs)
{
	fSocket = socketFd;
	SSL_CTX* context = sClientContext.Get();
	if (context == nullptr)
		return kErrSetup;
	fSsl = SSL_new(context);
	// SSL_new took its own reference, so the one from Get is given back whether or not it
	// succeeded.
	SSL_CTX_free(context);
	BIO* bio = fSsl != nullptr ? NewSocketBio(socketFd) : nullptr;
	if (bio == nullptr) {
		ERR_clear_error();
		return kErrSetup;
	}
	SSL_set_bio(fSsl, bio, bio);

	// A name goes into SNI and is matched against the certificate's names;
	// an address literal is not sent as SNI and is matched against its
	// address entries.
	struct in_addr address;
	X509_VERIFY_PARAM* verify = SSL_get0_param(fSsl);
	bool setUp;
	if (inet_pton(AF_INET, hostName, &address) == 1)
		setUp = X509_VERIFY_PARAM_set1_ip_asc(verify, hostName) == 1;
	else {
		X509_VERIFY_PARAM_set_hostflags(verify, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
		setUp = SSL_set_tlsext_host_name(fSsl, hostName) == 1
				&& X509_VERIFY_PARAM_set1_host(verify, hostName, 0) == 1;
	}
	if (!setUp) {
		ERR_clear_error();
		return kErrSetup;
	}

	fcntl(socketFd, F_SETFL, fcntl(socketFd, F_GETFL) | O_NONBLOCK);
	SSL_set_connect_state(fSsl);
	while (true) {
		int result = SSL_do_handshake(fSsl);
		if (result == 1)
			return 0;
		int error = _Wait(result, deadlineMs);
		if (error == kErrBroken) {
			// A refused certificate fails the handshake like any other fault; the verification
			// result tells them apart. An expired certificate, result 10, comes back as 0x610a.
			long verified = SSL_get_verify_result(fSsl);
			ERR_clear_error();
			if (verified != X509_V_OK && verified >= 0
				&& verified <= kErrCertificateLast - kErrCertificate)
				return kErrCertificate + (int)verified;
			return kErrHandshake;
		}
		if (error != 0) {
			ERR_clear_error();
			return error;
		}
	}
}

int TlsSession::Read(char* buffer, size_t size, long long deadlineMs, int* error)
{
	while (true) {
		int count = SSL_read(fSsl, buffer, size > INT32_MAX ? INT32_MAX : (int)size);
		if (count > 0)
			return count;
		int kind = SSL_get_error(fSsl, count);
		// Tested before _Wait, which would report kErrBroken for a stream that simply ended.
		if (kind == SSL_ERROR_ZERO_RETURN) {
			ERR_clear_error();
			return 0;
		}
		int waitError = _Wait(count, deadlineMs);
		if (waitError != 0) {
			ERR_clear_error();
			*error = waitError;
			return -1;
		}
	}
}

int TlsSession::Write(const char* data, size_t size, long long deadlineMs, int* error)
{
	while (true) {
		// SSL_write reports success only when the whole length is written, and a retry must repeat
		// the same data and length, as this loop does.
		int count = SSL_write(fSsl, data, size > INT32_MAX ? INT32_MAX : (int)size);
		if (count > 0)
			return count;
		int waitError = _Wait(count, deadlineMs);
		if (waitError != 0) {
			ERR_clear_error();
			*error = waitError;
			return -1;
		}
	}
}

void TlsSession::Shutdown()
{
	// Sends the close_notify without waiting for the peer's answer; the result is ignored because
	// the connection is ending anyway.
	if (fSsl != nullptr)
		SSL_shutdown(fSsl);
	ERR_clear_error();
}

const char* TlsSession::ErrorText(int code)
{
	switch (code) {
		case kErrSetup:
			return "(TLS) could not set up a secure connection";
		case kErrHandshake:
			return "(TLS) handshake failed";
		case kErrBroken:
			return "(TLS) secure connection broken";
	}
	// kErrCertificate itself is left out: it would stand for result 0, an accepted certificate,
	// which Connect does not report as an error.
	if (code > kErrCertificate && code <= kErrCertificateLast)
		return CertificateTexts()[code - kErrCertificate].c_str();
	return nullptr;
}

const char* TlsSession::FailureText(int code)
{
	if (code > kErrCertificate && code <= kErrCertificateLast)
		return "The server's certificate was not accepted";
	if (code == kErrSetup || code == kErrHandshake || code == kErrBroken)
		return "The secure connection to the server failed";
	return nullptr;
}
