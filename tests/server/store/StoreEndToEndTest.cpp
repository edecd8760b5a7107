// The store with the programs beside it: a saving process killed, backups
// made with the databases' own tools, and PostgreSQL stopped and started
// under the store.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ChildProcess.h"
#include "protocol/PlayerName.h"
#include "server/store/Keeper.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using store::OpenStore;
using store::StoredCharacter;

std::unique_ptr<store::CharacterStore> Open(const std::string& where) {
    std::string error;
    std::unique_ptr<store::CharacterStore> opened = OpenStore(where, error);
    EXPECT_TRUE(opened) << error;
    return opened;
}

int64_t CalendarMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string SaverPath() {
    std::error_code ignored;
    return (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "store_saver")
        .string();
}

// The last "noted MS" line of the saver's output, 0 when there is none.
int64_t LastNoted(const std::string& output) {
    const size_t end = output.rfind('\n');
    if (end == std::string::npos) {
        return 0;
    }
    const size_t start = output.rfind("noted ", end);
    return start == std::string::npos ? 0 : std::atoll(output.c_str() + start + 6);
}

std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    sqlite3_stmt* check = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
    sqlite3_close(db);
    return result;
}

TEST(SqliteKillTest, AKilledSaverLeavesAStoreThatOpensWithinAnIntervalOfItsLastNote) {
    testsupport::ScratchFolder folder("store_kill");
    ASSERT_TRUE(folder.IsReady());
    const std::string path = folder.Path() + "/world.db";
    constexpr int kCharacters = 200;
    // A save can be under way when the kill comes, and one is always at most
    // an interval away: what is stored is at most that old, with a margin
    // for the save's own time on a slow (sanitized) build.
    constexpr int64_t kMarginMs = 1500;
    // Two kills at different points of the saving cycle, the second on the
    // file the first left.
    for (const int runMs : {3300, 4700}) {
        SCOPED_TRACE("killed after " + std::to_string(runMs) + " ms");
        platform::ChildProcess saver;
        ASSERT_TRUE(saver.Start(SaverPath(), {path, std::to_string(kCharacters)}));
        std::string output;
        std::string errors;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(runMs);
        while (std::chrono::steady_clock::now() < deadline &&
               saver.ReadOutput(output, errors, 50)) {
        }
        ASSERT_NE(LastNoted(output), 0) << errors;
        saver.Kill();
        const int64_t killedAt = CalendarMs();
        int code = 0;
        ASSERT_TRUE(saver.WaitForExit(5000, code));
        // What it printed before it died, still in the pipe.
        for (int i = 0; i < 10 && saver.ReadOutput(output, errors, 100); ++i) {
        }
        const int64_t lastNoted = LastNoted(output);
        ASSERT_LE(lastNoted, killedAt);

        EXPECT_EQ(IntegrityOf(path), "ok");
        auto reopened = Open(path);
        ASSERT_TRUE(reopened);
        ASSERT_EQ(reopened->Count(), kCharacters);
        for (int i = 0; i < kCharacters; ++i) {
            StoredCharacter loaded;
            ASSERT_EQ(reopened->Load(protocol::FoldName("Saver" + std::to_string(i)), loaded),
                      store::LoadResult::Found);
            EXPECT_GE(loaded.lastSeen, lastNoted - store::Keeper::kSaveIntervalMs - kMarginMs)
                << "Saver" << i << ": " << lastNoted - loaded.lastSeen << " ms old";
            EXPECT_LE(loaded.lastSeen, lastNoted);
        }
    }
}

class PostgresStoreTest : public testsupport::PostgresTest {
  protected:
    std::string Psql(const std::string& sql) {
        std::string output;
        std::string error;
        EXPECT_TRUE(Postgres().RunClient(
            "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", Postgres().Url(), "-c", sql},
            output, error))
            << error;
        return output;
    }
};

TEST_F(PostgresStoreTest, KeepsEveryFieldAndOneRowPerFoldedName) {
    auto opened = Open(Postgres().Url());
    ASSERT_TRUE(opened);
    storetest::CheckRoundTrips(*opened);
}

TEST_F(PostgresStoreTest, OfTwoClaimsOfOneNameAtOnceOneWins) {
    const std::string url = Postgres().Url();
    storetest::CheckClaimRace([url] { return Open(url); });
}

TEST_F(PostgresStoreTest, MakesItsSchemaOnceAndRefusesANewerOne) {
    const StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    {
        auto opened = Open(Postgres().Url());
        ASSERT_TRUE(opened);
        StoredCharacter existing;
        ASSERT_EQ(opened->Claim(pirel, existing), store::ClaimResult::Claimed);
    }
    auto reopened = Open(Postgres().Url());
    ASSERT_TRUE(reopened);
    storetest::ExpectHolds(*reopened, {pirel});

    Psql("UPDATE store_version SET version = 99");
    std::string error;
    EXPECT_FALSE(OpenStore(Postgres().Url(), error));
    for (const char* word : {"version 99", "version 1", "newer", "PostgreSQL database"}) {
        EXPECT_NE(error.find(word), std::string::npos) << error;
    }
    // Nobody listens on port 1; the message shows no password.
    EXPECT_FALSE(OpenStore("postgres://gwa:secret@127.0.0.1:1/postgres", error));
    EXPECT_NE(error.find("cannot reach"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

TEST_F(PostgresStoreTest, ComesBackByItselfAfterTheDatabaseRestarts) {
    auto opened = Open(Postgres().Url());
    ASSERT_TRUE(opened);
    StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    StoredCharacter existing;
    ASSERT_EQ(opened->Claim(pirel, existing), store::ClaimResult::Claimed);

    std::string error;
    ASSERT_TRUE(Postgres().Stop(error)) << error;
    StoredCharacter loaded;
    EXPECT_EQ(opened->Load(pirel.foldedName, loaded), store::LoadResult::Unreachable);
    EXPECT_EQ(opened->Claim(storetest::Fresh("Bob", 2), existing), store::ClaimResult::Unreachable);
    pirel.hp = 5;
    EXPECT_FALSE(opened->Save(std::vector<StoredCharacter>{pirel}));
    EXPECT_EQ(opened->Count(), -1);
    EXPECT_FALSE(opened->LastError().empty());

    ASSERT_TRUE(Postgres().Resume(error)) << error;
    ASSERT_EQ(opened->Load(pirel.foldedName, loaded), store::LoadResult::Found)
        << opened->LastError();
    EXPECT_EQ(loaded.hp, storetest::Fresh("Pirel", 1).hp) << "the failed save wrote nothing";
    EXPECT_TRUE(opened->Save(std::vector<StoredCharacter>{pirel})) << opened->LastError();
    storetest::ExpectHolds(*opened, {pirel});
}

TEST_F(PostgresStoreTest, AKeeperLosesNothingWhileTheDatabaseIsAway) {
    std::vector<StoredCharacter> players;
    {
        auto arrivals = Open(Postgres().Url());
        ASSERT_TRUE(arrivals);
        for (int i = 0; i < 50; ++i) {
            players.push_back(storetest::Fresh("Player" + std::to_string(i), 1));
            StoredCharacter existing;
            ASSERT_EQ(arrivals->Claim(players.back(), existing), store::ClaimResult::Claimed);
        }
    }
    store::Keeper keeper(Open(Postgres().Url()));
    ASSERT_TRUE(keeper.Start());
    std::string error;
    ASSERT_TRUE(Postgres().Stop(error)) << error;
    for (StoredCharacter& player : players) {
        player.x = 100;
        keeper.Note(player);
    }
    ASSERT_TRUE(testsupport::WaitUntil(3 * store::Keeper::kSaveIntervalMs,
                                       [&] { return keeper.Counts().errors >= 1; }));
    for (size_t i = 0; i < players.size(); i += 2) {
        players[i].x = 200;  // newer values while the batch waits
        keeper.Note(players[i]);
    }
    ASSERT_TRUE(Postgres().Resume(error)) << error;
    ASSERT_TRUE(testsupport::WaitUntil(3 * store::Keeper::kSaveIntervalMs,
                                       [&] { return keeper.Counts().batches >= 1; }));
    keeper.Stop();
    EXPECT_EQ(keeper.Waiting(), 0u);
    EXPECT_EQ(keeper.Counts().saves, players.size());
    EXPECT_EQ(keeper.Counts().stored, static_cast<int64_t>(players.size()));
    auto reopened = Open(Postgres().Url());
    ASSERT_TRUE(reopened);
    storetest::ExpectHolds(*reopened, players);
}

TEST_F(PostgresStoreTest, ADumpRestoresAsTheSameStore) {
    std::vector<StoredCharacter> stored;
    {
        auto opened = Open(Postgres().Url());
        ASSERT_TRUE(opened);
        for (int i = 0; i < 20; ++i) {
            stored.push_back(storetest::Fresh("Player" + std::to_string(i), 1));
            // A name of code page 932 bytes among them.
            stored.back().name += "\x83\x41";
            stored.back().foldedName = protocol::FoldName(stored.back().name);
            StoredCharacter existing;
            ASSERT_EQ(opened->Claim(stored.back(), existing), store::ClaimResult::Claimed);
        }
        stored[3].hp = 1;
        ASSERT_TRUE(opened->Save(stored));
    }
    const std::string dump = Postgres().Folder() + "/world.dump";
    std::string output;
    std::string error;
    ASSERT_TRUE(
        Postgres().RunClient("pg_dump", {"-Fc", "-f", dump, "-d", Postgres().Url()}, output, error))
        << error;
    ASSERT_TRUE(Postgres().CreateDatabase("restored", error)) << error;
    ASSERT_TRUE(Postgres().RunClient(
        "pg_restore", {"--no-owner", "-d", Postgres().Url("restored"), dump}, output, error))
        << error;
    auto restored = Open(Postgres().Url("restored"));
    ASSERT_TRUE(restored);
    storetest::ExpectHolds(*restored, stored);
}

TEST(SqliteBackupTest, ABackupOfTheRunningStoreOpensAsTheSameStore) {
    if (access("/usr/bin/sqlite3", X_OK) != 0) {
        GTEST_SKIP() << "no sqlite3 program (Debian's sqlite3 package; scripts/deps installs it)";
    }
    testsupport::ScratchFolder folder("store_backup");
    ASSERT_TRUE(folder.IsReady());
    const std::string path = folder.Path() + "/world.db";
    auto opened = Open(path);
    ASSERT_TRUE(opened);
    std::vector<StoredCharacter> stored;
    for (int i = 0; i < 20; ++i) {
        stored.push_back(storetest::Fresh("Player" + std::to_string(i), static_cast<uint8_t>(i)));
        StoredCharacter existing;
        ASSERT_EQ(opened->Claim(stored.back(), existing), store::ClaimResult::Claimed);
    }
    // Changed and still open, as in a running server: the backup holds what
    // was committed, also what is still only in the write-ahead log.
    stored[3].hp = 1;
    ASSERT_TRUE(opened->Save(stored));
    const std::string copy = folder.Path() + "/copy.db";
    platform::ChildProcess backup;
    ASSERT_TRUE(backup.Start("/usr/bin/sqlite3", {path, ".backup " + copy}));
    int code = -1;
    ASSERT_TRUE(backup.WaitForExit(30000, code));
    ASSERT_EQ(code, 0);
    opened.reset();
    std::filesystem::remove(path);
    auto restored = Open(copy);
    ASSERT_TRUE(restored);
    storetest::ExpectHolds(*restored, stored);
}

}  // namespace
