/*
 * Serves and speaks a line protocol over Unix stream sockets. The server binds in Listen, then
 * Start runs one thread whose poll loop takes in peers, reads lines, calls the handler and writes
 * the answers; the connections are touched by that thread alone and need no lock. A connection is
 * read while nothing waits to be sent and written while something does, with a deadline for each
 * exchange. Stop wakes the loop through a pipe and joins it before it closes the listener. The
 * client side has a plain connection and a one-shot exchange that reads up to an agreed end line.
 */
#include "platform/UnixSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Fills a Unix socket address; false when the path does not fit in one.
bool AddressOf(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path as long as the array is refused: on
    // Linux it has 108 bytes, and 107 characters are the most that fit.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Connects a new socket to the path; -1 with errno set when it cannot.
int ConnectTo(const sockaddr_un& address, bool nonBlocking) {
    const int descriptor =
        socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (descriptor < 0) {
        return -1;
    }
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and ExchangeLine tells the cause of the failure by it.
        const int saved = errno;
        close(descriptor);
        errno = saved;
        return -1;
    }
    return descriptor;
}

// Not below 0: poll takes a negative timeout as no limit, so a deadline already past would wait
// without end instead of returning at once.
int MsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// One connection of the line server.
struct Connection {
    int descriptor = -1;
    std::string in;
    std::string out;
    // Covers one whole exchange, from waiting for the line to the last byte of the answer; Write
    // renews it once an answer has gone.
    Clock::time_point deadline;
    // Close once `out` has gone (turned away, or the peer ended its side).
    bool closing = false;
};

}  // namespace

struct UnixLineServer::State {
    int listener = -1;
    int wake[2] = {-1, -1};
    std::string path;
    Settings settings;
    Admit admit;
    Handler handler;
    std::thread thread;
    std::vector<Connection> connections;

    void Run();
    void TakeIn();
    // Reads what came; false when the connection is to go now.
    bool Read(Connection& connection);
    // Answers the complete lines that came, one at a time: the next only
    // once the last answer has gone out.
    void Answer(Connection& connection);
    // Writes what waits; false when the connection is to go now.
    bool Write(Connection& connection);
    void CloseAll();
};

uint32_t ProcessUserId() {
    return static_cast<uint32_t>(geteuid());
}

UnixLineServer::UnixLineServer() : state_(std::make_shared<State>()) {}

UnixLineServer::~UnixLineServer() {
    Stop();
}

bool UnixLineServer::Listen(const std::string& path, unsigned mode, std::string& error) {
    sockaddr_un address;
    if (!AddressOf(path, address)) {
        error = "the path is empty or longer than a socket path may be";
        return false;
    }
    struct stat existing {};
    // lstat does not follow a link, so a symbolic link at the path counts as a file in the way
    // even when it leads to a socket.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = "a file that is not a socket is in the way";
            return false;
        }
        const int live = ConnectTo(address, false);
        if (live >= 0) {
            close(live);
            error = "another server answers on it";
            return false;
        }
        unlink(path.c_str());  // left by a server that did not end in order
    }
    // Non-blocking, because TakeIn accepts until accept4 fails and would otherwise hold up the
    // whole loop there.
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The mode is set before listen: nobody can connect in between.
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), mode) != 0 || listen(descriptor, 8) != 0) {
        error = std::strerror(errno);
        close(descriptor);
        return false;
    }
    state_->listener = descriptor;
    state_->path = path;
    return true;
}

bool UnixLineServer::Start(const Settings& settings, Admit admit, Handler handler) {
    State& state = *state_;
    // The pipe is made last, so a call without a listener or with the thread already running
    // leaves the present pipe as it is.
    if (state.listener < 0 || state.thread.joinable() ||
        pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    state.settings = settings;
    state.admit = std::move(admit);
    state.handler = std::move(handler);
    try {
        state.thread = std::thread([&state] { state.Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Can be called again, or without Start, as each step checks what there is to undo. It must not be
// called from admit or the handler: they run on the thread that is joined here.
void UnixLineServer::Stop() {
    State& state = *state_;
    if (state.thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(state.wake[1], &byte, 1);
        state.thread.join();
    }
    for (int& end : state.wake) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    if (state.listener >= 0) {
        close(state.listener);
        state.listener = -1;
        // Only a server that holds a listener removes the path, so one whose Listen failed leaves
        // another server's socket alone.
        unlink(state.path.c_str());
    }
}

void UnixLineServer::State::Run() {
    std::vector<pollfd> entries;
    for (;;) {
        entries.clear();
        entries.push_back({wake[0], POLLIN, 0});
        entries.push_back({listener, POLLIN, 0});
        Clock::time_point soonest = Clock::now() + std::chrono::hours(1);
        for (const Connection& connection : connections) {
            // While an answer waits, no more input is read from that peer, so one that sends
            // without reading its answers cannot fill the buffer.
            const short events = connection.out.empty() ? POLLIN : POLLOUT;
            entries.push_back({connection.descriptor, events, 0});
            soonest = std::min(soonest, connection.deadline);
        }
        if (poll(entries.data(), entries.size(), MsUntil(soonest)) < 0 && errno != EINTR) {
            // The pause keeps a poll that fails again and again from using a whole processor. An
            // interrupted poll goes on below instead: no entry is marked ready, and the deadlines
            // are still checked.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (entries[0].revents != 0) {
            CloseAll();
            return;
        }
        const auto now = Clock::now();
        // Entries 2 and on are the connections as they were before the poll.
        std::vector<Connection> kept;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const short revents = entries[i + 2].revents;
            bool keep = now < connection.deadline;
            if (keep && (revents & (POLLIN | POLLHUP | POLLERR)) && connection.out.empty()) {
                keep = Read(connection);
            }
            if (keep && (revents & (POLLOUT | POLLERR)) && !connection.out.empty()) {
                keep = Write(connection);
            }
            if (keep) {
                kept.push_back(std::move(connection));
            } else {
                close(connection.descriptor);
            }
        }
        // The list is replaced before TakeIn adds to it, so new peers do not disturb the match of
        // connection i with entry i + 2, and the places of closed connections already count as
        // free.
        connections = std::move(kept);
        if (entries[1].revents & POLLIN) {
            TakeIn();
        }
    }
}

void UnixLineServer::State::TakeIn() {
    for (;;) {
        const int descriptor = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            return;
        }
        Connection connection;
        connection.descriptor = descriptor;
        connection.deadline = Clock::now() + std::chrono::milliseconds(settings.exchangeMs);
        ucred credentials{};
        socklen_t length = sizeof credentials;
        PeerCredentials peer;
        const bool known =
            getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
        peer.uid = credentials.uid;
        peer.gid = credentials.gid;
        peer.pid = credentials.pid;
        // When the lookup fails the credentials stay zero, which would read as root, so the result
        // is tested first and admit is not asked.
        if (!known || !admit(peer)) {
            connection.out = settings.refused;
            connection.closing = true;
        } else if (connections.size() >= settings.maxConnections) {
            connection.out = settings.tooMany;
            connection.closing = true;
        }
        if (connection.closing) {
            // One attempt: a peer turned away gets no more of this thread.
            [[maybe_unused]] const ssize_t sent =
                send(descriptor, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
            close(descriptor);
            continue;
        }
        connections.push_back(std::move(connection));
    }
}

// Run calls this only while the connection has nothing to send, which matters because Answer
// overwrites what is there.
bool UnixLineServer::State::Read(Connection& connection) {
    char bytes[512];
    const ssize_t got = recv(connection.descriptor, bytes, sizeof bytes, 0);
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    if (got == 0) {
        // The peer has ended its side: a last line without its line end
        // still gets its answer.
        if (!connection.in.empty()) {
            connection.in += '\n';
        }
        connection.closing = true;
    }
    connection.in.append(bytes, static_cast<size_t>(got));
    Answer(connection);
    return !(connection.closing && connection.out.empty());
}

void UnixLineServer::State::Answer(Connection& connection) {
    const size_t end = connection.in.find('\n');
    if (end == std::string::npos) {
        // Without a line end the length so far is judged, so an endless line cannot keep growing
        // the buffer. With a limit of 100, 100 bytes wait for more and 101 are refused.
        if (connection.in.size() > settings.maxLineBytes) {
            connection.out = settings.tooLong;
            connection.closing = true;
            connection.in.clear();
        }
        return;
    }
    if (end > settings.maxLineBytes) {
        connection.out = settings.tooLong;
        connection.closing = true;
        // Emptied so that Write closes the connection once the refusal is out, rather than
        // answering what is left.
        connection.in.clear();
        return;
    }
    std::string line = connection.in.substr(0, end);
    // Later lines stay in the buffer: from "a\nb\n" this pass hands over "a" and leaves "b\n",
    // which Write passes back here once the answer to "a" has gone.
    connection.in.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    connection.out = handler(line);
}

bool UnixLineServer::State::Write(Connection& connection) {
    const ssize_t sent =
        send(connection.descriptor, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
    if (sent < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    // A short send leaves the rest for the next POLLOUT, with the deadline unchanged.
    connection.out.erase(0, static_cast<size_t>(sent));
    if (!connection.out.empty()) {
        return true;
    }
    if (connection.closing && connection.in.empty()) {
        return false;
    }
    // The next exchange has its own time; a line already waiting starts it.
    connection.deadline = Clock::now() + std::chrono::milliseconds(settings.exchangeMs);
    Answer(connection);
    return !(connection.closing && connection.out.empty());
}

void UnixLineServer::State::CloseAll() {
    for (const Connection& connection : connections) {
        close(connection.descriptor);
    }
    connections.clear();
}

UnixClient::~UnixClient() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

// One object holds one connection: a Connect after a successful one fails, while after a failed
// one the descriptor is still -1 and it may be tried again.
bool UnixClient::Connect(const std::string& path) {
    sockaddr_un address;
    if (descriptor_ >= 0 || !AddressOf(path, address)) {
        return false;
    }
    descriptor_ = ConnectTo(address, false);
    return descriptor_ >= 0;
}

// The socket blocks, so this returns once all bytes are handed over or an error comes.
// MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE, which by default ends the
// process.
bool UnixClient::Send(const std::string& bytes) {
    size_t sent = 0;
    while (descriptor_ >= 0 && sent < bytes.size()) {
        const ssize_t count =
            send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return descriptor_ >= 0;
}

// Adds to what the string already holds and keeps what came before a timeout. The deadline covers
// the whole read, so a peer that sends slowly does not extend it.
bool UnixClient::ReadUntilClosed(uint32_t timeoutMs, std::string& received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (descriptor_ >= 0) {
        pollfd entry{descriptor_, POLLIN, 0};
        if (poll(&entry, 1, MsUntil(deadline)) <= 0) {
            return false;
        }
        char bytes[4096];
        const ssize_t got = recv(descriptor_, bytes, sizeof bytes, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return true;
        }
        received.append(bytes, static_cast<size_t>(got));
    }
    return false;
}

LineExchange ExchangeLine(const std::string& path, const std::string& line,
                          const std::string& endLine, uint32_t timeoutMs, std::string& answer,
                          std::string& error) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    answer.clear();
    sockaddr_un address;
    if (!AddressOf(path, address)) {
        error = "the path is empty or longer than a socket path may be";
        return LineExchange::Absent;
    }
    const int descriptor = ConnectTo(address, false);
    if (descriptor < 0) {
        error = std::strerror(errno);
        // No file, no listener behind the socket file, or a path through something that is not a
        // folder all mean that no server is there; other causes, such as missing rights, are
        // failures.
        return errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR ? LineExchange::Absent
                                                                            : LineExchange::Failed;
    }
    const std::string request = line + "\n";
    size_t sent = 0;
    while (sent < request.size()) {
        pollfd entry{descriptor, POLLOUT, 0};
        if (poll(&entry, 1, MsUntil(deadline)) <= 0) {
            break;
        }
        const ssize_t count =
            send(descriptor, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            break;  // a peer that turned us away may still have said why
        }
        sent += static_cast<size_t>(count);
    }
    const std::string end = endLine + "\n";
    std::string received;
    bool answered = false;
    for (;;) {
        // The end line must stand on a line of its own. With "." as the end line, the bytes
        // "a\n.\n" match and leave "a\n", while "a.\n" does not match. When only the end line
        // came, the answer is empty.
        if (received == end ||
            (received.size() > end.size() &&
             received.compare(received.size() - end.size() - 1, end.size() + 1, "\n" + end) == 0)) {
            answered = true;
            received.resize(received.size() - end.size());
            break;
        }
        pollfd entry{descriptor, POLLIN, 0};
        if (poll(&entry, 1, MsUntil(deadline)) <= 0) {
            error = "no answer in time";
            break;
        }
        char bytes[4096];
        const ssize_t got = recv(descriptor, bytes, sizeof bytes, 0);
        if (got <= 0) {
            error = got == 0 ? "the server closed the connection" : std::strerror(errno);
            break;
        }
        received.append(bytes, static_cast<size_t>(got));
    }
    close(descriptor);
    // After a failure this is whatever part had come.
    answer = received;
    return answered ? LineExchange::Answered : LineExchange::Failed;
}

}  // namespace platform
