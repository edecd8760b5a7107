#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A program run as a child process with pipes on its standard input, output
// and error, so that tests and tools drive a real program as a user would.
// Reading the output and the other operations may run on different threads.
class ChildProcess {
  public:
    ChildProcess() = default;
    // Kills the program if it still runs, and collects it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts path with the arguments (not counting the program's name); a
    // path without a '/' is looked up on PATH.
    bool Start(const std::string& path, const std::vector<std::string>& arguments);
    // The same with the program's output and error written to the file at
    // outputPath (made anew) instead of pipes, for a program whose output is
    // read afterwards, if at all; ReadOutput then reports the end at once.
    bool StartWithOutputTo(const std::string& path, const std::vector<std::string>& arguments,
                           const std::string& outputPath);

    bool WriteInput(const std::string& text);
    // The program sees the end of its standard input.
    void CloseInput();

    // Waits at most timeoutMs for output and appends what arrived. False
    // once both output and error have ended.
    bool ReadOutput(std::string& output, std::string& error, uint32_t timeoutMs);

    // SIGINT and SIGTERM, what Ctrl+C and a service manager send.
    void Interrupt();
    void Terminate();
    void Kill();
    // SIGHUP, what a log rotation sends to have its file opened anew.
    void HangUp();

    // Waits at most timeoutMs for the program to end. True when it has, with
    // its exit status in exitCode (128 + the signal number if a signal ended it).
    bool WaitForExit(uint32_t timeoutMs, int& exitCode);

    // The program's process identifier, -1 before Start.
    int Pid() const { return pid_; }

  private:
    // outputPath empty: output and error on pipes.
    bool Launch(const std::string& path, const std::vector<std::string>& arguments,
                const std::string& outputPath);
    void Signal(int number);

    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    bool exited_ = false;
    int exitCode_ = 0;
};

}  // namespace platform
