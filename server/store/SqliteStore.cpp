#include "server/store/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "server/store/Schema.h"

namespace store {
namespace {

// Each step takes the schema from the version before it to its own: the
// step at index i makes version i + 1.
constexpr const char* kMigrations[] = {
    "CREATE TABLE store_version (version INTEGER NOT NULL);"
    "CREATE TABLE characters ("
    " folded_name BLOB PRIMARY KEY NOT NULL,"
    " name BLOB NOT NULL,"
    " owner BLOB NOT NULL,"
    " sprite_type INTEGER NOT NULL,"
    " str INTEGER NOT NULL,"
    " intelligence INTEGER NOT NULL,"
    " dex INTEGER NOT NULL,"
    " hp INTEGER NOT NULL,"
    " mp INTEGER NOT NULL,"
    " st INTEGER NOT NULL,"
    " x INTEGER NOT NULL,"
    " y INTEGER NOT NULL,"
    " facing INTEGER NOT NULL,"
    " alive INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " last_seen INTEGER NOT NULL,"
    " seconds_played INTEGER NOT NULL"
    ") WITHOUT ROWID;",
};
static_assert(std::size(kMigrations) == kSchemaVersion, "one migration step for each version");

// Lets go of a statement's rows (and the read it holds open, which would keep
// the log from being folded back into the file) when a call ends.
class ResetOnExit {
  public:
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

  private:
    sqlite3_stmt* statement_;
};

// A blob of `bytes`; an empty one is bound as a zero-length blob, not as
// NULL (which a null pointer would give).
int BindBytes(sqlite3_stmt* statement, int index, std::string_view bytes) {
    static constexpr char kNothing[] = "";
    return sqlite3_bind_blob(statement, index, bytes.empty() ? kNothing : bytes.data(),
                             static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::string_view ColumnBytes(sqlite3_stmt* statement, int index) {
    const void* bytes = sqlite3_column_blob(statement, index);
    const int length = sqlite3_column_bytes(statement, index);
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

}  // namespace

void SqliteStore::StatementEnd::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteStore> opened(new SqliteStore(path));
    if (!opened->Setup(error)) {
        error = "cannot open the store " + path + ": " + error;
        return nullptr;
    }
    return opened;
}

SqliteStore::~SqliteStore() {
    load_.reset();
    claim_.reset();
    save_.reset();
    count_.reset();
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    sqlite3_close(db_);
}

bool SqliteStore::Setup(std::string& error) {
    // One thread at a time uses a store object: its own mutex would only
    // cost time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        error = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // The write-ahead log keeps every committed transaction through a kill
    // of the process and never leaves a half-written file. NORMAL syncs it
    // to the disk at each fold into the file rather than at each commit: a
    // kill of the server loses nothing committed that way (the system holds
    // the written log), only a power cut could lose the last commits, and
    // the file still opens after one. FULL would add a disk flush to every
    // batch of saves and every new character.
    Statement journal;
    if (!Prepare("PRAGMA journal_mode = WAL", journal) ||
        sqlite3_step(journal.get()) != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    const unsigned char* modeText = sqlite3_column_text(journal.get(), 0);
    const std::string mode = modeText != nullptr ? reinterpret_cast<const char*>(modeText) : "";
    journal.reset();
    if (mode != "wal") {
        error = "its journal cannot be a write-ahead log (it stays \"" + mode + "\")";
        return false;
    }
    if (!Execute("PRAGMA synchronous = NORMAL") || !Migrate(error)) {
        if (error.empty()) {
            error = sqlite3_errmsg(db_);
        }
        return false;
    }
    const std::string columns = kCharacterColumns;
    const bool prepared =
        Prepare(("SELECT " + columns + " FROM characters WHERE folded_name = ?1").c_str(), load_) &&
        Prepare(("INSERT INTO characters (" + columns +
                 ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15,"
                 " ?16, ?17) ON CONFLICT (folded_name) DO NOTHING")
                    .c_str(),
                claim_) &&
        // A save writes the values of a character its own key owns; the key
        // and the time it was made stay as the claim wrote them.
        Prepare(
            "UPDATE characters SET name = ?2, sprite_type = ?4, str = ?5, intelligence = ?6,"
            " dex = ?7, hp = ?8, mp = ?9, st = ?10, x = ?11, y = ?12, facing = ?13,"
            " alive = ?14, last_seen = ?16, seconds_played = ?17"
            " WHERE folded_name = ?1 AND owner = ?3",
            save_) &&
        Prepare("SELECT count(*) FROM characters", count_) && Prepare("BEGIN IMMEDIATE", begin_) &&
        Prepare("COMMIT", commit_) && Prepare("ROLLBACK", rollback_);
    if (!prepared) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteStore::Migrate(std::string& error) {
    // The write lock first, so that of two servers opening a new file at
    // once one makes the tables and the other finds them made.
    if (!Execute("BEGIN IMMEDIATE")) {
        return false;
    }
    int64_t version = 0;
    bool migrated = ReadVersion(version);
    if (migrated) {
        error = VersionProblem(path_, version);
        migrated = error.empty();
    }
    for (int64_t step = version; migrated && step < kSchemaVersion; ++step) {
        migrated = Execute(kMigrations[step]);
    }
    if (migrated && version < kSchemaVersion) {
        Statement write;
        migrated = Execute("DELETE FROM store_version") &&
                   Prepare("INSERT INTO store_version (version) VALUES (?1)", write) &&
                   sqlite3_bind_int64(write.get(), 1, kSchemaVersion) == SQLITE_OK &&
                   sqlite3_step(write.get()) == SQLITE_DONE;
    }
    if (migrated && Execute("COMMIT")) {
        return true;
    }
    if (error.empty()) {
        error = sqlite3_errmsg(db_);
    }
    Execute("ROLLBACK");
    return false;
}

bool SqliteStore::ReadVersion(int64_t& version) {
    Statement tables;
    if (!Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                 "'store_version'",
                 tables) ||
        sqlite3_step(tables.get()) != SQLITE_ROW) {
        return false;
    }
    if (sqlite3_column_int64(tables.get(), 0) == 0) {
        version = 0;
        return true;
    }
    Statement read;
    if (!Prepare("SELECT max(version) FROM store_version", read) ||
        sqlite3_step(read.get()) != SQLITE_ROW) {
        return false;
    }
    // No row at all reads as NULL, which is 0 here: the table of version 1
    // without its row is made again, and fails as a damaged store.
    version = sqlite3_column_int64(read.get(), 0);
    return true;
}

bool SqliteStore::Prepare(const char* sql, Statement& statement) {
    sqlite3_stmt* made = nullptr;
    const bool ok =
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) == SQLITE_OK;
    statement.reset(made);
    return ok;
}

bool SqliteStore::Execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteStore::BindCharacter(sqlite3_stmt* statement, const StoredCharacter& character) {
    const std::string_view owner(reinterpret_cast<const char*>(character.owner.data()),
                                 character.owner.size());
    bool bound = BindBytes(statement, 1, character.foldedName) == SQLITE_OK &&
                 BindBytes(statement, 2, character.name) == SQLITE_OK &&
                 BindBytes(statement, 3, owner) == SQLITE_OK;
    const CharacterNumbers numbers = NumbersOf(character);
    for (int i = 0; bound && i < kNumberColumns; ++i) {
        bound = sqlite3_bind_int64(statement, kByteColumns + 1 + i, numbers[i]) == SQLITE_OK;
    }
    return bound;
}

void SqliteStore::Failed(const char* what) {
    lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
}

LoadResult SqliteStore::Load(std::string_view foldedName, StoredCharacter& out) {
    ResetOnExit reset(load_.get());
    if (BindBytes(load_.get(), 1, foldedName) != SQLITE_OK) {
        Failed("load");
        return LoadResult::Unreachable;
    }
    const int stepped = sqlite3_step(load_.get());
    if (stepped == SQLITE_DONE) {
        return LoadResult::Missing;
    }
    if (stepped != SQLITE_ROW) {
        Failed("load");
        return LoadResult::Unreachable;
    }
    const std::string_view owner = ColumnBytes(load_.get(), 2);
    CharacterNumbers numbers{};
    for (int i = 0; i < kNumberColumns; ++i) {
        numbers[i] = sqlite3_column_int64(load_.get(), kByteColumns + i);
    }
    StoredCharacter read;
    if (owner.size() != read.owner.size() || !SetNumbers(numbers, read)) {
        // A row damaged or written by hand: its owner must not lose it to a
        // fresh character, so it counts as unreadable, not as missing.
        lastError_ = "load: the row of a character holds values out of their range";
        return LoadResult::Unreachable;
    }
    read.foldedName = ColumnBytes(load_.get(), 0);
    read.name = ColumnBytes(load_.get(), 1);
    std::copy(owner.begin(), owner.end(), read.owner.begin());
    out = std::move(read);
    return LoadResult::Found;
}

ClaimResult SqliteStore::Claim(const StoredCharacter& fresh, StoredCharacter& existing) {
    {
        ResetOnExit reset(claim_.get());
        if (!BindCharacter(claim_.get(), fresh) || sqlite3_step(claim_.get()) != SQLITE_DONE) {
            Failed("claim");
            return ClaimResult::Unreachable;
        }
        if (sqlite3_changes(db_) == 1) {
            return ClaimResult::Claimed;
        }
    }
    return ClaimOfTakenName(Load(fresh.foldedName, existing), lastError_);
}

bool SqliteStore::Save(std::span<const StoredCharacter> characters) {
    {
        ResetOnExit reset(begin_.get());
        if (sqlite3_step(begin_.get()) != SQLITE_DONE) {
            Failed("save");
            return false;
        }
    }
    bool saved = true;
    for (const StoredCharacter& character : characters) {
        ResetOnExit reset(save_.get());
        if (!BindCharacter(save_.get(), character) || sqlite3_step(save_.get()) != SQLITE_DONE) {
            saved = false;
            break;
        }
    }
    if (saved) {
        ResetOnExit reset(commit_.get());
        saved = sqlite3_step(commit_.get()) == SQLITE_DONE;
    }
    if (!saved) {
        Failed("save");
        ResetOnExit reset(rollback_.get());
        sqlite3_step(rollback_.get());
    }
    return saved;
}

int64_t SqliteStore::Count() {
    ResetOnExit reset(count_.get());
    if (sqlite3_step(count_.get()) != SQLITE_ROW) {
        Failed("count");
        return -1;
    }
    return sqlite3_column_int64(count_.get(), 0);
}

}  // namespace store
