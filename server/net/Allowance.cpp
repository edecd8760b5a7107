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

void Allowance::Refill(uint32_t nowMs) {
    const uint32_t elapsedMs = nowMs - refilledAt_;
    refilledAt_ = nowMs;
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
