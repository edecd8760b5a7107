#pragma once

// The saving thread. Players' threads hand it the latest values of their
// characters (Note) and go on; every kSaveIntervalMs it writes all that
// changed since the last save in one transaction, through a store object of
// its own. A save that fails is kept and tried again at the next interval,
// newer values replacing older ones, so nothing is lost while the database
// is away. Stop writes what is left and ends the thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/RecursiveLock.h"
#include "platform/Thread.h"
#include "platform/WakeSignal.h"
#include "server/store/CharacterStore.h"

namespace store {

struct KeeperCounts {
    uint64_t saves = 0;       // characters written
    uint64_t batches = 0;     // transactions that succeeded
    uint64_t saveMicros = 0;  // time spent in them, in total
    uint64_t maxBatchMicros = 0;
    uint64_t errors = 0;  // transactions that failed
    int64_t stored = 0;   // characters in the store, at the last count
};

class Keeper {
  public:
    // A kill of the server loses at most this much of anyone's changes
    // (with a save's own time on top).
    static constexpr uint32_t kSaveIntervalMs = 2000;
    // How often the stored characters are counted, in save intervals.
    static constexpr uint32_t kCountEveryIntervals = 5;
    // How many times Stop tries to write what is left, an interval apart,
    // before it gives up (the database is away): a stop must end.
    static constexpr int kFinalTries = 3;

    explicit Keeper(std::unique_ptr<CharacterStore> store);
    ~Keeper();  // Stop()
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // False when the system gives no thread: then only Stop writes.
    bool Start();
    // Takes the character's latest values; takes only the Keeper's own
    // lock, never the disk, and no other lock while it holds it, so a
    // caller may hold any of its own. Any thread. What is noted after Stop
    // waits (Waiting counts it) but is never written.
    void Note(const StoredCharacter& character);
    // Writes everything noted so far, waits for it, and ends the thread.
    // Without a thread it writes on the caller's. Once only; later calls
    // return at once.
    void Stop();
    KeeperCounts Counts() const;
    // How many characters wait for their save: after Stop, the ones whose
    // changes could not be written.
    size_t Waiting() const;

  private:
    uint32_t Run();
    // Writes what waits in one transaction; false, keeping it to be tried
    // again, when the store refused it.
    bool SaveWaiting();
    void CountStored();
    void FinalSave();

    std::unique_ptr<CharacterStore> store_;  // used by the saving thread alone
    mutable platform::RecursiveLock lock_;   // guards waiting_ and counts_
    // The newest values of each character changed since its last save, by
    // folded name.
    std::unordered_map<std::string, StoredCharacter> waiting_;
    KeeperCounts counts_;
    platform::WakeSignal wake_;
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;  // Stop has run; Start and Stop come from one thread
    platform::Thread thread_;
};

}  // namespace store
