#pragma once

#include <string>
#include <vector>

#include "bench/load/Histogram.h"
#include "bench/load/ProcessStats.h"

namespace load {

// One line of the result table.
struct Row {
    std::string load;
    int players = -1;  // -1: not applicable
    bool hasUsage = false;
    WindowUsage usage;
    bool hasLatency = false;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    // Whether the p99 is a step's latency, shown as a multiple of the floor's.
    bool againstFloor = true;
    std::string note;

    void SetLatency(const Histogram& histogram);
};

// The table: load, players, server CPU in % of one core, wake-ups per
// second, p50 / p99 / max in ms and p99 as a multiple of the floor's p99,
// resident memory, notes.
void PrintTable(const std::vector<Row>& rows, double floorP99Ms);

// One line per goal: the figure, the goal and whether it is met.
void PrintGoal(const std::string& what, double figure, const char* unit, double goal);
// A goal whose load did not run, and why.
void PrintSkipped(const std::string& what, const std::string& why);

}  // namespace load
