#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Tcp.h"

namespace platform {

// A signal one thread raises to wake another that waits on it, possibly
// together with a socket. Raising it several times before the waiter wakes
// counts once. Safe to raise from any thread.
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // False when the system gave no descriptor for it (out of descriptors):
    // such a signal wakes nobody.
    bool IsValid() const { return descriptor_ >= 0; }

    void Raise();
    // Lowers the signal; gives whether it was raised.
    bool Clear();

    int Descriptor() const { return descriptor_; }

  private:
    int descriptor_;
    std::atomic<bool> raised_{false};
};

// What ended a wait.
struct WaitResult {
    bool socketReadable = false;  // bytes, an end of stream or an error are waiting
    bool signalled = false;       // the signal was raised (it is cleared again)
};

// Waits until the socket is readable, the signal is raised, or timeoutMs
// passed (kWaitForever: no limit). An invalid socket waits on the signal only.
inline constexpr uint32_t kWaitForever = 0xffffffffu;
WaitResult WaitForSocketOrSignal(const TcpSocket& socket, WakeSignal& signal, uint32_t timeoutMs);

}  // namespace platform
