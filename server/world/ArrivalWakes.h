#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "server/world/SyncCharaList.h"

namespace world {

// Wakes the players around newcomers for many arrivals at once. When a wave
// of players enters one area (after a restart, at an event), waking everyone
// there for each newcomer costs N x N wake-ups for N arrivals, far more than
// the server's processors keep up with; gathered over kGatherMs, each player
// there is woken once for all the arrivals of the gathering, and its pass
// tells them together.
//
// The first newcomer of a gathering waits kGatherMs, then notes every
// arrival of the gathering for the players around it and wakes each of them
// once. The others of the gathering wait until that is done, so that, as
// with Avatar::Change, every newcomer's first pass comes after the
// players around it were woken for its arrival. The gathering's lock is
// taken with no other lock held, and nothing else is taken under it.
class ArrivalWakes {
  public:
    static constexpr uint32_t kGatherMs = 5;

    // The gathering every player thread's entry goes through.
    static ArrivalWakes& World();

    // For the thread of a newcomer just put into the world; returns once
    // the players around it were woken, after at most about kGatherMs.
    void Arrived(const AvatarRef& newcomer);

  private:
    struct Gathering {
        std::vector<AvatarRef> newcomers;
        bool woken = false;
    };
    static void WakeWatchersOf(const std::vector<AvatarRef>& newcomers);

    std::mutex mutex_;
    std::condition_variable woken_;
    // The gathering newcomers join; none between two gatherings.
    std::shared_ptr<Gathering> open_;
};

}  // namespace world
