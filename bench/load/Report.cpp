/*
 * Prints the results on standard output, as a table with fixed column widths and as single lines
 * for the goals. A Row carries its figures along with flags for what was measured, and PrintTable
 * shows a dash for the rest.
 */
#include "bench/load/Report.h"

#include <cstdio>

namespace load {

void Row::SetLatency(const Histogram& histogram) {
    // An empty histogram leaves the row without latencies, whatever the percentiles below come to.
    hasLatency = histogram.Count() > 0;
    p50Ms = histogram.PercentileMs(0.50);
    p99Ms = histogram.PercentileMs(0.99);
    maxMs = histogram.MaxMs();
}

void PrintTable(const std::vector<Row>& rows, double floorP99Ms) {
    // The widths have to match those of the rows' format below. A load's name over 46 characters
    // is not cut and pushes its line to the right.
    std::printf("%-46s %7s %8s %10s %8s %8s %8s %7s %7s  %s\n", "load", "players", "cpu %",
                "wakeups/s", "p50 ms", "p99 ms", "max ms", "x floor", "RSS MB", "notes");
    for (const Row& row : rows) {
        char players[16] = "-";
        char cpu[16] = "-";
        char wakeups[16] = "-";
        char rss[16] = "-";
        char p50[16] = "-";
        char p99[16] = "-";
        char max[16] = "-";
        char times[16] = "-";
        if (row.players >= 0) {
            std::snprintf(players, sizeof players, "%d", row.players);
        }
        if (row.hasUsage) {
            std::snprintf(cpu, sizeof cpu, "%.1f", row.usage.cpuPercent);
            std::snprintf(wakeups, sizeof wakeups, "%.0f", row.usage.wakeupsPerSecond);
            // 0 means not measured, as in the wake_fanout rows, which set only CPU and wake-ups.
            if (row.usage.rssKb > 0) {
                std::snprintf(rss, sizeof rss, "%.1f", static_cast<double>(row.usage.rssKb) / 1024);
            }
        }
        if (row.hasLatency) {
            std::snprintf(p50, sizeof p50, "%.3f", row.p50Ms);
            std::snprintf(p99, sizeof p99, "%.3f", row.p99Ms);
            std::snprintf(max, sizeof max, "%.3f", row.maxMs);
            // A p99 of 3 ms over a floor of 1.5 ms shows 2.0; a floor of 0 cannot be divided by.
            if (floorP99Ms > 0 && row.againstFloor) {
                std::snprintf(times, sizeof times, "%.1f", row.p99Ms / floorP99Ms);
            }
        }
        std::printf("%-46s %7s %8s %10s %8s %8s %8s %7s %7s  %s\n", row.load.c_str(), players, cpu,
                    wakeups, p50, p99, max, times, rss, row.note.c_str());
    }
}

void PrintGoal(const std::string& what, double figure, const char* unit, double goal) {
    // A figure equal to the goal is ok. A negative one is missed, such as the -1 that RunLoginWave
    // gives as the slowest time when a player got no record.
    std::printf("  %-58s %10.2f %-4s (goal <= %.2f)  %s\n", what.c_str(), figure, unit, goal,
                figure >= 0 && figure <= goal ? "ok" : "MISSED");
}

void PrintSkipped(const std::string& what, const std::string& why) {
    std::printf("  %-58s skipped (%s)\n", what.c_str(), why.c_str());
}

}  // namespace load
