#pragma once

#include <cstdint>

namespace net {

// How many more times something may happen now: at most `capacity`, one
// less each time it happens, refilled at `perSecond` (a token bucket). A
// steady pace below perSecond never runs it out, and a burst of up to
// `capacity` (what a stall of the network bunches together) passes at once.
// Times are NowMs values; differences wrap as they do.
class Allowance {
  public:
    Allowance(uint32_t capacity, uint32_t perSecond, uint32_t nowMs);

    // Takes one if one is left at nowMs; false, and nothing taken, if not.
    bool Take(uint32_t nowMs);
    // Milliseconds from nowMs until one is left (0 when one is left now).
    uint32_t WaitMs(uint32_t nowMs);

  private:
    void Refill(uint32_t nowMs);

    uint32_t capacity_;
    uint32_t perSecond_;
    uint32_t left_;
    uint32_t refilledAt_;
    // Thousandths of one earned since the last whole one, so that a pace
    // finer than one a millisecond loses nothing to rounding.
    uint64_t credit_ = 0;
};

}  // namespace net
