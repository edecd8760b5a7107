// The framing step fed arbitrary bytes the way a receiver feeds it: appended
// in reads of varying size to a 5000-byte buffer, every complete message taken
// out after each read, an incomplete rest moved to the front. The bytes past
// the received end are poisoned, so reading a length byte that has not
// arrived is caught, not only reading outside the buffer.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzCheck.h"
#include "ReadSplits.h"
#include "protocol/Framing.h"

namespace {

constexpr uint16_t kBufferSize = 5000;

class ReceiveBuffer {
  public:
    ReceiveBuffer() : bytes_(new uint8_t[kBufferSize]) {}

    // Appends what fits of length bytes and gives the count appended.
    size_t Append(const uint8_t* bytes, size_t length) {
        const size_t count = std::min<size_t>(length, kBufferSize - end_);
        std::memcpy(bytes_.get() + end_, bytes, count);
        end_ = static_cast<uint16_t>(end_ + count);
        return count;
    }

    // One framing step with only the received bytes readable.
    protocol::Frame Take(uint8_t* out) {
        ASAN_POISON_MEMORY_REGION(bytes_.get() + end_, kBufferSize - end_);
        const protocol::Frame frame = protocol::TakeMessage(bytes_.get(), start_, end_, out);
        ASAN_UNPOISON_MEMORY_REGION(bytes_.get(), kBufferSize);
        return frame;
    }

    void TakeAll() {
        std::unique_ptr<uint8_t[]> out(new uint8_t[protocol::kMaxMessageLength]);
        for (;;) {
            const uint16_t start = start_;
            const uint16_t end = end_;
            const protocol::Frame frame = Take(out.get());
            FUZZ_CHECK(start_ <= end_ && end_ <= kBufferSize);
            switch (frame.outcome) {
                case protocol::FrameOutcome::Taken:
                    CheckTakenMessage(out.get(), frame.type, frame.length);
                    FUZZ_CHECK(start_ == start + frame.length && end_ == end);
                    continue;
                case protocol::FrameOutcome::Drained:
                case protocol::FrameOutcome::Discarded:
                    FUZZ_CHECK(start_ == 0 && end_ == 0);
                    return;
                case protocol::FrameOutcome::Refused:
                    FUZZ_CHECK(start_ == start && end_ == end && bytes_[start_] == 255);
                    return;
                case protocol::FrameOutcome::Incomplete:
                    FUZZ_CHECK(start_ == start && end_ == end);
                    FUZZ_CHECK(end_ - start_ < static_cast<int>(protocol::kMaxMessageLength));
                    protocol::MovePendingToFront(bytes_.get(), start_, end_);
                    FUZZ_CHECK(start_ == 0 && end_ == end - start);
                    return;
            }
        }
    }

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint16_t start_ = 0;
    uint16_t end_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadSplits splits(size);
    ReceiveBuffer buffer;
    size_t offset = 0;
    while (offset < size) {
        offset += buffer.Append(data + offset, std::min(splits.Next(), size - offset));
        buffer.TakeAll();
    }
    return 0;
}
