#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Tcp.h"

namespace platform {

class WakeSignal;

// What ended a wait.
struct WaitResult {
    bool socketReadable = false;  // bytes, an end of stream or an error are waiting
    bool signalled = false;       // the signal was raised (it is cleared again)
};

// Waits until the socket is readable, the signal is raised, or timeoutMs
// passed (kWaitForever: no limit). An invalid socket waits on the signal only.
// A wait that finds the signal raised already returns at once and gives a
// valid socket as readable without looking at it: the caller's receive polls.
inline constexpr uint32_t kWaitForever = 0xffffffffu;
WaitResult WaitForSocketOrSignal(const TcpSocket& socket, WakeSignal& signal, uint32_t timeoutMs);

// A signal one thread raises to wake another that waits on it, possibly
// together with a socket. Raising it several times before the waiter wakes
// counts once. Safe to raise from any thread. Only a raise that finds the
// waiter asleep costs a system call: one that comes while the waiter is busy
// is found by its next wait, which then does not sleep.
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // False when the system gave no descriptor for it (out of descriptors):
    // such a signal wakes nobody.
    bool IsValid() const { return descriptor_ >= 0; }

    // A raise that finds the signal raised already reads it and writes
    // nothing: a crowd raises a player's signal many times between two of
    // its looks, and all of them but the first leave its cache line shared.
    void Raise();
    // Lowers the signal; gives whether it was raised.
    bool Clear();
    // Lowers the signal without a system call, for the waiter itself while
    // it is awake, just before it looks at what the signal stands for: what
    // was raised before this is covered by that look. A descriptor write
    // still on its way only ends a later wait early.
    void Lower();
    // Whether it is raised, without lowering it: for the waiter that would
    // wait only to find it so, and lowers it in its next pass.
    bool IsRaised() const;

    int Descriptor() const { return descriptor_; }

  private:
    friend WaitResult WaitForSocketOrSignal(const TcpSocket& socket, WakeSignal& signal,
                                            uint32_t timeoutMs);
    static constexpr uint32_t kRaised = 1;
    // The waiter is in its wait, or about to enter it: a raise must write.
    static constexpr uint32_t kAsleep = 2;

    // The waiter's side of a wait. BeginSleep: false, with the signal
    // lowered, when it is raised already and the waiter need not sleep.
    // EndSleep: lowers it after the wait; gives whether it was raised.
    bool BeginSleep();
    bool EndSleep(bool descriptorReadable);

    int descriptor_;
    std::atomic<uint32_t> state_{0};
};

}  // namespace platform
