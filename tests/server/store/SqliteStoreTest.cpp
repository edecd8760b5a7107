/*
 * Checks the SQLite store on real files in a scratch folder, and the choice of the default path
 * from the environment. Round trips and the claim race run through the cases in StoreCases.h; the
 * tests written out here cover what is particular to files: folders made on the way, empty files,
 * refusals and damaged rows. Change edits a database over a connection of its own, to bring about
 * states the tests do not reach through the store. Environment sets variables for one case of the
 * path test and then restores them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "protocol/PlayerName.h"
#include "server/store/CharacterStore.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/ScratchFolder.h"

namespace {

using store::OpenStore;
using store::StoredCharacter;

class SqliteStoreTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder_.IsReady()); }

    std::string PathOf(const std::string& name) const { return folder_.Path() + "/" + name; }

    std::unique_ptr<store::CharacterStore> Open(const std::string& path) {
        std::string error;
        std::unique_ptr<store::CharacterStore> opened = OpenStore(path, error);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value;
        // callers check the pointer themselves.
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    // Runs SQL on the file without the store, as an operator or another
    // version of the server would.
    static bool Change(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        const bool changed = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                             sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        // Closed after a failure too, since sqlite3_open usually hands back a handle even then;
        // closing a null one does nothing.
        sqlite3_close(db);
        return changed;
    }

    testsupport::ScratchFolder folder_{"store_test"};
};

TEST_F(SqliteStoreTest, KeepsEveryFieldAndOneRowPerFoldedName) {
    auto opened = Open(PathOf("world.db"));
    ASSERT_TRUE(opened);
    storetest::CheckRoundTrips(*opened);
}

TEST_F(SqliteStoreTest, OfTwoClaimsOfOneNameAtOnceOneWins) {
    const std::string path = PathOf("world.db");
    // Passes a way to open the file rather than one open store, so the check can open it as often
    // as it needs.
    storetest::CheckClaimRace([this, path] { return Open(path); });
}

TEST_F(SqliteStoreTest, MakesItsFileAndFoldersAndReopensWhatItKept) {
    const std::string path = PathOf("state/gwa/world.db");
    const StoredCharacter pirel = storetest::Fresh("Pirel", 1);
    {
        // The inner scope closes the store, so what is read later comes from the file and not from
        // the first connection.
        auto opened = Open(path);
        ASSERT_TRUE(opened);
        StoredCharacter existing;
        ASSERT_EQ(opened->Claim(pirel, existing), store::ClaimResult::Claimed);
    }
    for (const char* made : {"state", "state/gwa"}) {
        struct stat info {};
        ASSERT_EQ(stat(PathOf(made).c_str(), &info), 0) << made;
        // The mask drops the file type bits and leaves the permissions: 0700 gives the owner
        // everything and others nothing.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made << " is readable by its owner only";
    }
    auto reopened = Open(path);
    ASSERT_TRUE(reopened);
    storetest::ExpectHolds(*reopened, {pirel});
}

TEST_F(SqliteStoreTest, AnEmptyFileBecomesAStore) {
    const std::string path = PathOf("empty.db");
    // Leaves a file of zero bytes, which SQLite accepts as an empty database.
    std::ofstream(path).close();
    ASSERT_TRUE(std::filesystem::exists(path));
    auto opened = Open(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Count(), 0);
    StoredCharacter existing;
    EXPECT_EQ(opened->Claim(storetest::Fresh("Pirel", 1), existing), store::ClaimResult::Claimed);
}

TEST_F(SqliteStoreTest, RefusesWhatItCannotOpen) {
    const std::string newer = PathOf("newer.db");
    // The store lives only for this statement, so the file is complete and closed when Change
    // raises its version to 99.
    ASSERT_TRUE(Open(newer));
    ASSERT_TRUE(Change(newer, "UPDATE store_version SET version = 99"));
    const std::string garbage = PathOf("garbage.db");
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string blocked = PathOf("file/world.db");
    // A plain file takes the name the blocked path needs for its folder, so that folder cannot be
    // made.
    std::ofstream(PathOf("file")) << "a file where a folder should be";

    struct Refusal {
        std::string path;
        std::vector<std::string> words;  // the message holds each
    };
    const Refusal refusals[] = {
        {newer, {newer, "version 99", "version 1", "newer"}},
        {garbage, {garbage, "not a database"}},
        {blocked, {PathOf("file")}},
        {"", {"no place"}},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        std::string error;
        // Calls OpenStore directly, because Open would count the expected refusal as a failure.
        EXPECT_FALSE(OpenStore(refusal.path, error));
        for (const std::string& word : refusal.words) {
            EXPECT_NE(error.find(word), std::string::npos) << error;
        }
    }
    std::ifstream still(garbage);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), std::string(4096, 'x'))
        << "a file that is no store is left as it was";
}

TEST_F(SqliteStoreTest, ADamagedRowIsUnreadableNotMissing) {
    const std::string path = PathOf("world.db");
    auto opened = Open(path);
    ASSERT_TRUE(opened);
    StoredCharacter existing;
    ASSERT_EQ(opened->Claim(storetest::Fresh("Pirel", 1), existing), store::ClaimResult::Claimed);
    // 70000 is more than the 65535 that 16 bits hold, yet SQLite stores it. Load must report the
    // row as Unreachable: Missing would say that the player has no character.
    ASSERT_TRUE(Change(path, "UPDATE characters SET hp = 70000"));
    StoredCharacter loaded;
    EXPECT_EQ(opened->Load(protocol::FoldName("Pirel"), loaded), store::LoadResult::Unreachable);
    EXPECT_NE(opened->LastError().find("out of their range"), std::string::npos);
}

// Sets the environment variables for the life of the object, and puts back
// what they were.
class Environment {
  public:
    // A null value unsets the variable. The names are kept as pointers, so they must outlive the
    // object, as string literals do.
    Environment(std::initializer_list<std::pair<const char*, const char*>> settings) {
        for (const auto& [name, value] : settings) {
            const char* before = std::getenv(name);
            // Copies the old value, since setenv may invalidate what getenv returned. The flag
            // tells a variable that was unset from one that was empty, so each is put back as it
            // was.
            saved_.push_back({name, before != nullptr, before != nullptr ? before : ""});
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ~Environment() {
        for (const Saved& saved : saved_) {
            if (saved.set) {
                setenv(saved.name, saved.value.c_str(), 1);
            } else {
                unsetenv(saved.name);
            }
        }
    }
    // A copy would restore the same variables a second time, perhaps over newer values.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(DefaultStorePathTest, FollowsSystemdThenXdgThenHome) {
    // Null stands for a variable that is not set, which the cases keep apart from an empty one.
    struct Case {
        const char* state;
        const char* xdg;
        const char* home;
        const char* path;
    };
    // The first row has all three set and the state directory wins; in the second, only the first
    // of two folders parted by a colon counts. A relative XDG path is passed over for the home
    // folder, and so are empty values. With nothing set the path is empty, which OpenStore
    // refuses.
    const Case cases[] = {
        {"/var/lib/gwa-server", "/x", "/home/a", "/var/lib/gwa-server/world.db"},
        {"/var/lib/gwa-server:/var/lib/other", nullptr, "/home/a", "/var/lib/gwa-server/world.db"},
        {nullptr, "/x/state", "/home/a", "/x/state/gwa/world.db"},
        {nullptr, "relative", "/home/a", "/home/a/.local/state/gwa/world.db"},
        {"", "", "/home/a", "/home/a/.local/state/gwa/world.db"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Made anew in each pass and setting all three variables, so no case sees values from the
        // one before or from the machine.
        const Environment settings(
            {{"STATE_DIRECTORY", c.state}, {"XDG_STATE_HOME", c.xdg}, {"HOME", c.home}});
        EXPECT_EQ(store::DefaultStorePath(), c.path);
    }
}

}  // namespace
