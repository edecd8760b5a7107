#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace load {

// The server under test, started as a child with its console on a pipe and
// its output in a file.
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Start(const std::vector<std::string>& command, const std::string& logPath);
    int Pid() const { return pid_; }
    // Monotonic time just before the child was made.
    int64_t StartNs() const { return startNs_; }
    bool Running();

    // Types 0 on the console and waits up to timeoutMs for the end; after that
    // the process is killed. Gives the milliseconds it took to end by itself,
    // or -1 when it had to be killed.
    long Stop(uint32_t timeoutMs);

  private:
    int pid_ = -1;
    int console_ = -1;
    int64_t startNs_ = 0;
};

}  // namespace load
