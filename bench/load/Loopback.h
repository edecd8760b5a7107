#pragma once

#include <netinet/in.h>

namespace load {

// A listening socket on 127.0.0.1 and a free port, with its address in
// `bound`; -1 when none could be made.
int ListenOnLoopback(sockaddr_in& bound);
// Sends each write at once, as the server's accepted sockets do.
void SetNoDelay(int fd);

}  // namespace load
