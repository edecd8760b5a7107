#pragma once

// The store in a PostgreSQL database, reached by libpq at a connection URL.
// Every call is one statement (a save too: all its characters in one
// UPDATE), so each is a transaction of its own and none is left half done
// when the connection breaks. A broken connection (the database restarted)
// makes the call fail as Unreachable; the call first tries once to connect
// anew, and every later call tries again, so the store comes back by itself.

#include <memory>
#include <string>
#include <vector>

#include "server/store/CharacterStore.h"

struct pg_conn;
struct pg_result;

namespace store {

class PostgresStore final : public CharacterStore {
  public:
    // Unless the URL says otherwise: how long a connection may take, and how
    // soon a peer that stopped answering counts as gone (what was sent
    // unacknowledged for kUnansweredMs; an idle connection after 10 s and
    // three probes 5 s apart), so that a call never hangs on a vanished host.
    static constexpr int kConnectTimeoutSeconds = 5;
    static constexpr int kUnansweredMs = 10000;

    // Connects to `url` and makes or migrates the schema. Empty, with
    // `error` saying why, when that fails.
    static std::unique_ptr<PostgresStore> Open(const std::string& url, std::string& error);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    LoadResult Load(std::string_view foldedName, StoredCharacter& out) override;
    ClaimResult Claim(const StoredCharacter& fresh, StoredCharacter& existing) override;
    bool Save(std::span<const StoredCharacter> characters) override;
    int64_t Count() override;
    std::string LastError() const override { return lastError_; }

  private:
    struct ResultEnd {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultEnd>;

    PostgresStore() = default;
    bool Migrate(std::string& error);
    // The database as messages name it: never the URL, which may hold a
    // password.
    std::string Description() const;
    // Runs SQL that takes nothing from outside; its result when it has the
    // status wanted (rows, or none), else empty with the reason kept.
    Result Execute(const char* sql, bool rows);
    // Connected, with the statements prepared on this connection; connects
    // anew when the connection is broken.
    bool Ready();
    // Runs a prepared statement with its parameters as text, its rows in
    // binary form. A broken connection is made anew and the statement tried
    // once more; `retried` says it was.
    Result Run(const char* statement, const std::vector<std::string>& parameters, bool rows,
               bool& retried);
    bool ReadRow(pg_result* result, StoredCharacter& out);
    void Failed(const char* what);

    pg_conn* connection_ = nullptr;
    bool prepared_ = false;
    std::string lastError_;
};

}  // namespace store
