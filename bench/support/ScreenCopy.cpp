/*
 * Measures one memcpy of a whole screen twice over: in the library's timed loop for the report,
 * then in a fixed number of rounds whose average is kept in a file-wide variable for
 * ScreenCopyNanoseconds to return.
 */
#include "bench/support/ScreenCopy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/GameRules.h"

namespace {

constexpr size_t kScreenBytes = size_t{protocol::kScreenWidth} * protocol::kScreenHeight;
double copyNanoseconds = 0;

}  // namespace

void bench::BM_CopyScreenBytes(benchmark::State& state) {
    std::vector<uint8_t> from(kScreenBytes, 7);
    std::vector<uint8_t> to(kScreenBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        // Without these two calls the optimizer could drop copies whose result is never read.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Timed once more by hand, so the frame benchmarks' ratio uses this
    // run's figure.
    constexpr int kRounds = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    // The mean per copy: 40,000,000 ns over 2000 rounds gives 20,000.
    copyNanoseconds = spent.count() / kRounds;
}

double bench::ScreenCopyNanoseconds() {
    return copyNanoseconds;
}
