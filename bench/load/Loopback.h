#pragma once

#include <netinet/in.h>

#include <cstdint>

namespace load {

// A listening socket on 127.0.0.1 and a free port, with its address in
// `bound`; -1 when none could be made.
int ListenOnLoopback(sockaddr_in& bound);
// Sends each write at once, as the server's accepted sockets do.
void SetNoDelay(int fd);

// A port nobody listens on at the moment (bound on port 0, then closed);
// 0 when none could be had.
uint16_t FreePort();

}  // namespace load
