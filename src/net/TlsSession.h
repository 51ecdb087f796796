#pragma once

#include <atomic>
#include <cstddef>

typedef struct bio_st BIO;
typedef struct ssl_st SSL;

// One TLS client session over a connected socket, for DwProtocolClient: TLS 1.2
// or later, SNI with the server's name, the certificate checked against the
// trust store OpenSSL's default paths name (so SSL_CERT_FILE and SSL_CERT_DIR
// choose it for the process) and against the server's name or address.
//
// Errors come back as the client's error codes: a system error number such as
// ETIMEDOUT, or the TLS codes whose texts ErrorText gives.
class TlsSession {
public:
	enum {
		kErrSetup = 0x6000,
		kErrHandshake = 0x6001,
		kErrBroken = 0x6002,
		// kErrCertificate + the verification result: the certificate was
		// not accepted, for the reason that result names.
		kErrCertificate = 0x6100,
		kErrCertificateLast = 0x61ff,
	};

	TlsSession();
	~TlsSession();

	TlsSession(const TlsSession&) = delete;
	TlsSession& operator=(const TlsSession&) = delete;

	// Handshake; 0 or an error. deadlineMs is a steady-clock time in
	// milliseconds. The socket is non-blocking afterwards.
	int Connect(int socketFd, const char* hostName, long long deadlineMs);
	// Bytes read (0 at the end of the stream) or -1 with *error set.
	int Read(char* buffer, size_t size, long long deadlineMs, int* error);
	// Bytes written (all of them) or -1 with *error set.
	int Write(const char* data, size_t size, long long deadlineMs, int* error);
	void Shutdown();

	// While the flag is set, waits end at once with stoppedError instead of
	// running to their deadline. nullptr waits for the deadline.
	void SetStopFlag(const std::atomic<bool>* flag, int stoppedError);

	// The texts of the TLS error codes; nullptr for any other code.
	static const char* ErrorText(int code);
	// The failure text for a TLS error code; nullptr for any other code.
	static const char* FailureText(int code);

	// A socket BIO that never raises SIGPIPE and does not own fd.
	static BIO* NewSocketBio(int fd);

private:
	// Waits for what the last call wants; 0, ETIMEDOUT or another error.
	int _Wait(int sslResult, long long deadlineMs);

	SSL* fSsl;
	int fSocket;
	const std::atomic<bool>* fStopFlag;
	int fStoppedError;
};
