#pragma once

#include <cstddef>

// How a fuzz input is cut into reads. The input is the byte stream itself, so
// the seed files are plain messages; the reads follow a fixed cycle of sizes
// that lands read boundaries inside messages, before and after length bytes,
// and on whole runs of messages. Where the cycle starts depends on the
// input's size, so the fuzzer moves the boundaries by growing or shrinking it.
class ReadSplits {
  public:
    explicit ReadSplits(size_t inputSize) : next_(inputSize % kCount) {}

    size_t Next() {
        const size_t size = kSizes[next_];
        next_ = (next_ + 1) % kCount;
        return size;
    }

  private:
    static constexpr size_t kSizes[] = {1, 6, 2, 81, 1, 3, 300, 4, 65, 7, 1, 1500, 2, 260, 9};
    static constexpr size_t kCount = sizeof kSizes / sizeof kSizes[0];
    size_t next_;
};
