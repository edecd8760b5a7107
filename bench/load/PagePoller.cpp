/*
 * Asks the server's HTTP endpoint over loopback and times the answers. Everything rests on Get,
 * which opens a connection for one request and reports a status only once the server has closed it
 * in good order. PagePoller repeats that on its own thread and shares the times under mutex_ and
 * the failures as an atomic count, while HealthBesideIdleConnections keeps its caller waiting
 * until all asks are done.
 */
#include "bench/load/PagePoller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/load/Loopback.h"
#include "bench/load/ProcessStats.h"

namespace load {
namespace {

// One GET over a new connection, read until the server closes: the status,
// and the whole answer in `answer`.
int Get(uint16_t port, const char* path, int timeoutMs, std::string& answer) {
    const int fd = ConnectToLoopback(port, false);
    if (fd < 0) {
        return -1;
    }
    int status = -1;
    answer.clear();
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL makes a write to a closed connection an error instead of a SIGPIPE, which would
    // end the bench. A request sent only in part counts as failed.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        char buffer[16384];
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            // timeoutMs starts anew with each wait for more data.
            if (poll(&entry, 1, timeoutMs) <= 0) {
                break;
            }
            const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) {
                // After an error or a timeout the status stays -1, whatever has arrived. "HTTP/1.1
                // " has 9 characters, so in "HTTP/1.1 200 OK" the number is read from there.
                if (count == 0 && answer.compare(0, 9, "HTTP/1.1 ") == 0) {
                    status = std::atoi(answer.c_str() + 9);
                }
                break;
            }
            answer.append(buffer, static_cast<size_t>(count));
        }
    }
    close(fd);
    return status;
}

int Get(uint16_t port, const char* path, int timeoutMs) {
    std::string answer;
    return Get(port, path, timeoutMs, answer);
}

}  // namespace

bool HttpAnswers200(uint16_t port, const char* path, int timeoutMs) {
    return Get(port, path, timeoutMs) == 200;
}

bool HttpGet(uint16_t port, const char* path, int timeoutMs, std::string& answer) {
    return Get(port, path, timeoutMs, answer) == 200;
}

void PagePoller::Start(uint16_t port, int perSecond) {
    // Assigning to a thread that was not joined would end the program.
    Stop();
    // Set before the thread exists, or Run could find it false and end at once.
    running_.store(true);
    thread_ = std::thread([this, port, perSecond] { Run(port, perSecond); });
}

// Waits for the request under way. A second call finds nothing to join, so the destructor may
// follow an explicit Stop.
void PagePoller::Stop() {
    running_.store(false);
    if (thread_.joinable()) {
        thread_.join();
    }
}

Histogram PagePoller::Answers() {
    std::lock_guard<std::mutex> hold(mutex_);
    return answers_;
}

void PagePoller::Run(uint16_t port, int perSecond) {
    // perSecond has to be above 0; 100 gives 10 ms.
    const int64_t interval = 1000000000LL / perSecond;
    int64_t due = NowNs();
    while (running_.load()) {
        const int64_t start = NowNs();
        if (start < due) {
            usleep(static_cast<useconds_t>((due - start) / 1000));
            continue;
        }
        // A steady rate: a late request does not make the next ones come
        // sooner in a burst.
        due = std::max(due + interval, start);
        if (Get(port, "/api/state", 2000) == 200) {
            // Locked only after the request, so that Answers does not wait for the network.
            std::lock_guard<std::mutex> hold(mutex_);
            answers_.Add(NowNs() - start);
        } else {
            failures_.fetch_add(1);
        }
    }
}

Histogram HealthBesideIdleConnections(uint16_t port, int idle, int asks, int timeoutMs,
                                      uint64_t& failures) {
    std::vector<int> held;
    for (int i = 0; i < idle; ++i) {
        held.push_back(ConnectToLoopback(port, false));
    }
    Histogram answers;
    failures = 0;
    for (int i = 0; i < asks; ++i) {
        // The server closes an idle connection at its request line's
        // deadline: renewed, as an attacker would.
        for (int& fd : held) {
            pollfd entry{fd, POLLIN, 0};
            char ignored[256];
            // Readable with nothing to read means closed, so the connection is replaced; bytes
            // that did come are thrown away. One that could not be made (-1) is tried again before
            // each ask.
            if (fd < 0 || (poll(&entry, 1, 0) > 0 && recv(fd, ignored, sizeof ignored, 0) <= 0)) {
                if (fd >= 0) {
                    close(fd);
                }
                fd = ConnectToLoopback(port, false);
            }
        }
        // Taken after the renewals, which thus do not count in the answer's time.
        const int64_t start = NowNs();
        if (Get(port, "/healthz", timeoutMs) == 200) {
            answers.Add(NowNs() - start);
        } else {
            failures += 1;
        }
        usleep(100000);
    }
    for (const int fd : held) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return answers;
}

}  // namespace load
