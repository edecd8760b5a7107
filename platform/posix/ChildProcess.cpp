/*
 * Runs one program as a child process, with pipes to its input and from its output and error
 * streams. Launch makes the pipes, forks and keeps the parent's ends; after that the caller
 * writes, polls for output and waits, all on the same three descriptors, where -1 means closed. A
 * started object cannot start a second program, even after the first has exited. The exit is
 * noticed only inside WaitForExit, which stores the code so that later calls return it again.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {
namespace {

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// Appends what one read gives; false at the end of the stream.
bool Drain(int& descriptor, std::string& into) {
    // One read of at most 4096 bytes per call, so a longer output needs further calls. An
    // interrupted read counts as a stream still open.
    char chunk[4096];
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (got <= 0) {
        CloseDescriptor(descriptor);
        return false;
    }
    into.append(chunk, static_cast<size_t>(got));
    return true;
}

}  // namespace

ChildProcess::~ChildProcess() {
    // A killed program stays a zombie until it is waited for, hence the wait of up to five
    // seconds.
    if (pid_ > 0 && !exited_) {
        Kill();
        int ignored = 0;
        WaitForExit(5000, ignored);
    }
    CloseDescriptor(input_);
    CloseDescriptor(output_);
    CloseDescriptor(error_);
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
    return Launch(path, arguments, std::string());
}

bool ChildProcess::StartWithOutputTo(const std::string& path,
                                     const std::vector<std::string>& arguments,
                                     const std::string& outputPath) {
    return !outputPath.empty() && Launch(path, arguments, outputPath);
}

bool ChildProcess::Launch(const std::string& path, const std::vector<std::string>& arguments,
                          const std::string& outputPath) {
    if (pid_ > 0) {
        return false;
    }
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return false;
    }
    if (!outputPath.empty()) {
        // Both ends of "output" and "error" are the file: the parent's ends
        // are closed below like pipe ends, and ReadOutput sees no stream.
        out[1] = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out[1] < 0) {
            close(in[0]), close(in[1]);
            return false;
        }
        err[1] = out[1];
        out[0] = err[0] = -1;
    } else if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return false;
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return false;
    }
    // A program that has gone away must not end the caller when it writes to
    // the program's input (pipes know no MSG_NOSIGNAL): the caller ignores
    // SIGPIPE from now on; the program gets the default back.
    signal(SIGPIPE, SIG_IGN);
    // Built before the fork, so the child allocates no memory between fork and exec. The pointers
    // borrow from path and arguments, which outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        // The copies made by dup2 lose the close-on-exec flag, while the original pipe ends close
        // at exec.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvp(path.c_str(), argv.data());
        // Launch has already succeeded in the parent by then: a program that can't be executed
        // shows up as exit code 127 from WaitForExit.
        _exit(127);
    }
    // While the parent held a write end itself, reading would never reach the end of the stream.
    close(in[0]);
    close(out[1]);
    // With an output file both are the same descriptor, which must be closed only once.
    if (err[1] != out[1]) {
        close(err[1]);
    }
    if (pid < 0) {
        close(in[1]);
        CloseDescriptor(out[0]);
        CloseDescriptor(err[0]);
        return false;
    }
    pid_ = pid;
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
    return true;
}

// Blocks while the pipe is full. For empty text the result just tells whether the input is still
// open.
bool ChildProcess::WriteInput(const std::string& text) {
    size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        const ssize_t written = write(input_, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return input_ >= 0;
}

void ChildProcess::CloseInput() {
    CloseDescriptor(input_);
}

bool ChildProcess::ReadOutput(std::string& output, std::string& error, uint32_t timeoutMs) {
    if (output_ < 0 && error_ < 0) {
        return false;
    }
    // poll skips negative descriptors, so a stream already closed reports nothing.
    pollfd entries[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    const int ready = poll(entries, 2, static_cast<int>(timeoutMs));
    if (ready > 0) {
        // Any event counts, not just POLLIN: a hang-up must lead to the read that finds the end
        // and closes the descriptor.
        if (entries[0].revents != 0) {
            Drain(output_, output);
        }
        if (entries[1].revents != 0) {
            Drain(error_, error);
        }
    }
    return output_ >= 0 || error_ >= 0;
}

void ChildProcess::Signal(int number) {
    // Once the exit is collected the system may give the number to another process, so no signal
    // is sent then.
    if (pid_ > 0 && !exited_) {
        kill(pid_, number);
    }
}

void ChildProcess::Interrupt() {
    Signal(SIGINT);
}

void ChildProcess::Terminate() {
    Signal(SIGTERM);
}

void ChildProcess::HangUp() {
    Signal(SIGHUP);
}

void ChildProcess::Kill() {
    Signal(SIGKILL);
}

bool ChildProcess::WaitForExit(uint32_t timeoutMs, int& exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0 && !exited_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            // A program ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Checked after waitpid, so a timeout of 0 still looks once. On this path exitCode is left
        // untouched.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exitCode = exitCode_;
    return exited_;
}

}  // namespace platform
