#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace load {

// The server under test, started as a child with its console on a pipe and
// its output in a file.
class ServerProcess {
  public:
    // Starts the command with "--port N" on a free port appended, then
    // `extra`, and waits up to 10 s until it listens; false, said on standard
    // error, when it cannot be started or does not listen.
    bool StartListening(const std::vector<std::string>& command,
                        const std::vector<std::string>& extra, const std::string& logPath);
    int Pid() const { return child_.Pid(); }
    uint16_t Port() const { return port_; }
    // Monotonic time just before the child was made.
    int64_t StartNs() const { return startNs_; }
    bool Running();

    // Types 0 on the console and waits up to timeoutMs for the end; after that
    // the process is killed. Gives the milliseconds it took to end by itself,
    // or -1 when it had to be killed.
    long Stop(uint32_t timeoutMs);

  private:
    platform::ChildProcess child_;
    uint16_t port_ = 0;
    int64_t startNs_ = 0;
};

}  // namespace load
