#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "bench/load/Histogram.h"

namespace load {

// What an operator's browsers do to the server's HTTP endpoint, many times
// over: GET /api/state at a steady rate, each over a connection of its own,
// on a thread of its own.
class PagePoller {
  public:
    PagePoller() = default;
    ~PagePoller() { Stop(); }
    PagePoller(const PagePoller&) = delete;
    PagePoller& operator=(const PagePoller&) = delete;

    void Start(uint16_t port, int perSecond);
    void Stop();

    // Answered requests with their round trips, and requests that failed.
    Histogram Answers();
    uint64_t Failures() const { return failures_.load(); }

  private:
    void Run(uint16_t port, int perSecond);

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    Histogram answers_;
    std::atomic<uint64_t> failures_{0};
};

// Whether GET path on 127.0.0.1:port answered 200 within timeoutMs.
bool HttpAnswers200(uint16_t port, const char* path, int timeoutMs);
// The same, with the whole answer (status line, headers and body).
bool HttpGet(uint16_t port, const char* path, int timeoutMs, std::string& answer);

// What a health probe sees while others hold connections open: `idle`
// connections that send nothing (each one the server closes is opened
// again), and `asks` GETs of /healthz among them, 100 ms apart. The answers'
// times; an ask that got no 200 within timeoutMs counts in `failures`.
Histogram HealthBesideIdleConnections(uint16_t port, int idle, int asks, int timeoutMs,
                                      uint64_t& failures);

}  // namespace load
