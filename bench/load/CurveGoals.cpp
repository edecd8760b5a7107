/*
 * Picks the measured points for certain crowd sizes out of the cost curve and prints each figure
 * beside its limit. Find looks a point up by player count and tick; a size the run did not measure
 * prints nothing. The 50-player goal is the one that needs two points.
 */
#include "bench/load/CurveGoals.h"

#include <string>

namespace load {
namespace {

// The first match wins. The pointer leads into the caller's vector, so it holds only while that
// vector is unchanged.
const CurvePoint* Find(const std::vector<CurvePoint>& curve, int players, int tickMs) {
    for (const CurvePoint& point : curve) {
        if (point.players == players && point.tickMs == tickMs) {
            return &point;
        }
    }
    return nullptr;
}

void PrintLastPositions(const std::string& size, const CurvePoint& point) {
    PrintGoal(size + ": players last told a wrong cell", static_cast<double>(point.lastWrong), "",
              0);
}

}  // namespace

void PrintCurveGoals(const std::vector<CurvePoint>& curve, int tickMs) {
    if (const CurvePoint* p = Find(curve, 500, tickMs)) {
        PrintGoal("500 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", 50);
        PrintGoal("500 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%",
                  100);
        PrintGoal("500 in one area: deliveries missing (folded apart)",
                  static_cast<double>(p->missing), "", 0);
        PrintLastPositions("500 in one area", *p);
    }
    if (const CurvePoint* p = Find(curve, 1000, tickMs)) {
        PrintGoal("1000 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", 100);
        // The percentage is of one core, so 150 allows one and a half cores.
        PrintGoal("1000 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%",
                  150);
        PrintLastPositions("1000 in one area", *p);
    }
    if (const CurvePoint* p = Find(curve, 150, tickMs)) {
        PrintGoal("150 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%",
                  50);
        // The limit grows with the tick: a 20 ms tick allows 30 ms.
        PrintGoal("150 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", tickMs + 10);
    }
    const CurvePoint* ticked = Find(curve, 50, tickMs);
    const CurvePoint* unticked = Find(curve, 50, 0);
    // With tickMs 0 both lookups find the same point and the difference would mean nothing. With a
    // tick of 20, p99 values of 23 and 2 ms give 21 against a limit of 20.
    if (ticked && unticked && tickMs != 0) {
        PrintGoal("50 in one area: p99 beyond the one with no tick",
                  ticked->serverRow.p99Ms - unticked->serverRow.p99Ms, "ms", tickMs);
    }
}

}  // namespace load
