#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/net/TrafficCounts.h"
#include "server/store/Keeper.h"

namespace ops {

// Why a connection was closed at once instead of getting a player.
// PerAddress: beyond --max-per-address from one address.
enum class Refusal { Full, NoThread, NoDescriptor, Flooding, Banned, PerAddress };
inline constexpr int kRefusalCount = 6;

// Why a player's connection ended.
// Kicked: by the operator. Silent: it had sent nothing since it connected,
// and gave its place in a full world to a newcomer.
enum class Closure { Orderly, Reset, Stalled, DeadPeer, Flooding, Kicked, Silent };
inline constexpr int kClosureCount = 7;

// The server's counters since it started, summed over every player who is or
// was connected.
struct Counts {
    uint64_t accepted = 0;
    std::array<uint64_t, kRefusalCount> refused{};
    std::array<uint64_t, kClosureCount> closed{};
    // By message type, from protocol::kFirstMessageType on.
    std::array<uint64_t, net::TrafficCounts::kTypeCount> received{};
    std::array<uint64_t, net::TrafficCounts::kTypeCount> sent{};
    uint64_t deaths = 0;
    uint64_t revivals = 0;
    uint64_t consoleWritten = 0;
    uint64_t consoleDropped = 0;

    uint64_t ReceivedInAll() const;
    // Adds one connection's messages.
    void AddTraffic(const net::TrafficCounts& traffic);
};

// One connected player as the operator sees it.
struct PlayerRow {
    uint16_t id = 0;
    std::string name;  // bytes as the character holds them (code page 932)
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t hp = 0;
    uint16_t str = 0;
    bool alive = true;
    bool hidden = false;
    bool attackMode = false;
    uint16_t target = 0;
    uint32_t connectedMs = 0;
};

// One point of the charts, one a second.
struct HistoryPoint {
    int players = 0;
    double requestsPerSecond = 0;
};

// Everything the operator's endpoint shows, taken at one moment. Taken by
// the accept thread at most once a second; read by the HTTP thread.
struct Snapshot {
    static constexpr size_t kHistoryLength = 600;  // ten minutes

    uint64_t sequence = 0;
    uint32_t uptimeMs = 0;
    std::vector<PlayerRow> players;
    Counts counts;
    // The saving thread's counts; none without a store (--db none).
    bool hasStore = false;
    store::KeeperCounts store;
    // Oldest first, at most kHistoryLength points.
    std::vector<HistoryPoint> history;
};

using SnapshotRef = std::shared_ptr<const Snapshot>;

}  // namespace ops
