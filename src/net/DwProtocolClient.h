#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

struct addrinfo;

// A small blocking TCP client: resolves a server name (IPv4), connects, sends
// and receives bytes with a receive time-out, and closes. Every operation
// leaves two pieces of status behind: an error (one of the codes below or a
// system error number) with its text, and a failure (a coarse, readable
// classification such as "The server was not found"). Nothing is logged; the
// caller reads the status through the accessors.
//
// An instance is used by one thread at a time.
class DwProtocolClient {
public:
	enum {
		kErrNoError = 0,
		kErrUnknownError = 0x4000,
		kErrBadParameter = 0x4001,
		kErrBadUsage = 0x4002,
		kErrNoWinsock = 0x4003,
		// A wait was given up because the stop flag was set.
		kErrStopped = 0x4004,
		kErrHostNotFound = 0x5000,
		kErrTryAgain = 0x5001,
		kErrNoRecovery = 0x5002,
		kErrNoData = 0x5003,
		kErrNoAddress = 0x5004,
		// 0x6000 and up: TLS errors, see TlsSession.
	};

	enum {
		kFailNoFailure = 0,
		kFailHostNotFound = 3,
		kFailNetUnreachable = 5,
		kFailTimedOut = 6,
		kFailConnRefused = 8,
		kFailNoResources = 9,
		kFailTls = 10,
		kFailCertificate = 11,
	};

	// The step that failed, as handed to HandleError.
	enum {
		kCmdNone = 0,
		kCmdResolve = 2,
		kCmdSocket = 3,
		kCmdConnect = 5,
		kCmdSend = 6,
		kCmdReceive = 7,
		kCmdClose = 8,
		kCmdSelect = 10,
		kCmdTls = 11,
	};

	DwProtocolClient();
	virtual ~DwProtocolClient();

	DwProtocolClient(const DwProtocolClient&) = delete;
	DwProtocolClient& operator=(const DwProtocolClient&) = delete;

	// 0 on success, -1 on failure.
	virtual int Open(const char* server, unsigned short port);
	// Sends length bytes; returns how many went out.
	int PSend(const char* data, int length);
	// Waits up to the receive time-out for data and reads at most size bytes;
	// 0 on time-out, error, end of stream or when not open. Not terminated.
	int PReceive(char* buffer, int size);
	// 0 on success, -1 when close failed; closed afterwards either way.
	int Close();

	virtual void HandleError(int error, int kind);

	int LastError() const { return lastError; }
	const char* LastErrorStr() const { return lastErrorStr; }
	int LastFailure() const { return lastFailure; }
	const char* LastFailureStr() const { return lastFailureStr; }
	int LastCommand() const { return lastCommand; }
	// The step (kCmdResolve, kCmdConnect, ...) at which the last operation
	// failed; kCmdNone when it did not. A caller that connects through
	// another host (a proxy) tells from it whose failure the status is.
	int LastFailedStep() const { return fFailedStep; }
	int IsOpen() const { return isOpen; }
	int SetReceiveTimeout(int seconds);
	// Bounds the wait for a connection to be set up: after milliseconds the
	// attempt fails with ETIMEDOUT ("The connection attempt to the server
	// timed out"). 0, the default, leaves it to the system, which gives up
	// after minutes.
	void SetConnectTimeout(int milliseconds);
	// A moment by which every wait of the client ends, whatever its own
	// time-out: a connect then fails as if timed out, a wait for data or room
	// to write fails with ETIMEDOUT. Without one (the default) only the
	// time-outs bound the waits.
	void SetDeadline(std::chrono::steady_clock::time_point deadline);

	// A flag another thread may set to make the client give up its waits
	// (connect, TLS handshake, data to read or room to write) within a
	// fraction of a second instead of at their time-outs: the operation then
	// fails with kErrStopped, which is no failure of the server, so the
	// failure stays 0 and "". What has already arrived is still read. nullptr
	// (the default) waits as long as the time-outs say. Not owned; it must
	// outlive the client's use of it.
	void SetStopFlag(const std::atomic<bool>* flag);

	// True once a read has found the stream ended by the peer (a read of 0
	// bytes with no error), or a read after the one that reported a secure
	// connection broken; the client itself stays open until Close.
	bool PeerClosed() const { return fPeerClosed; }

	// Switches the open connection to TLS: a handshake with SNI for hostName,
	// the peer's certificate checked against the trust store the process uses
	// (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply) and
	// against hostName. Bounded by the receive time-out. 0 or -1; PSend and
	// PReceive then carry the data encrypted.
	int StartTls(const char* hostName);
	bool IsSecure() const;

protected:
	// Ends the connection without touching the status, so that the reason
	// it had to end stays readable.
	void Disconnect();

	int isOpen;
	int socketFd;
	unsigned short port;
	char* serverName;
	int receiveTimeout;
	int lastCommand;
	int lastFailure;
	const char* lastFailureStr;
	int lastError;
	const char* lastErrorStr;

private:
	struct Tls;

	void _ResetStatus();
	bool _Stopping() const;
	// Connects to the first of the addresses that accepts, in list order;
	// 0 with socketFd connected, or the last connect's error with socketFd -1.
	int _ConnectToAny(const struct addrinfo* addresses);
	// Connects the socket to address, giving up when the stop flag is set;
	// 0 or the system error (kErrStopped when stopped).
	int _Connect(const void* address, unsigned length);
	// Waits until the socket is readable (or writable); false with the
	// status set on time-out or error.
	bool _WaitForSocket(bool forWriting, long long deadlineMs);
	// Reads from the connection into the buffer: -1 with the error kept for
	// the next report, -2 on time-out (reported), else the count (0 at the
	// end). Without wait only what has arrived already.
	int _FillBuffer(char* into, size_t size, bool wait);
	int _ReportPending();
	// When a wait that may last timeoutMs from now has to end: the sooner of
	// that and the deadline.
	long long _WaitEnd(long long timeoutMs) const;
	// The errors of a wait that ended without anything wrong on the
	// connection: the time-out and a stop.
	static bool _IsWaitError(int error);
	void _EndTls();

	// Bytes read from the socket but not yet handed out: the socket is read
	// in large pieces however small the caller's reads are.
	std::unique_ptr<char[]> fBuffer;
	size_t fBufferStart;
	size_t fBufferEnd;
	int fPendingError;
	bool fPeerClosed;
	// A secure connection failed for good: after its error has been
	// reported the stream is at its end, as a socket's after a reset.
	bool fTlsBroken;
	std::unique_ptr<Tls> fTls;
	const std::atomic<bool>* fStopFlag;
	int fFailedStep;
	int fConnectTimeoutMs;
	// Steady-clock milliseconds; kNoDeadline when there is none.
	long long fDeadlineMs;
};

const char* get_error_text(int code);
int translate_h_errno(int resolverError);
