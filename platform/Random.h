#pragma once

#include <cstdint>

namespace platform {

// The pseudo-random generator of the game: never seeded, so every run draws
// the same sequence. Each owner keeps its own generator object.
// Rule: state starts at 1; a draw sets state = state * 214013 + 2531011
// (mod 2^32) and yields bits 16..30 of the new state (0..32767).
class Random {
  public:
    static constexpr int kMax = 32767;

    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }

  private:
    uint32_t state_ = 1;
};

}  // namespace platform
