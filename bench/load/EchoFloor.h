#pragma once

#include <vector>

#include "bench/load/Histogram.h"

namespace load {

// The floor every server figure is set against: round trips of a 7-byte
// message (the size of a position message) over loopback to a bare echo
// process that blocks in recv, pinned to the server's cores. Pings are spaced
// so that the echo process sleeps between them, as the server's threads do.
bool MeasureEchoFloor(const std::vector<int>& cpus, int pings, Histogram& out);

}  // namespace load
