/*
 * Carries out single HTTP exchanges over a plain TCP socket, a new connection for each, and splits
 * the answer into status, head and body. HttpGet builds the request text for HttpExchange;
 * WaitForMetric repeats such a GET and passes the body to ParseMetrics. The port they need comes
 * from HttpPortIn, which finds it in the server's error output. No state is kept between calls.
 */
#include "tests/server/ops/HttpClient.h"

#include <chrono>
#include <cstdlib>

#include "platform/Tcp.h"
#include "tests/server/ops/MetricsParser.h"
#include "tests/support/WaitUntil.h"

namespace ops_test {

bool HttpExchange(uint16_t port, const std::string& request, HttpAnswer& answer,
                  uint32_t timeoutMs) {
    // Cleared first and filled only at the very end, so after a false return the status is 0 even
    // if the caller reuses the object.
    answer = HttpAnswer{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // What is left of one deadline shared by all the reads, so an answer arriving in small pieces
    // cannot extend it. Without the clamp a negative rest would turn into a huge unsigned wait.
    auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
        return static_cast<uint32_t>(ms > 0 ? ms : 0);
    };
    platform::TcpSocket socket;
    if (platform::ConnectTcp("127.0.0.1", port, timeoutMs, socket) !=
        platform::ConnectOutcome::Connected) {
        return false;
    }
    for (size_t sent = 0; sent < request.size();) {
        const long count = socket.Send(request.data() + sent, request.size() - sent);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    std::string all;
    char buffer[8192];
    // The end of the answer is the server closing the connection (count 0); Content-Length is not
    // looked at. A connection kept open therefore ends in false at the deadline.
    for (;;) {
        if (socket.PollReadable(left()) != platform::Readiness::Ready) {
            return false;
        }
        const long count = socket.Receive(buffer, sizeof buffer);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            break;
        }
        all.append(buffer, static_cast<size_t>(count));
    }
    const size_t end = all.find("\r\n\r\n");
    if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) {
        return false;
    }
    // The status follows the nine characters of the prefix: for "HTTP/1.1 404 Not Found" atoi
    // reads 404 and stops at the space.
    answer.status = std::atoi(all.c_str() + 9);
    answer.head = all.substr(0, end);
    answer.body = all.substr(end + 4);
    return true;
}

bool HttpGet(uint16_t port, const std::string& path, HttpAnswer& answer,
             const std::string& method) {
    return HttpExchange(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", answer);
}

bool WaitForMetric(uint16_t port, const std::string& key, double wanted, uint32_t timeoutMs) {
    // A failed request or parse counts as not yet and is tried again.
    return testsupport::WaitUntil(timeoutMs, [&] {
        HttpAnswer answer;
        Metrics metrics;
        std::string error;
        return HttpGet(port, "/metrics", answer) && ParseMetrics(answer.body, metrics, error) &&
               metrics.Get(key) == wanted;
    });
}

uint16_t HttpPortIn(const std::string& errors) {
    const std::string mark = "server: HTTP on ";
    const size_t line = errors.find(mark);
    if (line == std::string::npos) {
        return 0;
    }
    const size_t port = errors.find(" port ", line + mark.size());
    // Skips the six characters of " port "; atoi then stops at the first character that is no
    // digit.
    return port == std::string::npos ? 0
                                     : static_cast<uint16_t>(std::atoi(errors.c_str() + port + 6));
}

}  // namespace ops_test
