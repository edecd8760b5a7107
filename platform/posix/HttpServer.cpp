#include "platform/HttpServer.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/Thread.h"

namespace platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

int MsUntil(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the socket is ready for `events` or the deadline has passed.
bool WaitReady(int descriptor, short events, Deadline deadline) {
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int result = poll(&entry, 1, MsUntil(deadline));
        if (result > 0) {
            return true;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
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

// The library's view of one connection: every wait ends at the exchange's
// deadline instead of restarting a time-out with each byte, which is what
// lets a peer that trickles its request hold a connection for ever.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(int descriptor, Deadline deadline)
        : descriptor_(descriptor), deadline_(deadline) {}

    bool is_readable() const override { return WaitReady(descriptor_, POLLIN, deadline_); }
    bool is_writable() const override { return WaitReady(descriptor_, POLLOUT, deadline_); }

    // The library reads a request line byte by byte: the bytes come out of
    // a buffer filled by one receive at a time.
    ssize_t read(char* bytes, size_t size) override {
        if (next_ == end_) {
            if (!is_readable()) {
                return -1;
            }
            const ssize_t count = recv(descriptor_, buffer_, sizeof buffer_, 0);
            if (count <= 0) {
                return count;
            }
            next_ = 0;
            end_ = static_cast<size_t>(count);
        }
        const size_t taken = std::min(size, end_ - next_);
        std::memcpy(bytes, buffer_ + next_, taken);
        next_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* bytes, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        return send(descriptor_, bytes, size, MSG_NOSIGNAL);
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
    Deadline deadline_;
    char buffer_[4096];
    size_t next_ = 0;
    size_t end_ = 0;
};

// Runs each accepted connection on the listening thread itself: the server
// has exactly one thread.
class SameThread : public httplib::TaskQueue {
  public:
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

class LimitedServer : public httplib::Server {
  private:
    bool process_and_close_socket(int descriptor) override {
        const Deadline deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(HttpServer::kExchangeLimitMs);
        DeadlineStream stream(descriptor, deadline);
        bool closed = false;
        const bool served = process_request(stream, true, closed, [](httplib::Request&) {});
        // The rest of a request the answer did not need is read and dropped
        // before closing (until the deadline at most): closing with it unread
        // would reset the connection and could lose the answer on its way.
        ::shutdown(descriptor, SHUT_WR);
        char discard[4096];
        while (WaitReady(descriptor, POLLIN, deadline) &&
               recv(descriptor, discard, sizeof discard, 0) > 0) {
        }
        close(descriptor);
        return served;
    }
};

}  // namespace

struct HttpServer::Impl {
    LimitedServer server;
    Thread thread;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    httplib::Server& server = impl_->server;
    server.new_task_queue = [] { return new SameThread; };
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
    httplib::Server& server = impl_->server;
    if (port == 0) {
        const int taken = server.bind_to_any_port(address);
        if (taken <= 0) {
            return false;
        }
        port_ = static_cast<uint16_t>(taken);
        return true;
    }
    if (!server.bind_to_port(address, port)) {
        return false;
    }
    port_ = port;
    return true;
}

bool HttpServer::Start(Handler handler) {
    if (port_ == 0) {
        return false;
    }
    impl_->server.Get(".*", [handler = std::move(handler)](const httplib::Request& request,
                                                           httplib::Response& response) {
        HttpResponse answer = handler(request.path);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name.c_str(), value);
        }
        response.set_content(answer.body, answer.contentType.c_str());
    });
    return impl_->thread.Start([this] {
        impl_->server.listen_after_bind();
        return 0u;
    });
}

void HttpServer::Stop() {
    if (!impl_->thread.IsStarted()) {
        return;
    }
    // The library's stop does nothing until its loop has begun: asked again
    // until the thread has ended.
    do {
        impl_->server.stop();
    } while (!impl_->thread.WaitFor(50));
}

}  // namespace platform
