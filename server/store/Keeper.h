#pragma once

// The saving thread. Players' threads hand it the latest values of their
// characters (Note) and go on; every kSaveIntervalMs it writes all that
// changed since the last save in one transaction, through a store object of
// its own. A save that fails is kept and tried again at the next interval,
// newer values replacing older ones, so nothing is lost while the database
// is away. Stop writes what is left and ends the thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "server/store/CharacterStore.h"

namespace store {

struct KeeperCounts {
    uint64_t saves = 0;          // characters written
    uint64_t batches = 0;        // transactions that succeeded
    uint64_t saveMicros = 0;     // time spent in them, in total
    uint64_t maxBatchMicros = 0;
    uint64_t errors = 0;         // transactions that failed
    int64_t stored = 0;          // characters in the store, at the last count
};

class Keeper {
  public:
    // A kill of the server loses at most this much of anyone's changes
    // (with a save's own time on top).
    static constexpr uint32_t kSaveIntervalMs = 2000;

    explicit Keeper(std::unique_ptr<CharacterStore> store);
    ~Keeper();  // Stop()
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    void Start();
    // Takes the character's latest values; takes only the Keeper's own
    // lock, never the disk. Any thread.
    void Note(const StoredCharacter& character);
    // Writes everything noted so far, waits for it, and ends the thread.
    void Stop();
    KeeperCounts Counts() const;
};

}  // namespace store
