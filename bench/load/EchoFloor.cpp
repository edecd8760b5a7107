/*
 * Times small messages bounced off a forked child over loopback. The parent listens before it
 * forks, so its connection can wait in the queue until the child accepts. It then sends one
 * message at a time, waits for the whole echo and adds the round trip to the histogram.
 */
#include "bench/load/EchoFloor.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "bench/load/Cpus.h"
#include "bench/load/Loopback.h"
#include "bench/load/ProcessStats.h"

namespace load {

namespace {

constexpr size_t kMessageLength = 7;
constexpr useconds_t kPingSpacingUs = 2000;

// TCP may deliver a message in pieces, so this reads on until all of it is there. A closed
// connection or an error gives false, which is also how EchoLoop ends.
bool ReadAll(int fd, uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = recv(fd, bytes + done, length - done, 0);
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

[[noreturn]] void EchoLoop(int listener, const std::vector<int>& cpus) {
    PinCallerTo(cpus);
    const int peer = accept(listener, nullptr, nullptr);
    SetNoDelay(peer);
    uint8_t bytes[kMessageLength];
    while (ReadAll(peer, bytes, sizeof bytes)) {
        if (send(peer, bytes, sizeof bytes, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof bytes)) {
            break;
        }
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(0);
}

}  // namespace

bool MeasureEchoFloor(const std::vector<int>& cpus, int pings, Histogram& out) {
    sockaddr_in address;
    const int listener = ListenOnLoopback(address);
    if (listener < 0) {
        return false;
    }
    const pid_t echo = fork();
    if (echo == 0) {
        EchoLoop(listener, cpus);
    }
    close(listener);
    const int fd = echo > 0 ? ConnectToLoopback(ntohs(address.sin_port), false) : -1;
    bool ok = fd >= 0;
    SetNoDelay(fd);
    uint8_t bytes[kMessageLength] = {13, 1, 0, 15, 0, 15, 0};
    for (int i = 0; ok && i < pings; ++i) {
        // The pause comes before the clock is read, so it is not part of the round trip.
        usleep(kPingSpacingUs);
        const int64_t sent = NowNs();
        ok = send(fd, bytes, sizeof bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof bytes) &&
             ReadAll(fd, bytes, sizeof bytes);
        if (ok) {
            out.Add(NowNs() - sent);
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    if (echo > 0) {
        // The child may still be blocked in accept if the connection failed, and waitpid would
        // then never return without this signal.
        kill(echo, SIGTERM);
        waitpid(echo, nullptr, 0);
    }
    return ok;
}

}  // namespace load
