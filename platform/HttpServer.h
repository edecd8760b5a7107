#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What a handler answers to one request.
struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A small HTTP/1.1 server for the operator's own tools (metrics scrapers,
// a browser), on one thread of its own. It answers GET and HEAD through one
// handler and every other method with 405. Each connection carries one
// request and is closed after the answer, and the whole exchange has
// kExchangeLimitMs: a peer that sends its request byte by byte, sends a huge
// one or stops reading holds the thread no longer than that.
class HttpServer {
  public:
    // The handler is given the path, without the query.
    using Handler = std::function<HttpResponse(const std::string& path)>;

    static constexpr uint32_t kExchangeLimitMs = 2000;
    // Requests carry no body here; a larger one is refused unread.
    static constexpr size_t kBodyLimit = 4096;

    HttpServer();
    // Stops the thread if it runs.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on address (a name or a numeric IPv4 or IPv6 address) and
    // port; port 0 takes a free one (see Port). False when it cannot.
    bool Listen(const std::string& address, uint16_t port);
    uint16_t Port() const { return port_; }

    // Starts serving on a thread of its own. False when no thread could be
    // started or the server does not listen.
    bool Start(Handler handler);
    // Closes the listening socket and waits for the thread to end.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
};

}  // namespace platform
