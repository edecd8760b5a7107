#pragma once

#include <vector>

#include "bench/load/Histogram.h"

namespace load {

// The cost floor of serving a crowd with one thread per player, without the
// game: the server's own waiting primitives (WakeSignal and
// WaitForSocketOrSignal) and loopback TCP, nothing else. Each of N player
// threads waits on its socket and its signal; a step that arrives on a
// player's socket stamps that player's slot and raises every other player's
// signal; a woken player sends one write with every slot that changed since
// its last pass; with a tick, a player that has sent waits for its socket
// alone until the tick has passed, as the server's players do. A driver on
// other cores steps each player every 250 ms at a
// random phase and measures, for every delivery, the time from the step's
// send to its arrival: the step-to-neighbour latency of a crowd of N in one
// area, with no world, no sight lists and no log.
struct FanOutResult {
    Histogram latency;  // every delivery after the first second
    // The player threads' own use over their life: CPU in % of one core,
    // context switches per second (as the server's wake-ups are counted).
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

// Runs N player threads on serverCpus and the driver on the other
// processors the caller may use (where there are any) for a warm-up second
// and `seconds` more; tickMs 0 sends at every wake-up.
FanOutResult MeasureWakeFanOut(int players, int seconds, const std::vector<int>& serverCpus,
                               int tickMs);

}  // namespace load
