/*
 * Runs the measured server as a child process, from its command line to its end. StartListening
 * picks the port, assembles the arguments and then polls until that port accepts connections, so a
 * caller may connect as soon as it gives true. Running is the check that both the wait for the
 * port and Stop build on. Stop asks through the console first and kills after the timeout.
 */
#include "bench/load/ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/load/Loopback.h"
#include "bench/load/ProcessStats.h"
#include "platform/ProcessUsage.h"

namespace load {

namespace {
constexpr int64_t kListenTimeoutNs = 10'000'000'000;
}  // namespace

bool ServerProcess::StartListening(const std::vector<std::string>& command,
                                   const std::vector<std::string>& extra,
                                   const std::string& logPath) {
    port_ = FreePort();
    if (port_ == 0) {
        std::fprintf(stderr, "no free loopback port for the server\n");
        return false;
    }
    std::vector<std::string> arguments;
    if (!command.empty()) {
        // command[0] is the program and goes to StartWithOutputTo by itself; the arguments start
        // at the second element.
        arguments.assign(command.begin() + 1, command.end());
    }
    arguments.push_back("--port");
    arguments.push_back(std::to_string(port_));
    // Every player of the bench comes from this one host.
    arguments.push_back("--max-per-address");
    arguments.push_back("0");
    // No character is kept unless the bench names a store: a run must not
    // write into the user's state folder.
    if (std::find(extra.begin(), extra.end(), "--db") == extra.end()) {
        arguments.push_back("--db");
        arguments.push_back("none");
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    startNs_ = NowNs();
    if (command.empty() || !child_.StartWithOutputTo(command[0], arguments, logPath)) {
        std::fprintf(stderr, "the server could not be started\n");
        return false;
    }
    // A child that exits early ends the wait at once instead of after the full 10 s. The loop can
    // thus end without a listener, which is why the port is asked once more below.
    while (!platform::IsTcpPortListening(port_) && Running() &&
           NowNs() - startNs_ < kListenTimeoutNs) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!platform::IsTcpPortListening(port_)) {
        std::fprintf(stderr, "the server is not listening on port %u\n", port_);
        return false;
    }
    return true;
}

bool ServerProcess::Running() {
    int exitCode = 0;
    // A wait of 0 ms only polls.
    return child_.Pid() > 0 && !child_.WaitForExit(0, exitCode);
}

long ServerProcess::Stop(uint32_t timeoutMs) {
    if (!Running()) {
        // A server that had already ended gives 0 as well, so 0 does not prove that it obeyed the
        // console.
        return 0;
    }
    const int64_t begin = NowNs();
    // When nobody reads the console any more, the wait below decides.
    child_.WriteInput("0\n");
    int exitCode = 0;
    if (child_.WaitForExit(timeoutMs, exitCode)) {
        return static_cast<long>((NowNs() - begin) / 1000000);
    }
    child_.Kill();
    child_.WaitForExit(5000, exitCode);
    return -1;
}

}  // namespace load
