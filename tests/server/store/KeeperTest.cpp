/*
 * Runs a Keeper against a store held in memory, to check what it writes, how it merges repeated
 * notes and what it does when saves fail. A test hands characters to Note; the Keeper passes them
 * in batches to LoggingStore::Save, which records them in a StoreLog that the test also holds.
 * While the Keeper may be saving, tests look at the log through its locking methods. They read
 * batches and rows directly only after Stop, relying on no save running by then.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "protocol/PlayerName.h"
#include "server/store/Keeper.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/WaitUntil.h"

namespace {

using store::Keeper;
using store::StoredCharacter;

// What the store behind a Keeper was asked, and whether its saves fail,
// shared between the test and the store the Keeper owns.
struct StoreLog {
    // Guards the members below: a save may write them on the Keeper's thread while the test polls.
    std::mutex mutex;
    std::vector<std::vector<StoredCharacter>> batches;  // the saves that succeeded
    // The last saved value of each character by folded name, so its size is the number of
    // characters, not of saves.
    std::map<std::string, StoredCharacter> rows;
    int failures = 0;
    bool failing = false;

    size_t Batches() {
        std::lock_guard hold(mutex);
        return batches.size();
    }
    int Failures() {
        std::lock_guard hold(mutex);
        return failures;
    }
    void SetFailing(bool value) {
        std::lock_guard hold(mutex);
        failing = value;
    }
};

// Only Save and Count do real work here; Load and Claim give fixed answers, since these tests put
// characters in through Note alone.
class LoggingStore : public store::CharacterStore {
  public:
    explicit LoggingStore(std::shared_ptr<StoreLog> log) : log_(std::move(log)) {}

    store::LoadResult Load(std::string_view, StoredCharacter&) override {
        return store::LoadResult::Missing;
    }
    store::ClaimResult Claim(const StoredCharacter&, StoredCharacter&) override {
        return store::ClaimResult::Unreachable;
    }
    bool Save(std::span<const StoredCharacter> characters) override {
        std::lock_guard hold(log_->mutex);
        // A failing save leaves batches and rows untouched and only raises the counter, so a batch
        // is kept whole or not at all.
        if (log_->failing) {
            ++log_->failures;
            return false;
        }
        log_->batches.emplace_back(characters.begin(), characters.end());
        for (const StoredCharacter& character : characters) {
            log_->rows[character.foldedName] = character;
        }
        return true;
    }
    int64_t Count() override {
        std::lock_guard hold(log_->mutex);
        return static_cast<int64_t>(log_->rows.size());
    }

  private:
    std::shared_ptr<StoreLog> log_;
};

// Longer than an interval and a save, for waits that must see one happen.
constexpr uint32_t kWaitMs = 3 * Keeper::kSaveIntervalMs;

StoredCharacter WithHp(StoredCharacter character, uint16_t hp) {
    character.hp = hp;
    return character;
}

class KeeperTest : public ::testing::Test {
  protected:
    // Declared before keeper_, because members are initialised in order and the Keeper's store
    // copies this pointer.
    std::shared_ptr<StoreLog> log_ = std::make_shared<StoreLog>();
    Keeper keeper_{std::make_unique<LoggingStore>(log_)};
};

TEST_F(KeeperTest, StopWritesTheNewestValuesOfEachCharacterInOneTransaction) {
    ASSERT_TRUE(keeper_.Start());
    const StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    // The hundred notes of one character must merge into a single entry with hp 100; with the ten
    // others that makes 11 saves, not 110. A single batch also needs Stop to come before the first
    // interval's save.
    for (uint16_t hp = 1; hp <= 100; ++hp) {
        keeper_.Note(WithHp(pirel, hp));
    }
    for (int i = 0; i < 10; ++i) {
        keeper_.Note(storetest::Fresh("Other" + std::to_string(i), 2));
    }
    keeper_.Stop();
    ASSERT_EQ(log_->Batches(), 1u);
    EXPECT_EQ(log_->batches[0].size(), 11u);
    EXPECT_EQ(log_->rows[pirel.foldedName], WithHp(pirel, 100));
    const store::KeeperCounts counts = keeper_.Counts();
    EXPECT_EQ(counts.saves, 11u);
    EXPECT_EQ(counts.batches, 1u);
    EXPECT_EQ(counts.errors, 0u);
    EXPECT_EQ(counts.stored, 11);
    EXPECT_EQ(keeper_.Waiting(), 0u);
}

TEST_F(KeeperTest, SavesEachIntervalOnlyWhatChanged) {
    ASSERT_TRUE(keeper_.Start());
    keeper_.Note(storetest::Fresh("Pirel", 1));
    keeper_.Note(storetest::Fresh("Bob", 2));
    // Waits for the first batch before Bob changes; otherwise both of his values could merge into
    // one save.
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return log_->Batches() == 1; }));
    keeper_.Note(WithHp(storetest::Fresh("Bob", 2), 7));
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return log_->Batches() == 2; }));
    keeper_.Stop();
    ASSERT_EQ(log_->Batches(), 2u) << "nothing changed after the second save";
    EXPECT_EQ(log_->batches[0].size(), 2u);
    ASSERT_EQ(log_->batches[1].size(), 1u);
    EXPECT_EQ(log_->batches[1][0].hp, 7);
    const store::KeeperCounts counts = keeper_.Counts();
    // Two characters in the first batch and Bob alone in the second.
    EXPECT_EQ(counts.saves, 3u);
    EXPECT_EQ(counts.batches, 2u);
    EXPECT_LE(counts.maxBatchMicros, counts.saveMicros);
}

TEST_F(KeeperTest, AFailedSaveIsTriedAgainWithNewerValuesReplacingOlder) {
    log_->SetFailing(true);
    ASSERT_TRUE(keeper_.Start());
    const StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    const StoredCharacter bob = storetest::Fresh("Bob", 2);
    keeper_.Note(WithHp(pirel, 1));
    keeper_.Note(WithHp(bob, 1));
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return log_->Failures() >= 1; }));
    // Noted while the store still fails, so this value must replace the waiting one. Bob is not
    // noted again: his value can only come from what the failed save left waiting.
    keeper_.Note(WithHp(pirel, 2));
    log_->SetFailing(false);
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return log_->Batches() == 1; }));
    keeper_.Stop();
    ASSERT_EQ(log_->Batches(), 1u);
    EXPECT_EQ(log_->batches[0].size(), 2u);
    EXPECT_EQ(log_->rows[pirel.foldedName], WithHp(pirel, 2));
    EXPECT_EQ(log_->rows[bob.foldedName], WithHp(bob, 1));
    // At least one, as a further try may fail before the store is set to work again.
    EXPECT_GE(keeper_.Counts().errors, 1u);
    EXPECT_EQ(keeper_.Counts().saves, 2u);
}

TEST_F(KeeperTest, StopEndsWhileTheStoreStaysAwayAndSaysWhatIsLeft) {
    log_->SetFailing(true);
    ASSERT_TRUE(keeper_.Start());
    keeper_.Note(storetest::Fresh("Pirel", 1));
    keeper_.Stop();
    // The store never recovers, so Stop must give up after a fixed number of tries and leave the
    // character counted as waiting.
    EXPECT_EQ(log_->Failures(), Keeper::kFinalTries);
    EXPECT_EQ(keeper_.Waiting(), 1u);
    EXPECT_EQ(keeper_.Counts().errors, static_cast<uint64_t>(Keeper::kFinalTries));
}

// Start is never called, so no thread exists to save the note and Stop has to write it itself. The
// second Stop finds nothing waiting and adds no batch.
TEST_F(KeeperTest, WithoutAThreadStopWritesOnTheCallersThread) {
    keeper_.Note(storetest::Fresh("Pirel", 1));
    keeper_.Stop();
    EXPECT_EQ(log_->Batches(), 1u);
    keeper_.Stop();
    EXPECT_EQ(log_->Batches(), 1u) << "a second stop writes nothing more";
}

TEST_F(KeeperTest, NotesFromManyThreadsWhileItSavesAllArrive) {
    ASSERT_TRUE(keeper_.Start());
    constexpr int kThreads = 4;
    constexpr uint16_t kNotes = 3000;
    std::vector<std::thread> players;
    for (int t = 0; t < kThreads; ++t) {
        players.emplace_back([this, t] {
            const StoredCharacter mine = storetest::Fresh("Player" + std::to_string(t), 1);
            for (uint16_t hp = 1; hp <= kNotes; ++hp) {
                keeper_.Note(WithHp(mine, hp));
                // Pauses six times, 1.2 s in all for each thread, to spread the notes out so that
                // saves can fall between them.
                if (hp % 500 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            }
        });
    }
    // Every Note has returned before Stop, so the last write can take in all of them.
    for (std::thread& player : players) {
        player.join();
    }
    keeper_.Stop();
    for (int t = 0; t < kThreads; ++t) {
        // Each thread notes a character of its own in rising order, so the final hp is 3000
        // however the threads interleave.
        EXPECT_EQ(log_->rows[protocol::FoldName("Player" + std::to_string(t))].hp, kNotes);
    }
    EXPECT_GE(log_->Batches(), 1u);
}

}  // namespace
