#pragma once

#include <cstdint>
#include <string>

// A listener on 127.0.0.1 whose accept queue is full: it never accepts, and
// once one connection waits in its queue of 0 the system drops every further
// SYN, so a connect to it never completes (until the system's own connect
// time-out, minutes away).
class FullListener {
public:
	FullListener();
	~FullListener();

	FullListener(const FullListener&) = delete;
	FullListener& operator=(const FullListener&) = delete;

	uint16_t Port() const { return fPort; }
	// False where the queue could not be seen full; a connect may then
	// complete.
	bool Filled() const { return fFilled; }
	// "http://127.0.0.1:<port>" + path.
	std::string Url(const std::string& path) const;

	// Waits until a socket of this host is in SYN-SENT towards the port,
	// that is a connect to it is under way and unanswered; false when none
	// was seen within timeoutMs.
	bool WaitForPendingConnect(int timeoutMs) const;

private:
	unsigned _Queued() const;
	bool _ConnectPending() const;

	int fListener;
	int fFiller;
	uint16_t fPort;
	bool fFilled;
};
