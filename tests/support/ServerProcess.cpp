#include "tests/support/ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/Tcp.h"

namespace e2e {
namespace {

constexpr char kListening[] = "server: listening on TCP port";
constexpr int kPortAttempts = 5;

std::string BinFolder() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return folder ? folder : ".";
}

std::string ServerPath() {
    return BinFolder() + "/server";
}

// Listening on port 0 lets the system choose. The port is not reserved for the server, so another
// process may take it first, which is why Start makes several attempts. A result of 0 means none
// was found and uses up an attempt.
uint16_t FreePort() {
    platform::TcpListener probe;
    return probe.Listen(0, 1) ? probe.Port() : 0;
}

}  // namespace

ServerProcess::~ServerProcess() {
    if (process_) {
        process_->Kill();
        int ignored = 0;
        process_->WaitForExit(kTimeoutMs, ignored);
    }
    StopPump();
}

bool ServerProcess::Start(const Launch& launch) {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const uint16_t port = FreePort();
        if (port != 0 && StartOn(port, launch)) {
            return true;
        }
    }
    return false;
}

bool ServerProcess::StartOn(uint16_t port, const Launch& launch) {
    if (process_) {
        process_->Kill();
        int ignored = 0;
        process_->WaitForExit(kTimeoutMs, ignored);
    }
    StopPump();
    process_ = std::make_unique<platform::ChildProcess>();
    {
        std::lock_guard lock(mutex_);
        output_.clear();
        errors_.clear();
        ended_ = false;
    }
    std::vector<std::string> arguments = {"--port", std::to_string(port)};
    arguments.insert(arguments.end(), launch.options.begin(), launch.options.end());
    // The tests run in the bin folder, beside the generated map. Most are
    // about other things and walk anywhere, so the server runs as without a
    // map unless the test names its folder.
    if (std::find(launch.options.begin(), launch.options.end(), "--data") == launch.options.end()) {
        arguments.insert(arguments.end(), {"--data", BinFolder() + "/no-world-map"});
    }
    // No test keeps characters in the user's state folder: a test that
    // keeps them names its own store.
    if (std::find(launch.options.begin(), launch.options.end(), "--db") == launch.options.end()) {
        arguments.insert(arguments.end(), {"--db", "none"});
    }
    // The tests connect all their players from this one host: no limit per
    // address, unless the test is about it.
    if (std::find(launch.options.begin(), launch.options.end(), "--max-per-address") ==
        launch.options.end()) {
        arguments.insert(arguments.end(), {"--max-per-address", "0"});
    }
    std::string path = ServerPath();
    if (launch.descriptorLimit != 0 || !launch.cpus.empty()) {
        // A shell sets the limit and execs the server (through taskset), so
        // the child's process is the server's.
        std::string script;
        if (launch.descriptorLimit != 0) {
            script += "ulimit -n " + std::to_string(launch.descriptorLimit) + " && ";
        }
        script += "exec ";
        if (!launch.cpus.empty()) {
            script += "taskset -c " + launch.cpus + " ";
        }
        script += "\"$0\" \"$@\"";
        arguments.insert(arguments.begin(), {"-c", script, path});
        path = "/bin/sh";
    }
    if (!launch.host.empty()) {
        arguments.insert(arguments.begin(), path);
        arguments.insert(arguments.begin(), launch.host.begin() + 1, launch.host.end());
        path = launch.host.front();
    }
    if (!process_->Start(path, arguments)) {
        return false;
    }
    port_ = port;
    pump_ = std::thread([this] { Pump(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kTimeoutMs),
                      [this] { return ended_ || errors_.find(kListening) != std::string::npos; });
    return errors_.find(kListening) != std::string::npos;
}

void ServerProcess::Pump() {
    for (;;) {
        std::string output, errors;
        const bool open = process_->ReadOutput(output, errors, 100);
        // Locked only after the read, so callers can fetch the text while the pump waits for more.
        // The last text and the ended flag change under one lock, so a woken waiter sees both.
        std::lock_guard lock(mutex_);
        output_ += output;
        errors_ += errors;
        ended_ = !open;
        changed_.notify_all();
        if (!open) {
            return;
        }
    }
}

void ServerProcess::StopPump() {
    // The pump ends with the server's output, which the server's end closes.
    if (pump_.joinable()) {
        pump_.join();
    }
}

bool ServerProcess::WaitForOutput(const std::string& text, int count, uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Counts from the server's start, not from the last call: waiting for a second appearance
        // takes a count of 2. The end of output also stops the wait, so the count is checked again
        // afterwards.
        return CountOf(output_, text) >= count || ended_;
    }) && CountOf(output_, text) >= count;
}

std::string ServerProcess::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string ServerProcess::Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}

bool ServerProcess::WaitForExit(int& exitCode, uint32_t timeoutMs) {
    if (!process_ || !process_->WaitForExit(timeoutMs, exitCode)) {
        return false;
    }
    // Joining the pump here means Output and Errors hold everything the server printed once this
    // returns true.
    StopPump();
    return true;
}

int CountOf(const std::string& in, const std::string& text) {
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace e2e
