/*
 * Moves changed characters from the threads that play them to the database without making those
 * threads wait for it. Callers put their latest values into a map under a lock; one thread swaps
 * the map out each interval and writes it as a batch with the lock released. A batch that fails
 * goes back into the map beneath anything noted meanwhile. Stopping sets a flag, wakes the thread
 * and waits while it makes its last tries; without a thread, the same tries run on the caller's.
 */
#include "server/store/Keeper.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace store {
namespace {

using SteadyClock = std::chrono::steady_clock;

uint64_t MicrosSince(SteadyClock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count());
}

}  // namespace

Keeper::Keeper(std::unique_ptr<CharacterStore> store) : store_(std::move(store)) {}

Keeper::~Keeper() {
    Stop();
}

bool Keeper::Start() {
    return thread_.Start([this] { return Run(); });
}

void Keeper::Note(const StoredCharacter& character) {
    platform::LockHolder hold(lock_);
    waiting_.insert_or_assign(character.foldedName, character);
}

void Keeper::Stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // The flag must be set before the signal is raised: a thread woken first could find it still
    // false and go back to waiting.
    stopping_.store(true, std::memory_order_release);
    if (thread_.IsStarted()) {
        wake_.Raise();
        thread_.Wait();
    } else {
        FinalSave();
    }
}

KeeperCounts Keeper::Counts() const {
    platform::LockHolder hold(lock_);
    return counts_;
}

size_t Keeper::Waiting() const {
    platform::LockHolder hold(lock_);
    return waiting_.size();
}

uint32_t Keeper::Run() {
    CountStored();
    const auto interval = std::chrono::milliseconds(kSaveIntervalMs);
    // Saves start an interval apart, however long each takes, so that no
    // change waits much longer than one interval.
    SteadyClock::time_point next = SteadyClock::now() + interval;
    uint32_t intervals = 0;
    const platform::TcpSocket noSocket;
    while (!stopping_.load(std::memory_order_acquire)) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (now < next) {
            // Rounded up, since a remainder of 0.4 ms cut down to 0 would make the loop spin until
            // the save is due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now);
            platform::WaitForSocketOrSignal(noSocket, wake_, static_cast<uint32_t>(left.count()));
            continue;
        }
        // With saves due at 2000 and 4000 ms, one that runs until 7000 makes the next start at
        // once, and the time after it becomes max(6000, 7000): missed intervals are not made up
        // one by one.
        next = std::max(next + interval, now);
        SaveWaiting();
        if (++intervals % kCountEveryIntervals == 0) {
            CountStored();
        }
    }
    FinalSave();
    return 0;
}

void Keeper::FinalSave() {
    // Three tries have two sleeps between them, so a database that stays away costs about 4 s plus
    // the time of the tries themselves.
    for (int attempt = 1; !SaveWaiting() && attempt < kFinalTries; ++attempt) {
        platform::SleepMs(kSaveIntervalMs);
    }
    CountStored();
}

bool Keeper::SaveWaiting() {
    std::unordered_map<std::string, StoredCharacter> taken;
    {
        platform::LockHolder hold(lock_);
        // The swap keeps the lock for a moment only, so Note is not held up by the write that
        // follows.
        taken.swap(waiting_);
    }
    if (taken.empty()) {
        return true;
    }
    std::vector<StoredCharacter> batch;
    batch.reserve(taken.size());
    for (auto& [name, character] : taken) {
        batch.push_back(std::move(character));
    }
    const SteadyClock::time_point start = SteadyClock::now();
    const bool saved = store_->Save(batch);
    const uint64_t micros = MicrosSince(start);

    platform::LockHolder hold(lock_);
    if (!saved) {
        ++counts_.errors;
        // Values noted while the save ran are newer: they stay.
        for (StoredCharacter& character : batch) {
            // The key is copied first because the whole character, its foldedName included, is
            // moved in the same call.
            std::string name = character.foldedName;
            waiting_.try_emplace(std::move(name), std::move(character));
        }
        return false;
    }
    counts_.saves += batch.size();
    ++counts_.batches;
    counts_.saveMicros += micros;
    counts_.maxBatchMicros = std::max(counts_.maxBatchMicros, micros);
    return true;
}

void Keeper::CountStored() {
    // Asked before the lock is taken, as the call blocks on the database and Note needs that lock.
    const int64_t stored = store_->Count();
    if (stored < 0) {
        return;  // the last count stands while the database is away
    }
    platform::LockHolder hold(lock_);
    counts_.stored = stored;
}

}  // namespace store
