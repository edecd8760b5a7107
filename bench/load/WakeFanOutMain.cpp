// Prints the cost floor of one thread per player for a crowd in one area
// (see WakeFanOut.h); bench/run-server measures it in the same run as the
// server's loads.
//
//   wake_fanout [--players N] [--seconds S] [--server-cpus 0,1] [--tick-ms N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/load/Cpus.h"
#include "bench/load/WakeFanOut.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: wake_fanout [--players N] [--seconds S] [--server-cpus 0,1] "
                 "[--tick-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int players = 150;
    int seconds = 20;
    std::vector<int> serverCpus{0, 1};
    int tickMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--players") {
            players = std::max(2, std::atoi(argv[i + 1]));
        } else if (option == "--seconds") {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--tick-ms") {
            tickMs = std::max(0, std::atoi(argv[i + 1]));
        } else if (option == "--server-cpus") {
            if (!load::ParseCpuList(argv[i + 1], serverCpus)) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    const load::FanOutResult result = load::MeasureWakeFanOut(players, seconds, serverCpus, tickMs);
    const load::Histogram& latency = result.latency;
    std::printf(
        "%d player threads, one area, step every 250 ms, tick %d ms: %llu deliveries, step to "
        "neighbour p50 %.3f ms, p99 %.3f ms, max %.3f ms; the threads' CPU %.1f %% of a core, "
        "%.0f wake-ups/s\n",
        players, tickMs, static_cast<unsigned long long>(latency.Count()),
        latency.PercentileMs(0.5), latency.PercentileMs(0.99), latency.MaxMs(), result.cpuPercent,
        result.wakeupsPerSecond);
    return 0;
}
