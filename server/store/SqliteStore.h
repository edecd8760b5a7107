#pragma once

// The store in an SQLite file: one connection, its statements prepared once.
// The file is in write-ahead-log mode, so that the arrival's store object
// reads while the Keeper's writes, and a killed server leaves a file that
// opens with every committed transaction in it.

#include <memory>
#include <string>

#include "server/store/CharacterStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class SqliteStore final : public CharacterStore {
  public:
    // How long a call waits for another connection's write to the same file
    // (the other store object of the server, a backup) before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens the file at `path` (made when missing, not its folder) and makes
    // or migrates its schema. Empty, with `error` saying why, when that fails.
    static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    LoadResult Load(std::string_view foldedName, StoredCharacter& out) override;
    ClaimResult Claim(const StoredCharacter& fresh, StoredCharacter& existing) override;
    bool Save(std::span<const StoredCharacter> characters) override;
    int64_t Count() override;
    std::string LastError() const override { return lastError_; }

  private:
    struct StatementEnd {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementEnd>;

    explicit SqliteStore(std::string path) : path_(std::move(path)) {}
    bool Setup(std::string& error);
    bool Migrate(std::string& error);
    bool ReadVersion(int64_t& version);
    bool Prepare(const char* sql, Statement& statement);
    // Runs SQL that takes nothing from outside and gives no rows.
    bool Execute(const char* sql);
    // Binds a character's fields to the numbered parameters that the claim
    // and the save share.
    bool BindCharacter(sqlite3_stmt* statement, const StoredCharacter& character);
    // Keeps the connection's last error as the reason of a failed call.
    void Failed(const char* what);

    std::string path_;
    sqlite3* db_ = nullptr;
    Statement load_;
    Statement claim_;
    Statement save_;
    Statement count_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
    std::string lastError_;
};

}  // namespace store
