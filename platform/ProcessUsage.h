#pragma once

#include <cstdint>

namespace platform {

// What this process uses of the machine now, as the system counts it.
struct ProcessUsage {
    int threads = 0;
    int descriptors = 0;
    uint64_t residentBytes = 0;
    // Processor time in user and system mode since the start.
    double cpuSeconds = 0;
};

// False when the system does not tell (no /proc); then the fields stay 0.
bool ReadProcessUsage(ProcessUsage& usage);

}  // namespace platform
