#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "protocol/Messages.h"

namespace net {

// How many messages of each type one connection has received and sent. Only
// the connection's own thread counts, so a count is a plain load and store
// on memory no other thread writes; any thread may read them meanwhile.
class TrafficCounts {
  public:
    static constexpr int kTypeCount = protocol::kLastMessageType - protocol::kFirstMessageType + 1;

    void CountReceived(uint8_t type) { Bump(received_, type); }
    void CountSent(uint8_t type) { Bump(sent_, type); }
    uint64_t Received(uint8_t type) const { return Read(received_, type); }
    uint64_t Sent(uint8_t type) const { return Read(sent_, type); }

  private:
    using Row = std::array<std::atomic<uint64_t>, kTypeCount>;

    static void Bump(Row& row, uint8_t type) {
        if (protocol::IsMessageType(type)) {
            std::atomic<uint64_t>& count = row[type - protocol::kFirstMessageType];
            count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    }
    static uint64_t Read(const Row& row, uint8_t type) {
        return protocol::IsMessageType(type)
                   ? row[type - protocol::kFirstMessageType].load(std::memory_order_relaxed)
                   : 0;
    }

    Row received_{};
    Row sent_{};
};

}  // namespace net
