#pragma once

#include <cstdint>
#include <string>

namespace ops_test {

// One HTTP answer, read until the server closed the connection.
struct HttpAnswer {
    int status = 0;
    std::string head;  // the status line and the header lines
    std::string body;
};

// Sends `request` as it is over a new connection to 127.0.0.1:port and reads
// the answer. False when there was no complete answer within timeoutMs.
bool HttpExchange(uint16_t port, const std::string& request, HttpAnswer& answer,
                  uint32_t timeoutMs = 5000);
// A GET (or another method) of `path`.
bool HttpGet(uint16_t port, const std::string& path, HttpAnswer& answer,
             const std::string& method = "GET");

// Waits at most timeoutMs until the server's /metrics on `port` parse and
// give `key` (a name with its labels as written) the value `wanted`.
bool WaitForMetric(uint16_t port, const std::string& key, double wanted, uint32_t timeoutMs = 6000);

// The port in the server's "server: HTTP on ADDRESS port N" line; 0 if none.
uint16_t HttpPortIn(const std::string& errors);

}  // namespace ops_test
