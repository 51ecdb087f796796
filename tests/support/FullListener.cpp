/*
 * Fills the accept queue of a loopback listener with one connection of its own, so that later
 * connects stay unanswered. The constructor binds, connects fFiller and waits until the kernel
 * counts it in the queue; fFilled records whether that was seen. WaitForPendingConnect then polls
 * the kernel's TCP table for a socket stuck in its handshake towards fPort. Both descriptors stay
 * open until the destructor, as the queue is full only while they are.
 */
#include "FullListener.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

FullListener::FullListener() : fListener(-1), fFiller(-1), fPort(0), fFilled(false)
{
	fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = {};
	// The port is left at 0, so bind picks a free one; getsockname writes it back into address,
	// which the filler then connects to.
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	if (fListener < 0 || bind(fListener, (struct sockaddr*)&address, sizeof(address)) != 0
		|| listen(fListener, 0) != 0
		|| getsockname(fListener, (struct sockaddr*)&address, &length) != 0)
		return;
	fPort = ntohs(address.sin_port);
	fFiller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (connect(fFiller, (struct sockaddr*)&address, sizeof(address)) != 0)
		return;
	// The queue counts the filler once the handshake has ended on the
	// listener's side as well.
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (_Queued() < 1 && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	fFilled = _Queued() >= 1;
}

FullListener::~FullListener()
{
	if (fFiller >= 0)
		close(fFiller);
	if (fListener >= 0)
		close(fListener);
}

std::string FullListener::Url(const std::string& path) const
{
	return "http://127.0.0.1:" + std::to_string(fPort) + path;
}

bool FullListener::WaitForPendingConnect(int timeoutMs) const
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!_ConnectPending()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

unsigned FullListener::_Queued() const
{
	// For a listening socket the system reports the length of the accept
	// queue as its unacknowledged count.
	struct tcp_info info = {};
	socklen_t length = sizeof(info);
	if (getsockopt(fListener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
		return 0;
	return info.tcpi_unacked;
}

bool FullListener::_ConnectPending() const
{
	// Opened afresh for every check, so that each one reads the current table.
	FILE* table = fopen("/proc/net/tcp", "re");
	if (table == nullptr)
		return false;
	char line[512];
	bool found = false;
	while (!found && fgets(line, sizeof(line), table) != nullptr) {
		// The heading line does not start with a number, so sscanf matches nothing there and it is
		// passed over. The port is in hex: "1F90" is read as 8080. State 2 is SYN-SENT.
		unsigned remotePort = 0, state = 0;
		// "sl: local-address:port remote-address:port state ..." in hex.
		if (sscanf(line, " %*d: %*x:%*x %*x:%x %x", &remotePort, &state) == 2)
			found = remotePort == fPort && state == 2;
	}
	fclose(table);
	return found;
}
