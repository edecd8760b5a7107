#include "platform/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// The self-pipe: the handler writes a byte that nobody reads, so the read end
// stays readable from the first signal on.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool InstallStopSignals() {
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A hang-up (the terminal closed, or a stray kill -HUP) would otherwise
    // end the process on the spot. The log file's reopen may have taken it
    // already, and nohup ignores it: then it stays as it is.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_DFL) {
        sigaction(SIGHUP, &action, nullptr);
    }
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

void RaiseStop() {
    OnStopSignal(SIGTERM);
}

ConsoleInput WaitForConsoleInput(char* buffer, size_t capacity, size_t& count, bool watchInput) {
    count = 0;
    for (;;) {
        pollfd entries[2] = {{stopPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t watched = watchInput ? 2 : 1;
        if (poll(entries, watched, -1) < 0) {
            // Interrupted, or short of memory for a moment: try again, after
            // a pause unless merely interrupted, so a failing poll never spins.
            if (errno != EINTR) {
                poll(nullptr, 0, 100);
            }
            continue;
        }
        if (stopPipe[0] >= 0 && (entries[0].revents & POLLIN)) {
            return ConsoleInput::StopSignal;
        }
        if (watched == 2 && entries[1].revents != 0) {
            const ssize_t got = read(STDIN_FILENO, buffer, capacity);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                return ConsoleInput::EndOfInput;
            }
            count = static_cast<size_t>(got);
            return ConsoleInput::Bytes;
        }
    }
}

}  // namespace platform
