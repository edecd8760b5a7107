#pragma once

#include <atomic>

#include "platform/RecursiveLock.h"
#include "server/ops/Snapshot.h"

namespace ops {

// Where the accept thread leaves the latest snapshot and the HTTP thread
// picks it up. The lock is held only to exchange one pointer, so neither
// ever waits for the other's work.
class SnapshotBoard {
  public:
    SnapshotBoard();
    virtual ~SnapshotBoard() = default;
    SnapshotBoard(const SnapshotBoard&) = delete;
    SnapshotBoard& operator=(const SnapshotBoard&) = delete;

    void Publish(SnapshotRef snapshot);
    // Never null: an empty snapshot until the first is published.
    SnapshotRef Latest();

    // Whether the server takes players in: set while the accept thread runs
    // its cycles, cleared when it begins to stop.
    void SetAccepting(bool accepting) { accepting_.store(accepting); }
    bool Accepting() const { return accepting_.load(); }

  private:
    platform::RecursiveLock lock_;
    SnapshotRef latest_;
    std::atomic<bool> accepting_{false};
};

}  // namespace ops
