#pragma once

#include <cstddef>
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
// a browser, a health probe), on one thread of its own. It answers GET and
// HEAD through one handler and every other method with 405. Each connection
// carries one request and is closed after the answer.
//
// The thread waits on every connection at once and never on one alone, so a
// peer that sends nothing, trickles its request byte by byte, sends a huge
// one or stops reading delays nobody else. Each connection has its own
// deadlines, counted from its accept: the request line by
// kRequestLineLimitMs, the whole head by kHeadLimitMs; and its answer is
// written by kAnswerLimitMs after the head came. Past a deadline the
// connection is closed. At most kConnectionLimit connections are kept; a
// newcomer beyond them, or one that finds the process out of descriptors,
// closes one that has had its answer, else the one that has waited longest
// for its request, but never one that has not yet been read.
class HttpServer {
  public:
    // The handler is given the path, without the query.
    using Handler = std::function<HttpResponse(const std::string& path)>;

    static constexpr uint32_t kRequestLineLimitMs = 1000;
    static constexpr uint32_t kHeadLimitMs = 2000;
    static constexpr uint32_t kAnswerLimitMs = 2000;
    static constexpr size_t kConnectionLimit = 256;
    // A head beyond this is refused (414 or 431) without waiting for more.
    static constexpr size_t kHeadBytesLimit = 16384;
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
    // The address actually bound, numeric: 0.0.0.0 for a listen on every
    // IPv4 address whatever name it was given as.
    const std::string& Address() const { return address_; }

    // Starts serving on a thread of its own. False when no thread could be
    // started or the server does not listen.
    bool Start(Handler handler);
    // Closes the listening socket and every connection, and waits for the
    // thread to end.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    std::string address_;
};

}  // namespace platform
