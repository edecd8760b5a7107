/*
 * Reads what a process has used so far and turns two such readings into rates over the time
 * between them.
 */
#include "bench/load/ProcessStats.h"

#include <chrono>

#include "platform/ProcessUsage.h"

namespace load {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SampleProcess(int pid, ProcessSample& out) {
    platform::ProcessUsage usage;
    // When the second read fails, `out` may already be partly written, so its contents count only
    // if this returns true.
    if (!platform::ReadProcessUsage(pid, usage) ||
        !platform::ReadContextSwitches(pid, out.contextSwitches)) {
        return false;
    }
    out.cpuSeconds = usage.cpuSeconds;
    out.rssKb = static_cast<long>(usage.residentBytes / 1024);
    out.wallNs = NowNs();
    return true;
}

WindowUsage UsageBetween(const ProcessSample& first, const ProcessSample& second) {
    WindowUsage usage;
    const double seconds = static_cast<double>(second.wallNs - first.wallNs) / 1e9;
    // Two samples without time between them leave the rates at 0 instead of dividing by zero.
    if (seconds > 0) {
        // 3 s of processor time within 20 s give 15; a server busy on several cores can go above
        // 100.
        usage.cpuPercent = 100.0 * (second.cpuSeconds - first.cpuSeconds) / seconds;
        usage.wakeupsPerSecond =
            static_cast<double>(second.contextSwitches - first.contextSwitches) / seconds;
    }
    usage.rssKb = second.rssKb;
    return usage;
}

int ThreadCount(int pid) {
    platform::ProcessUsage usage;
    // The count comes with the same reading that SampleProcess uses.
    return platform::ReadProcessUsage(pid, usage) ? usage.threads : -1;
}

}  // namespace load
