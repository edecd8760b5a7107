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

// The signal and the notes it stands for are two locations, written by the
// raiser in the order note, signal and read by the waiter in the order
// signal, note. A raiser that only reads the flag could read it raised while
// the waiter's lowering is already on its way and the waiter reads the note
// from before the raiser's write: both sides then miss each other. So every
// access of the flag here is sequentially consistent, as are the notes'
// (SyncCharaList::MarkNews and its look): in the one order of all of them,
// either the raiser's read comes after the lowering and sees it (and
// raises), or the note comes before the waiter's read of it. On x86 this
// costs nothing over acquire and release: the reads stay plain loads and
// the writes were locked instructions already.
void WakeSignal::Raise() {
    if ((state_.load(std::memory_order_seq_cst) & kRaised) != 0) {
        return;
    }
    const uint32_t before = state_.fetch_or(kRaised, std::memory_order_seq_cst);
    // Raised already and not lowered since: the waiter has a wake-up coming
    // (or is awake and lowering it), so nothing more is needed. Not asleep:
    // its next wait finds the flag and does not sleep. A crowd raises a
    // player's signal many times between two of its waits.
    if ((before & kRaised) != 0 || (before & kAsleep) == 0) {
        return;
    }
    const uint64_t one = 1;
    // A full counter (never in practice) is raised already, so the result
    // needs no handling.
    [[maybe_unused]] const ssize_t written = write(descriptor_, &one, sizeof one);
}

bool WakeSignal::Clear() {
    // Lowered first, then drained: a write still on its way after the read
    // only makes one wait return early, and no raise is lost.
    const bool wasRaised = (state_.fetch_and(~kRaised, std::memory_order_seq_cst) & kRaised) != 0;
    uint64_t count = 0;
    const bool drained = read(descriptor_, &count, sizeof count) == sizeof count && count > 0;
    return wasRaised || drained;
}

void WakeSignal::Lower() {
    state_.fetch_and(~kRaised, std::memory_order_seq_cst);
}

bool WakeSignal::IsRaised() const {
    return (state_.load(std::memory_order_seq_cst) & kRaised) != 0;
}

bool WakeSignal::BeginSleep() {
    // Announced before the flag is checked, in one step: a raise either
    // comes before it (and is found here) or sees the waiter asleep (and
    // writes, which ends the wait).
    const uint32_t before = state_.fetch_or(kAsleep, std::memory_order_seq_cst);
    if ((before & kRaised) == 0) {
        return true;
    }
    // An exchange, not a store: a raise that came meanwhile is read, so
    // what its raiser did before it is seen by the pass that follows.
    state_.exchange(0, std::memory_order_seq_cst);
    return false;
}

bool WakeSignal::EndSleep(bool descriptorReadable) {
    const bool wasRaised = (state_.exchange(0, std::memory_order_seq_cst) & kRaised) != 0;
    // Only a raise that saw the waiter asleep wrote; its count is read so
    // that the next wait does not end at once.
    if (descriptorReadable || wasRaised) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = read(descriptor_, &count, sizeof count);
    }
    return wasRaised;
}

WaitResult WaitForSocketOrSignal(const TcpSocket& socket, WakeSignal& signal, uint32_t timeoutMs) {
    WaitResult result;
    if (!signal.BeginSleep()) {
        result.signalled = true;
        result.socketReadable = socket.IsValid();
        return result;
    }
    pollfd entries[2] = {{signal.Descriptor(), POLLIN, 0}, {socket.Descriptor(), POLLIN, 0}};
    const nfds_t count = socket.IsValid() ? 2 : 1;
    const int timeout = timeoutMs == kWaitForever ? -1 : static_cast<int>(timeoutMs);
    int ready;
    do {
        ready = poll(entries, count, timeout);
    } while (ready < 0 && errno == EINTR);
    const bool descriptorReadable = ready > 0 && (entries[0].revents & POLLIN) != 0;
    result.signalled = signal.EndSleep(descriptorReadable);
    if (ready > 0 && count == 2 && (entries[1].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) {
        result.socketReadable = true;
    }
    return result;
}

}  // namespace platform
