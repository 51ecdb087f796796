/*
 * Binds a TCP socket to loopback port 0 so the kernel picks a free port, reads the number back and
 * closes the socket; any failure yields 0.
 */
#include "UnusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint16_t UnusedPort()
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0
		|| getsockname(fd, (struct sockaddr*)&address, &length) != 0)
		address.sin_port = 0;
	if (fd >= 0)
		close(fd);
	return ntohs(address.sin_port);
}
