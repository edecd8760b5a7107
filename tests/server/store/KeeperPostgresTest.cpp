// The saving thread on a PostgreSQL server of the test's own that stops
// under it: what fails waits and is tried again, and a stop ends while the
// database stays away.

#include <gtest/gtest.h>

#include "server/store/Keeper.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/WaitUntil.h"

namespace {

using store::Keeper;
using store::StoredCharacter;

// Longer than an interval and a save, for waits that must see one happen.
constexpr uint32_t kWaitMs = 3 * Keeper::kSaveIntervalMs;

class KeeperPostgresTest : public testsupport::PostgresTest {
  protected:
    void SetUp() override {
        testsupport::PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        watcher_ = storetest::Open(Postgres().Url());
        std::unique_ptr<store::CharacterStore> own = storetest::Open(Postgres().Url());
        ASSERT_TRUE(watcher_ && own);
        keeper_ = std::make_unique<Keeper>(std::move(own));
    }

    void StopDatabase() {
        std::string error;
        ASSERT_TRUE(Postgres().Stop(error)) << error;
    }
    void ResumeDatabase() {
        std::string error;
        ASSERT_TRUE(Postgres().Resume(error)) << error;
    }

    std::unique_ptr<store::CharacterStore> watcher_;  // claims and reads beside the Keeper
    std::unique_ptr<Keeper> keeper_;
};

TEST_F(KeeperPostgresTest, LosesNothingWhileTheDatabaseIsAway) {
    std::vector<StoredCharacter> players;
    for (int i = 0; i < 50; ++i) {
        players.push_back(storetest::Fresh("Player" + std::to_string(i), 1));
    }
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, players));
    ASSERT_TRUE(keeper_->Start());
    ASSERT_NO_FATAL_FAILURE(StopDatabase());
    for (StoredCharacter& player : players) {
        player.x = 100;
        keeper_->Note(player);
    }
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return keeper_->Counts().errors >= 1; }));
    for (size_t i = 0; i < players.size(); i += 2) {
        players[i].x = 200;  // newer values while the batch waits
        keeper_->Note(players[i]);
    }
    ASSERT_NO_FATAL_FAILURE(ResumeDatabase());
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return keeper_->Counts().batches >= 1; }));
    keeper_->Stop();
    EXPECT_EQ(keeper_->Waiting(), 0u);
    EXPECT_EQ(keeper_->Counts().saves, players.size()) << "each character written once";
    EXPECT_EQ(keeper_->Counts().stored, static_cast<int64_t>(players.size()));
    storetest::ExpectHolds(*watcher_, players);
}

TEST_F(KeeperPostgresTest, StopEndsWhileTheDatabaseStaysAwayAndSaysWhatIsLeft) {
    const StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*watcher_, {pirel}));
    ASSERT_TRUE(keeper_->Start());
    // Its first count, made as it starts, before the database goes.
    ASSERT_TRUE(testsupport::WaitUntil(kWaitMs, [&] { return keeper_->Counts().stored == 1; }));
    ASSERT_NO_FATAL_FAILURE(StopDatabase());
    StoredCharacter moved = pirel;
    moved.x = 99;
    keeper_->Note(moved);
    keeper_->Stop();
    EXPECT_EQ(keeper_->Counts().errors, static_cast<uint64_t>(Keeper::kFinalTries));
    EXPECT_EQ(keeper_->Counts().batches, 0u);
    EXPECT_EQ(keeper_->Counts().stored, 1) << "the last count stands";
    EXPECT_EQ(keeper_->Waiting(), 1u);

    ASSERT_NO_FATAL_FAILURE(ResumeDatabase());
    storetest::ExpectHolds(*watcher_, {pirel});
}

}  // namespace
