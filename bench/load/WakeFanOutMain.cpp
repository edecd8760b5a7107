// Prints the cost floor of one thread per player for a crowd in one area
// (see WakeFanOut.h); bench/run-server measures it in the same run as the
// server's loads.
//
//   wake_fanout [--players N] [--seconds S] [--server-cpus 0,1] [--tick-ms N]

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/load/CommandLine.h"
#include "bench/load/Cpus.h"
#include "bench/load/WakeFanOut.h"

namespace {

// Ends the program with status 2, so the callers below need no return after it.
[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: wake_fanout [--players N] [--seconds S] [--server-cpus 0,1] "
                 "[--tick-ms N]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kProgram[] = "wake_fanout";
    // These defaults hold for each option that is not given.
    int players = 150;
    int seconds = 20;
    std::vector<int> serverCpus{0, 1};
    int tickMs = 0;
    // The last column is the code getopt_long returns. The short option string is empty, so the
    // letters work only as codes here and not as options.
    const option table[] = {{"players", required_argument, nullptr, 'p'},
                            {"seconds", required_argument, nullptr, 's'},
                            {"server-cpus", required_argument, nullptr, 'c'},
                            {"tick-ms", required_argument, nullptr, 't'},
                            {nullptr, 0, nullptr, 0}};
    for (int code; (code = getopt_long(argc, argv, "", table, nullptr)) != -1;) {
        // A branch is taken only when its value is refused; a good value is stored by the parse
        // call and falls through the whole chain. The upper limit of 60000 fits the 16-bit player
        // index on the wire, and with fewer than 2 players a step would have no neighbour to
        // reach.
        if (code == 'p' && !load::ParseNumber(optarg, 2, 60000, players)) {
            load::RefuseValue(kProgram, "players", optarg, "a whole number from 2 to 60000");
        } else if (code == 's' && !load::ParseNumber(optarg, 1, 3600, seconds)) {
            load::RefuseValue(kProgram, "seconds", optarg, "a whole number from 1 to 3600");
        } else if (code == 'c' && !load::ParseCpuList(optarg, serverCpus)) {
            load::RefuseValue(kProgram, "server-cpus", optarg, "processor numbers such as 0,1");
        } else if (code == 't' && !load::ParseNumber(optarg, 0, 1000, tickMs)) {
            // 0 is allowed and means no tick.
            load::RefuseValue(kProgram, "tick-ms", optarg, "a whole number from 0 to 1000");
        } else if (code != 'p' && code != 's' && code != 'c' && code != 't') {
            Usage();
        }
    }
    // getopt_long moves plain arguments behind the options, so whatever is left from optind on
    // belongs to no option.
    if (optind < argc) {
        std::fprintf(stderr, "%s: \"%s\" is no option\n", kProgram, argv[optind]);
        Usage();
    }
    // Blocks for the warm-up second and the measured ones, with this thread as the driver.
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
