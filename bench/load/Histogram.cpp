/*
 * Counts durations in buckets that widen with the value, so memory stays fixed however many are
 * added. BucketOf and MiddleOf must mirror each other: Add files a value through one, and
 * PercentileMs turns the bucket back into a time through the other.
 */
#include "bench/load/Histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace load {

namespace {

// Values up to 2^40 ns (about 18 minutes) have a bucket; longer ones share
// the last.
constexpr int kTopExponent = 40;

}  // namespace

Histogram::Histogram() : counts_(kSub + (kTopExponent - kSubBits + 1) * kSub, 0) {}

int Histogram::BucketOf(uint64_t value) {
    // Small values have a bucket each and are kept exactly.
    if (value < static_cast<uint64_t>(kSub)) {
        return static_cast<int>(value);
    }
    const int exponent = std::min(static_cast<int>(std::bit_width(value)) - 1, kTopExponent);
    const int shift = exponent - kSubBits;
    // Beyond the top exponent the shifted value outgrows its group; the clamp puts it in the last
    // bucket instead of past the end of counts_.
    const uint64_t sub = std::min<uint64_t>((value >> shift) - kSub, kSub - 1);
    return kSub + shift * kSub + static_cast<int>(sub);
}

double Histogram::MiddleOf(int bucket) {
    if (bucket < kSub) {
        return bucket;
    }
    const int shift = (bucket - kSub) / kSub;
    const int sub = (bucket - kSub) % kSub;
    const double width = static_cast<double>(uint64_t{1} << shift);
    return (kSub + sub) * width + width / 2;
}

void Histogram::Add(int64_t nanoseconds) {
    const uint64_t value = nanoseconds < 0 ? 0 : static_cast<uint64_t>(nanoseconds);
    ++counts_[BucketOf(value)];
    ++count_;
    max_ = std::max(max_, static_cast<int64_t>(value));
}

void Histogram::Merge(const Histogram& other) {
    for (size_t i = 0; i < counts_.size(); ++i) {
        counts_[i] += other.counts_[i];
    }
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

double Histogram::PercentileMs(double fraction) const {
    if (count_ == 0) {
        return 0;
    }
    const auto wanted = static_cast<uint64_t>(std::llround(fraction * static_cast<double>(count_)));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
        seen += counts_[i];
        // With 100 values and fraction 0.99, this stops at the bucket holding the 99th. The
        // minimum of 1 keeps fraction 0 from stopping at an empty first bucket.
        if (seen >= std::max<uint64_t>(wanted, 1)) {
            // A bucket's middle can lie above the largest value added, so max_ caps it.
            return std::min(MiddleOf(static_cast<int>(i)), static_cast<double>(max_)) / 1e6;
        }
    }
    return MaxMs();
}

}  // namespace load
