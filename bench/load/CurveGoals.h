#pragma once

#include <vector>

#include "bench/load/ScaleLoads.h"

namespace load {

// The goals of the cost curve: for the sizes the run measured, the server
// with its tick `tickMs` (and, where a goal compares, with no tick) against
// the limits a crowd of that size must keep.
void PrintCurveGoals(const std::vector<CurvePoint>& curve, int tickMs);

}  // namespace load
