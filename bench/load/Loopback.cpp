/*
 * Opens TCP sockets for the load bench on ports the kernel picks: each is bound with port 0, and
 * getsockname then reads back the number it was given.
 */
#include "bench/load/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace load {

int ListenOnLoopback(sockaddr_in& bound) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    bound = sockaddr_in{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    // The steps run in this order and stop at the first failure, so `bound` carries the kernel's
    // port only when -1 is not returned.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&bound), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        if (listener >= 0) {
            close(listener);
        }
        return -1;
    }
    return listener;
}

void SetNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    // Apart from the family `address` is still zero here, which means port 0 on all interfaces.
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace load
