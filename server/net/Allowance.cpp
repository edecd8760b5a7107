/*
 * Both public calls first credit the time passed since the last refill, then answer from the
 * updated count.
 */
#include "server/net/Allowance.h"

namespace net {

Allowance::Allowance(uint32_t capacity, uint32_t perSecond, uint32_t nowMs)
    : capacity_(capacity), perSecond_(perSecond), left_(capacity), refilledAt_(nowMs) {}

bool Allowance::Take(uint32_t nowMs) {
    Refill(nowMs);
    if (left_ == 0) {
        return false;
    }
    --left_;
    return true;
}

uint32_t Allowance::WaitMs(uint32_t nowMs) {
    Refill(nowMs);
    // A rate of zero also gives 0, which keeps it out of the division below.
    if (left_ > 0 || perSecond_ == 0) {
        return 0;
    }
    // Rounded up, so that the wait ends with one earned.
    const uint64_t missing = 1000 - credit_;
    return static_cast<uint32_t>((missing + perSecond_ - 1) / perSecond_);
}

void Allowance::Refill(uint32_t nowMs) {
    const uint32_t elapsedMs = nowMs - refilledAt_;
    refilledAt_ = nowMs;
    // Milliseconds times rate gives thousandths: 50 ms at 30 per second adds 1500, so one is
    // earned and 500 stay as credit.
    credit_ += static_cast<uint64_t>(elapsedMs) * perSecond_;
    const uint64_t earned = credit_ / 1000;
    credit_ %= 1000;
    if (left_ + earned >= capacity_) {
        // Time spent full earns nothing for later.
        left_ = capacity_;
        credit_ = 0;
        return;
    }
    left_ += static_cast<uint32_t>(earned);
}

}  // namespace net
