/*
 * Gives milliseconds from the monotonic clock, or from a value that tests set. The flag and the
 * value are process-wide atomics, so a DrivenClock holds no state itself and steers NowMs in every
 * thread. Calendar time ignores the flag.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cassert>
#include <ctime>

namespace platform {
namespace {

std::atomic<bool> clockDriven{false};
std::atomic<uint32_t> drivenMs{0};

uint32_t SystemMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967296 ms, about 49.7 days, reads as 0 again.
    return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t NowMs() {
    if (clockDriven.load(std::memory_order_acquire)) {
        return drivenMs.load(std::memory_order_acquire);
    }
    return SystemMs();
}

int64_t WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

DrivenClock::DrivenClock(uint32_t startMs) {
    assert(!clockDriven.load());
    // Stored before the flag, so a thread that sees the flag set never reads an older value.
    drivenMs.store(startMs, std::memory_order_release);
    clockDriven.store(true, std::memory_order_release);
}

DrivenClock::~DrivenClock() {
    clockDriven.store(false, std::memory_order_release);
}

void DrivenClock::Set(uint32_t ms) {
    drivenMs.store(ms, std::memory_order_release);
}

void DrivenClock::Advance(uint32_t ms) {
    drivenMs.fetch_add(ms, std::memory_order_acq_rel);
}

uint32_t DrivenClock::Now() const {
    return drivenMs.load(std::memory_order_acquire);
}

}  // namespace platform
