#pragma once

// The yardstick of the client's frame benchmarks: copying the 640 x 480
// bytes of a screen once. A frame benchmark registers BM_CopyScreenBytes in
// its own file ahead of its frames (registration order is run order) and
// reports a frame as a multiple of ScreenCopyNanoseconds.

#include <benchmark/benchmark.h>

namespace bench {

void BM_CopyScreenBytes(benchmark::State& state);

// Nanoseconds of one copy as BM_CopyScreenBytes measured it in this run; 0
// until it has run.
double ScreenCopyNanoseconds();

}  // namespace bench
