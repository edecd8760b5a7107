#pragma once

#include <cstdint>
#include <string>

#include "bench/load/LoadGenerator.h"
#include "bench/load/ProcessStats.h"

namespace load {

// A window of load: the server's use over it, and the latencies of the steps
// sent in it (with a short grace for their deliveries) in the generator.
WindowUsage Measure(LoadGenerator& generator, int pid, int seconds);

// "N steps, N chats; N of N deliveries missing".
std::string DeliveryNote(const Counters& count);

// A line on standard error saying which load runs now.
void Progress(const char* text);

}  // namespace load
