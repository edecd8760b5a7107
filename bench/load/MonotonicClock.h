#pragma once

#include <chrono>
#include <cstdint>

namespace load {

// The bench's clock: monotonic nanoseconds, for latencies well below the
// game clock's millisecond (platform::NowMs), and never driven by a test.
inline int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace load
