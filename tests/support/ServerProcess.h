#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"

namespace e2e {

// How to run the server beyond its port: further command-line options, at
// most this many open descriptors (0: the inherited limit), and the
// processors it may run on, as taskset lists them ("": any). Without a
// --data among the options the server runs without a world map: every block
// open; without a --max-per-address, with no limit per address; without a
// --db, keeping no character (--db none).
struct Launch {
    std::vector<std::string> options;
    int descriptorLimit = 0;
    std::string cpus;
    // Words the server's command line is run under, as ip netns exec NAME
    // runs it on a test network's host (empty: on this one).
    std::vector<std::string> host;
};

// The real server program (GWA_BIN_DIR/server) run as a child process on a
// free loopback port, with its output collected as it comes.
class ServerProcess {
  public:
    static constexpr uint32_t kTimeoutMs = 5000;

    ServerProcess() = default;
    // Kills the server if it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Picks a free port (bound on port 0, then closed) and starts the server
    // on it, trying other ports while the server reports it cannot listen.
    bool Start(const Launch& launch = {});
    // Starts the server on this port; true once it listens.
    bool StartOn(uint16_t port, const Launch& launch = {});
    uint16_t Port() const { return port_; }
    int Pid() const { return process_ ? process_->Pid() : -1; }

    // Waits until standard output holds `text` at least `count` times.
    bool WaitForOutput(const std::string& text, int count = 1, uint32_t timeoutMs = kTimeoutMs);
    std::string Output();
    std::string Errors();

    bool Type(const std::string& text) { return process_->WriteInput(text); }
    void CloseInput() { process_->CloseInput(); }
    void Terminate() { process_->Terminate(); }
    // As kill -9 does: no orderly stop.
    void Kill() { process_->Kill(); }
    void HangUp() { process_->HangUp(); }
    // The exit status once the server has ended, waiting at most timeoutMs.
    bool WaitForExit(int& exitCode, uint32_t timeoutMs = kTimeoutMs);

  private:
    void Pump();
    void StopPump();

    std::unique_ptr<platform::ChildProcess> process_;
    uint16_t port_ = 0;
    std::thread pump_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::string errors_;
    bool ended_ = false;
};

// How often `text` occurs in `in`.
int CountOf(const std::string& in, const std::string& text);

}  // namespace e2e
