#include "bench/load/EchoFloor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "bench/load/ProcessStats.h"

namespace load {

namespace {

constexpr size_t kMessageLength = 7;
constexpr useconds_t kPingSpacingUs = 2000;

void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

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
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
    const int peer = accept(listener, nullptr, nullptr);
    NoDelay(peer);
    uint8_t bytes[kMessageLength];
    while (ReadAll(peer, bytes, sizeof bytes)) {
        if (send(peer, bytes, sizeof bytes, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof bytes)) {
            break;
        }
    }
    _exit(0);
}

}  // namespace

bool MeasureEchoFloor(const std::vector<int>& cpus, int pings, Histogram& out) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener);
        return false;
    }
    const pid_t echo = fork();
    if (echo == 0) {
        EchoLoop(listener, cpus);
    }
    close(listener);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    bool ok = echo > 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
    NoDelay(fd);
    uint8_t bytes[kMessageLength] = {13, 1, 0, 15, 0, 15, 0};
    for (int i = 0; ok && i < pings; ++i) {
        usleep(kPingSpacingUs);
        const int64_t sent = NowNs();
        ok = send(fd, bytes, sizeof bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof bytes) &&
             ReadAll(fd, bytes, sizeof bytes);
        if (ok) {
            out.Add(NowNs() - sent);
        }
    }
    close(fd);
    if (echo > 0) {
        kill(echo, SIGTERM);
        waitpid(echo, nullptr, 0);
    }
    return ok;
}

}  // namespace load
