#pragma once

#include <cstdint>
#include <vector>

namespace load {

// Latencies in nanoseconds, counted in buckets that are exact below 64 ns and
// 1/64 of a power of two wide above, so percentiles are within about 1.6 %.
// The maximum is kept exactly.
class Histogram {
  public:
    Histogram();

    void Add(int64_t nanoseconds);
    void Merge(const Histogram& other);

    uint64_t Count() const { return count_; }
    // The value that the given fraction (0..1) of the samples do not exceed,
    // in milliseconds; 0 without samples.
    double PercentileMs(double fraction) const;
    double MaxMs() const { return static_cast<double>(max_) / 1e6; }

  private:
    static constexpr int kSubBits = 6;
    static constexpr int kSub = 1 << kSubBits;

    static int BucketOf(uint64_t value);
    // The middle of a bucket, in nanoseconds.
    static double MiddleOf(int bucket);

    std::vector<uint64_t> counts_;
    uint64_t count_ = 0;
    int64_t max_ = 0;
};

}  // namespace load
