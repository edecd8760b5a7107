#include "server/ops/SnapshotBoard.h"

#include <utility>

namespace ops {

SnapshotBoard::SnapshotBoard() : latest_(std::make_shared<const Snapshot>()) {}

void SnapshotBoard::Publish(SnapshotRef snapshot) {
    // The old snapshot is let go outside the lock: freeing it takes time.
    SnapshotRef old;
    {
        platform::LockHolder hold(lock_);
        old = std::exchange(latest_, std::move(snapshot));
    }
}

SnapshotRef SnapshotBoard::Latest() {
    platform::LockHolder hold(lock_);
    return latest_;
}

}  // namespace ops
