#include "platform/HttpServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// How long the listening socket is left alone when no descriptor is left.
constexpr uint32_t kAcceptPauseMs = 100;

constexpr std::chrono::milliseconds Ms(uint32_t ms) {
    return std::chrono::milliseconds(ms);
}

void AddressOf(int descriptor, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(descriptor, raw, &length) : getsockname(descriptor, raw, &length)) !=
        0) {
        return;
    }
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// The library's view of one request whose head has already come: it reads
// the bytes received so far, then (for a body) only what has arrived since,
// never waiting; what it writes is kept for the loop to send.
class ReceivedStream : public httplib::Stream {
  public:
    ReceivedStream(int descriptor, const std::string& received, std::string& answer)
        : descriptor_(descriptor), received_(received), answer_(answer) {}

    bool is_readable() const override {
        pollfd entry{descriptor_, POLLIN, 0};
        return next_ < received_.size() || poll(&entry, 1, 0) > 0;
    }
    bool is_writable() const override { return true; }

    ssize_t read(char* bytes, size_t size) override {
        if (next_ < received_.size()) {
            const size_t taken = std::min(size, received_.size() - next_);
            std::memcpy(bytes, received_.data() + next_, taken);
            next_ += taken;
            return static_cast<ssize_t>(taken);
        }
        return recv(descriptor_, bytes, size, MSG_DONTWAIT);
    }
    ssize_t write(const char* bytes, size_t size) override {
        answer_.append(bytes, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(descriptor_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(descriptor_, false, ip, port);
    }
    int socket() const override { return descriptor_; }

  private:
    int descriptor_;
    const std::string& received_;
    size_t next_ = 0;
    std::string& answer_;
};

// The library's parsing, routing and answer writing, without its own loop.
class Router : public httplib::Server {
  public:
    void Answer(int descriptor, const std::string& received, std::string& answer) {
        ReceivedStream stream(descriptor, received, answer);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
    }
};

std::string Refusal(int status, const char* reason) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// One connection, from its accept to its close.
struct Connection {
    enum class Stage {
        RequestLine,  // waiting for the first line end
        Head,         // waiting for the empty line that ends the head
        Answer,       // sending the answer
        Drain,        // answer sent: reading what is left until the peer closes
    };

    int descriptor = -1;
    Stage stage = Stage::RequestLine;
    uint64_t acceptedInRound = 0;
    Deadline lineDeadline;
    Deadline headDeadline;
    Deadline answerDeadline;
    std::string received;
    std::string answer;
    size_t sent = 0;

    Deadline DeadlineNow() const {
        switch (stage) {
            case Stage::RequestLine:
                return lineDeadline;
            case Stage::Head:
                return headDeadline;
            default:
                return answerDeadline;
        }
    }
};

bool HeadEnded(const std::string& received) {
    return received.find("\r\n\r\n") != std::string::npos ||
           received.find("\n\n") != std::string::npos;
}

}  // namespace

struct HttpServer::Impl {
    Router router;
    int listening = -1;
    // The stop's wake-up: the loop waits on its read end beside the sockets.
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::vector<Connection> connections;
    // Out of descriptors, the listening socket stays readable: it is left
    // alone for a while instead of being polled in a busy loop.
    Deadline acceptPausedUntil;
    // Counts the loop's rounds: a connection is read at the latest in the
    // round after its accept.
    uint64_t round = 0;
    Thread thread;

    ~Impl() {
        for (const int descriptor : {listening, wake[0], wake[1]}) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
    }

    void Run();
    void AcceptAll(Deadline now);
    // Closes the connection that gives way to a newcomer; false when every
    // connection came in this round.
    bool MakeRoom();
    // Reads or writes what the connection is ready for; false once it is to
    // be closed.
    bool Serve(Connection& connection, Deadline now);
    bool Receive(Connection& connection, Deadline now);
    bool Send(Connection& connection);
    void StartAnswer(Connection& connection, std::string answer, Deadline now);
};

void HttpServer::Impl::Run() {
    std::vector<pollfd> entries;
    while (!stopping.load()) {
        ++round;
        entries.clear();
        entries.push_back({wake[0], POLLIN, 0});
        const bool paused = Clock::now() < acceptPausedUntil;
        entries.push_back({listening, static_cast<short>(paused ? 0 : POLLIN), 0});
        Deadline nearest = paused ? acceptPausedUntil : Deadline::max();
        for (const Connection& c : connections) {
            const short events = c.stage == Connection::Stage::Answer ? POLLOUT : POLLIN;
            entries.push_back({c.descriptor, events, 0});
            nearest = std::min(nearest, c.DeadlineNow());
        }
        int timeoutMs = -1;
        if (nearest != Deadline::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now());
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
        }
        if (poll(entries.data(), entries.size(), timeoutMs) < 0 && errno != EINTR) {
            SleepMs(10);  // out of memory for the poll: try again shortly
            continue;
        }
        const Deadline now = Clock::now();
        // Every connection in the list was polled (entry i + 2): the ones
        // accepted below are served from the next round on.
        size_t kept = 0;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            bool open = true;
            if (entries[i + 2].revents != 0) {
                open = Serve(c, now);
            }
            if (open && now >= c.DeadlineNow()) {
                open = false;
            }
            if (!open) {
                close(c.descriptor);
                continue;
            }
            if (kept != i) {
                connections[kept] = std::move(c);
            }
            ++kept;
        }
        connections.resize(kept);
        if ((entries[1].revents & POLLIN) != 0) {
            AcceptAll(now);
        }
    }
    for (const Connection& c : connections) {
        close(c.descriptor);
    }
    connections.clear();
}

void HttpServer::Impl::AcceptAll(Deadline now) {
    // At most half the limit a round: the connections accepted in a round
    // are never the ones that give way in it, so each is read at least once
    // (its request served if it came along) however many follow it.
    for (size_t taken = 0; taken < kConnectionLimit / 2; ++taken) {
        const int descriptor = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const bool outOfDescriptors = descriptor < 0 && (errno == EMFILE || errno == ENFILE);
        if (outOfDescriptors && MakeRoom()) {
            continue;  // its descriptor takes the newcomer
        }
        if (descriptor < 0) {
            if (outOfDescriptors || errno == ENOBUFS || errno == ENOMEM) {
                acceptPausedUntil = now + Ms(kAcceptPauseMs);
            }
            return;  // nothing more waits, or nothing can be taken now
        }
        if (connections.size() >= kConnectionLimit) {
            MakeRoom();
        }
        Connection c;
        c.descriptor = descriptor;
        c.acceptedInRound = round;
        c.lineDeadline = now + Ms(kRequestLineLimitMs);
        c.headDeadline = now + Ms(kHeadLimitMs);
        connections.push_back(std::move(c));
    }
}

bool HttpServer::Impl::MakeRoom() {
    // One that has had its answer loses nothing; else the one that has had
    // the longest to make its request; else the oldest.
    auto victim = std::find_if(connections.begin(), connections.end(), [](const Connection& c) {
        return c.stage == Connection::Stage::Drain;
    });
    if (victim == connections.end()) {
        victim = std::find_if(connections.begin(), connections.end(), [this](const Connection& c) {
            return c.acceptedInRound < round && (c.stage == Connection::Stage::RequestLine ||
                                                 c.stage == Connection::Stage::Head);
        });
    }
    if (victim == connections.end()) {
        victim = std::find_if(connections.begin(), connections.end(),
                              [this](const Connection& c) { return c.acceptedInRound < round; });
    }
    if (victim == connections.end()) {
        return false;
    }
    close(victim->descriptor);
    connections.erase(victim);
    return true;
}

bool HttpServer::Impl::Serve(Connection& connection, Deadline now) {
    switch (connection.stage) {
        case Connection::Stage::RequestLine:
        case Connection::Stage::Head:
            return Receive(connection, now);
        case Connection::Stage::Answer:
            return Send(connection);
        case Connection::Stage::Drain: {
            char discard[4096];
            const ssize_t count = recv(connection.descriptor, discard, sizeof discard, 0);
            return count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR));
        }
    }
    return false;
}

bool HttpServer::Impl::Receive(Connection& connection, Deadline now) {
    char bytes[4096];
    const size_t room = kHeadBytesLimit - connection.received.size();
    const ssize_t count = recv(connection.descriptor, bytes, std::min(room, sizeof bytes), 0);
    if (count == 0) {
        return false;
    }
    if (count < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    connection.received.append(bytes, static_cast<size_t>(count));
    const bool lineEnded = connection.received.find('\n') != std::string::npos;
    if (lineEnded) {
        connection.stage = Connection::Stage::Head;
    }
    if (HeadEnded(connection.received)) {
        std::string answer;
        router.Answer(connection.descriptor, connection.received, answer);
        StartAnswer(connection, std::move(answer), now);
        return Send(connection);  // most answers fit the socket's buffer at once
    }
    if (connection.received.size() >= kHeadBytesLimit) {
        StartAnswer(connection,
                    lineEnded ? Refusal(431, "Request Header Fields Too Large")
                              : Refusal(414, "URI Too Long"),
                    now);
    }
    return true;
}

void HttpServer::Impl::StartAnswer(Connection& connection, std::string answer, Deadline now) {
    connection.received.clear();
    connection.received.shrink_to_fit();
    connection.answer = std::move(answer);
    connection.stage = Connection::Stage::Answer;
    connection.answerDeadline = now + Ms(kAnswerLimitMs);
}

bool HttpServer::Impl::Send(Connection& connection) {
    const ssize_t count = send(connection.descriptor, connection.answer.data() + connection.sent,
                               connection.answer.size() - connection.sent, MSG_NOSIGNAL);
    if (count < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    connection.sent += static_cast<size_t>(count);
    if (connection.sent == connection.answer.size()) {
        // The rest of a request the answer did not need is read and dropped
        // before closing (until the deadline at most): closing with it unread
        // would reset the connection and could lose the answer on its way.
        shutdown(connection.descriptor, SHUT_WR);
        connection.answer.clear();
        connection.answer.shrink_to_fit();
        connection.stage = Connection::Stage::Drain;
    }
    return true;
}

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    httplib::Server& server = impl_->router;
    server.set_payload_max_length(kBodyLimit);
    server.set_pre_routing_handler([](const httplib::Request& request,
                                      httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD") {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        response.set_content("only GET and HEAD are served here\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Listen(const std::string& address, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (impl_->listening >= 0 || getaddrinfo(address.empty() ? nullptr : address.c_str(),
                                             std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    int listening = -1;
    for (const addrinfo* candidate = found; candidate && listening < 0;
         candidate = candidate->ai_next) {
        listening =
            socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listening < 0) {
            continue;
        }
        const int on = 1;
        setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listening, candidate->ai_addr, candidate->ai_addrlen) != 0 ||
            listen(listening, SOMAXCONN) != 0) {
            close(listening);
            listening = -1;
        }
    }
    freeaddrinfo(found);
    if (listening < 0) {
        return false;
    }
    int bound = 0;
    AddressOf(listening, false, address_, bound);
    impl_->listening = listening;
    port_ = static_cast<uint16_t>(bound);
    return port_ != 0;
}

bool HttpServer::Start(Handler handler) {
    if (impl_->listening < 0 || impl_->thread.IsStarted() ||
        pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    impl_->router.Get(".*", [handler = std::move(handler)](const httplib::Request& request,
                                                           httplib::Response& response) {
        HttpResponse answer = handler(request.path);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name.c_str(), value);
        }
        response.set_content(answer.body, answer.contentType.c_str());
    });
    return impl_->thread.Start([this] {
        impl_->Run();
        return 0u;
    });
}

void HttpServer::Stop() {
    if (!impl_->thread.IsStarted() || impl_->listening < 0) {
        return;
    }
    impl_->stopping.store(true);
    const char wake = 1;
    (void)!write(impl_->wake[1], &wake, 1);
    impl_->thread.Wait();
    close(impl_->listening);
    impl_->listening = -1;
}

}  // namespace platform
