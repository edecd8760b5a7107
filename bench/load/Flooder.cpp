/*
 * Floods the server with movement bytes from a background thread. Run has an outer loop that
 * connects and an inner one that sends until the connection breaks; both watch the flag that Stop
 * raises.
 */
#include "bench/load/Flooder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "bench/load/Loopback.h"
#include "protocol/Messages.h"

namespace load {

Flooder::Flooder(uint16_t port) : thread_([this, port] { Run(port); }) {}

Flooder::~Flooder() {
    Stop();
}

int Flooder::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    return connections_.load();
}

void Flooder::Run(uint16_t port) {
    std::vector<uint8_t> steps(4096, protocol::RC_MOVE_RIGHT);
    for (size_t i = 1; i < steps.size(); i += 2) {
        steps[i] = protocol::RC_MOVE_LEFT;
    }
    while (!stop_.load()) {
        const int fd = ConnectToLoopback(port, false);
        if (fd < 0) {
            // Keeps the loop from spinning while no connection can be made.
            usleep(10000);
            continue;
        }
        // A send the server no longer reads gives up after a while, so that
        // Stop never waits for long.
        const timeval timeout{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connections_.fetch_add(1);
        while (!stop_.load()) {
            // Without MSG_NOSIGNAL, sending on a connection the server has closed would raise
            // SIGPIPE and by default end the program.
            const ssize_t sent = send(fd, steps.data(), steps.size(), MSG_NOSIGNAL);
            // EAGAIN here means the send timeout ran out with the connection still open, so the
            // loop checks the flag and tries again. Other errors lead to a new connection.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
        close(fd);
    }
}

}  // namespace load
