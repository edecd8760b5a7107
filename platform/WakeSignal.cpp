#include "platform/WakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

WakeSignal::WakeSignal() : descriptor_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

void WakeSignal::Raise() {
    // Raised already and not cleared since: the waiter has a wake-up coming
    // (or is awake and clearing), so the system call is saved. A crowd
    // raises a player's signal many times between two of its wake-ups.
    if (raised_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    const uint64_t one = 1;
    // A full counter (never in practice) is raised already, so the result
    // needs no handling.
    [[maybe_unused]] const ssize_t written = write(descriptor_, &one, sizeof one);
}

bool WakeSignal::Clear() {
    // Drained first, then lowered: a Raise in between finds the flag still
    // up and writes nothing, which is right, as the waiter is awake and looks
    // for news after this returns. The other order could lose a wake-up.
    uint64_t count = 0;
    const bool drained = read(descriptor_, &count, sizeof count) == sizeof count && count > 0;
    const bool wasRaised = raised_.exchange(false, std::memory_order_acq_rel);
    return drained || wasRaised;
}

WaitResult WaitForSocketOrSignal(const TcpSocket& socket, WakeSignal& signal, uint32_t timeoutMs) {
    pollfd entries[2] = {{signal.Descriptor(), POLLIN, 0}, {socket.Descriptor(), POLLIN, 0}};
    const nfds_t count = socket.IsValid() ? 2 : 1;
    const int timeout = timeoutMs == kWaitForever ? -1 : static_cast<int>(timeoutMs);
    int ready;
    do {
        ready = poll(entries, count, timeout);
    } while (ready < 0 && errno == EINTR);
    WaitResult result;
    if (ready <= 0) {
        return result;
    }
    if (entries[0].revents & POLLIN) {
        result.signalled = signal.Clear();
    }
    if (count == 2 && (entries[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) {
        result.socketReadable = true;
    }
    return result;
}

}  // namespace platform
