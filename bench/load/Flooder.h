#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace load {

// A modified client on a thread of its own: connects to the server on
// 127.0.0.1, sends right and left steps as fast as its socket takes them
// and reads nothing, until the server closes the connection; then connects
// again, until stopped.
class Flooder {
  public:
    explicit Flooder(uint16_t port);
    ~Flooder();
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    // Ends the current connection and the thread; the connections made.
    int Stop();

  private:
    void Run(uint16_t port);

    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    // Last: the thread starts once the members it reads are made.
    std::thread thread_;
};

}  // namespace load
