/*
 * Takes a fresh usage reading per call for each count, and reads the steady clock as fractional
 * milliseconds.
 */
#include "tests/server/reliability/ProcessCounts.h"

#include "platform/ProcessUsage.h"

namespace reliability {

int ThreadCount(int pid) {
    platform::ProcessUsage usage;
    return platform::ReadProcessUsage(pid, usage) ? usage.threads : -1;
}

int OpenDescriptorCount(int pid) {
    platform::ProcessUsage usage;
    return platform::ReadProcessUsage(pid, usage) ? usage.descriptors : -1;
}

double NowMs() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only differences between calls mean anything.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace reliability
