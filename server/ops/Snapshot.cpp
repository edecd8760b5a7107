/*
 * Sums message counters by type, for one connection's traffic and for the grand total.
 */
#include "server/ops/Snapshot.h"

#include "protocol/Messages.h"

namespace ops {

uint64_t Counts::ReceivedInAll() const {
    uint64_t all = 0;
    for (const uint64_t count : received) {
        all += count;
    }
    return all;
}

void Counts::AddTraffic(const net::TrafficCounts& traffic) {
    for (int i = 0; i < net::TrafficCounts::kTypeCount; ++i) {
        const auto type = static_cast<uint8_t>(protocol::kFirstMessageType + i);
        // Adds rather than sets, so passing the same connection's totals twice would count them
        // twice.
        received[i] += traffic.Received(type);
        sent[i] += traffic.Sent(type);
    }
}

}  // namespace ops
