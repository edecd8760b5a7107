#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace testsupport {

// Polls the condition every pollMs until it holds or timeoutMs passed; gives
// its last value, so a condition that comes true at the deadline counts. A
// condition that takes its own time (one that plays frames) polls with 0.
inline bool WaitUntil(uint32_t timeoutMs, const std::function<bool()>& condition,
                      uint32_t pollMs = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        if (pollMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        }
    }
    return true;
}

}  // namespace testsupport
