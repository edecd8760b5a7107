#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since the system started, unsigned 32-bit and wrapping. Every
// time stamp of the game uses this clock, so that tests can drive it (below).
// Waits for the system (socket and process time-outs, HTTP deadlines, the
// bots' patience) take std::chrono::steady_clock instead: a driven clock
// would hold them for ever. The bench measures in nanoseconds (load::NowNs). It deliberately does
// not start at 0 with the process: a time of 0 means "never" in several places (a seen time of 0
// means never looked at, a last hit at 0 lets the first hit land at once).
uint32_t NowMs();

// Seconds since 1970-01-01 00:00:00 UTC by the system's calendar clock, for
// what must hold across restarts (the expiry of a ban). Never for intervals:
// the calendar clock may be set back.
int64_t WallSeconds();

// While an object of this class exists, NowMs returns the value it is driven
// to instead of the system's, so tests check timing rules exactly without
// sleeping. Only one may exist at a time.
class DrivenClock {
  public:
    explicit DrivenClock(uint32_t startMs);
    ~DrivenClock();
    DrivenClock(const DrivenClock&) = delete;
    DrivenClock& operator=(const DrivenClock&) = delete;

    void Set(uint32_t ms);
    void Advance(uint32_t ms);
    uint32_t Now() const;
};

}  // namespace platform
