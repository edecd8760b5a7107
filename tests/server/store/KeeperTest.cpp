// The saving thread on a SQLite store in a temporary folder, watched through
// a second store object on the same file, as the rest of the server reads
// it. Its runs on a PostgreSQL server that goes away are in
// KeeperPostgresTest.cpp.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "server/store/Keeper.h"
#include "server/store/SqliteStore.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using store::Keeper;
using store::KeeperCounts;
using store::StoredCharacter;

// Longer than an interval and a save, for waits that must see one happen.
constexpr uint32_t kWaitMs = 3 * Keeper::kSaveIntervalMs;

StoredCharacter WithHp(StoredCharacter character, uint16_t hp) {
    character.hp = hp;
    return character;
}

class KeeperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.IsReady());
        watcher_ = storetest::Open(path_);
        std::unique_ptr<store::CharacterStore> own = storetest::Open(path_);
        ASSERT_TRUE(watcher_ && own);
        keeper_ = std::make_unique<Keeper>(std::move(own));
    }

    uint64_t Batches() const { return keeper_->Counts().batches; }

    testsupport::ScratchFolder folder_{"keeper_test"};
    const std::string path_ = folder_.Path() + "/world.db";
    std::unique_ptr<store::CharacterStore> watcher_;  // claims and reads beside the Keeper
    std::unique_ptr<Keeper> keeper_;                  // goes first, before its file
};

TEST_F(KeeperTest, StopWritesTheNewestValuesOfEachCharacterInOneTransaction) {
    std::vector<StoredCharacter> players = {storetest::Fresh("Pirel", 1)};
    for (int i = 0; i < 10; ++i) {
        players.push_back(storetest::Fresh("Other" + std::to_string(i), 2));
    }
    const StoredCharacter idle = storetest::Fresh("Idle", 3);  // stored, never noted
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, players));
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, {idle}));

    ASSERT_TRUE(keeper_->Start());
    for (uint16_t hp = 1; hp <= 100; ++hp) {
        keeper_->Note(WithHp(players[0], hp));
    }
    players[0].hp = 100;
    for (size_t i = 1; i < players.size(); ++i) {
        players[i].hp = 5;
        keeper_->Note(players[i]);
    }
    keeper_->Stop();

    const KeeperCounts counts = keeper_->Counts();
    EXPECT_EQ(counts.saves, players.size());
    EXPECT_EQ(counts.batches, 1u);
    EXPECT_EQ(counts.errors, 0u);
    EXPECT_EQ(counts.stored, static_cast<int64_t>(players.size()) + 1) << "the idle one counts";
    EXPECT_EQ(keeper_->Waiting(), 0u);
    players.push_back(idle);
    storetest::ExpectHolds(*watcher_, players);
}

TEST_F(KeeperTest, SavesEachIntervalOnlyWhatChanged) {
    StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    StoredCharacter bob = storetest::Fresh("Bob", 2);
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, {pirel, bob}));
    ASSERT_TRUE(keeper_->Start());
    pirel.x = bob.x = 20;
    keeper_->Note(pirel);
    keeper_->Note(bob);
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return Batches() == 1; }));
    storetest::ExpectHolds(*watcher_, {pirel, bob});

    // Written beside the Keeper: a save of Pirel's unchanged values would
    // undo it.
    pirel.x = 99;
    ASSERT_TRUE(watcher_->Save(std::vector<StoredCharacter>{pirel})) << watcher_->LastError();
    bob.hp = 7;
    keeper_->Note(bob);
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return Batches() == 2; }));
    keeper_->Stop();

    const KeeperCounts counts = keeper_->Counts();
    EXPECT_EQ(counts.batches, 2u) << "nothing changed after the second save";
    EXPECT_EQ(counts.saves, 3u);
    EXPECT_EQ(counts.errors, 0u);
    EXPECT_LE(counts.maxBatchMicros, counts.saveMicros);
    storetest::ExpectHolds(*watcher_, {pirel, bob});
}

TEST_F(KeeperTest, AFailedSaveIsTriedAgainKeepingWhatWasNotedWhileItRan) {
    StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    StoredCharacter bob = storetest::Fresh("Bob", 2);
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, {pirel, bob}));
    // Another writer of the file, as a backup or a second server would be,
    // holds its write lock past the store's wait for it.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(keeper_->Start());
    pirel.x = bob.x = 20;
    keeper_->Note(pirel);
    keeper_->Note(bob);
    // The save has taken them and waits for the lock.
    const bool taken = testsupport::WaitUntil(kWaitMs, [&] { return keeper_->Waiting() == 0; });
    pirel.x = 30;
    keeper_->Note(pirel);
    const bool failed = testsupport::WaitUntil(store::SqliteStore::kBusyTimeoutMs + kWaitMs,
                                               [&] { return keeper_->Counts().errors >= 1; });
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    ASSERT_TRUE(taken && failed);
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return Batches() == 1; }));
    keeper_->Stop();
    EXPECT_EQ(keeper_->Counts().errors, 1u);
    EXPECT_EQ(keeper_->Counts().saves, 2u);
    storetest::ExpectHolds(*watcher_, {pirel, bob});
}

TEST_F(KeeperTest, WithoutAThreadStopWritesOnTheCallersThreadAndOnlyOnce) {
    StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, {pirel}));
    pirel.hp = 5;
    keeper_->Note(pirel);
    keeper_->Stop();
    EXPECT_EQ(Batches(), 1u);
    EXPECT_EQ(keeper_->Counts().stored, 1);
    storetest::ExpectHolds(*watcher_, {pirel});

    keeper_->Note(WithHp(pirel, 6));
    keeper_->Stop();
    EXPECT_EQ(Batches(), 1u) << "a second stop writes nothing more";
    EXPECT_EQ(keeper_->Waiting(), 1u) << "what is noted after a stop waits";
    storetest::ExpectHolds(*watcher_, {pirel});
}

TEST_F(KeeperTest, NotesFromManyThreadsWhileItSavesAllArrive) {
    constexpr int kThreads = 4;
    constexpr uint16_t kLastHp = 3000;
    // Rounds of notes a millisecond apart: several intervals' worth.
    constexpr int kMaxRounds = 5 * Keeper::kSaveIntervalMs;
    std::vector<StoredCharacter> players;
    for (int t = 0; t < kThreads; ++t) {
        players.push_back(storetest::Fresh("Player" + std::to_string(t), 1));
    }
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, players));
    ASSERT_TRUE(keeper_->Start());
    std::vector<std::thread> noters;
    for (const StoredCharacter& mine : players) {
        // Notes until a save has run meanwhile, then its last values.
        noters.emplace_back([this, mine] {
            for (int round = 0; Batches() == 0 && round < kMaxRounds; ++round) {
                for (uint16_t hp = 1; hp <= 100; ++hp) {
                    keeper_->Note(WithHp(mine, hp));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            keeper_->Note(WithHp(mine, kLastHp));
        });
    }
    for (std::thread& noter : noters) {
        noter.join();
    }
    ASSERT_GE(Batches(), 1u) << "no save while the notes came";
    keeper_->Stop();
    EXPECT_GE(Batches(), 2u) << "the last values came after a save";
    EXPECT_EQ(keeper_->Counts().errors, 0u);
    for (StoredCharacter& player : players) {
        player.hp = kLastHp;
    }
    storetest::ExpectHolds(*watcher_, players);
}

}  // namespace
