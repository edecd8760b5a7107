#pragma once

#include <cstdint>

namespace load {

// What the system tells about the server at one moment.
struct ProcessSample {
    int64_t wallNs = 0;            // monotonic clock when taken
    double cpuSeconds = 0;         // user + system time of all its threads, live and ended
    uint64_t contextSwitches = 0;  // voluntary + involuntary, summed over the live threads
    long rssKb = 0;
};

bool SampleProcess(int pid, ProcessSample& out);

// The server's use between two samples: CPU in % of one core, context
// switches (each one a thread going to sleep or being put aside) per second.
struct WindowUsage {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    long rssKb = 0;  // at the second sample
};
WindowUsage UsageBetween(const ProcessSample& first, const ProcessSample& second);

// The thread count of the process; -1 when it is gone.
int ThreadCount(int pid);

// Monotonic nanoseconds.
int64_t NowNs();

}  // namespace load
