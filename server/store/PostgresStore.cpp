/*
 * Keeps characters in PostgreSQL through one libpq connection. Opening connects, brings the tables
 * to the current schema inside a locked transaction, then prepares the statements by name. Load,
 * Claim, Save and Count all go through Run, which asks Ready for a working, prepared connection,
 * sends parameters as text and gets rows back in binary. Results are freed by their owning
 * pointer, and the reason for a failure stays in lastError_. Column order ties the pieces
 * together: the parameter builders, the SQL and the row reader all go by position.
 */
#include "server/store/PostgresStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "server/store/Schema.h"

namespace store {
namespace {

// Each step takes the schema from the version before it to its own: the
// step at index i makes version i + 1.
constexpr const char* kMigrations[] = {
    "CREATE TABLE store_version (version integer NOT NULL);"
    "CREATE TABLE characters ("
    " folded_name bytea PRIMARY KEY,"
    " name bytea NOT NULL,"
    " owner bytea NOT NULL,"
    " sprite_type integer NOT NULL,"
    " str integer NOT NULL,"
    " intelligence integer NOT NULL,"
    " dex integer NOT NULL,"
    " hp integer NOT NULL,"
    " mp integer NOT NULL,"
    " st integer NOT NULL,"
    " x integer NOT NULL,"
    " y integer NOT NULL,"
    " facing integer NOT NULL,"
    " alive boolean NOT NULL,"
    " created_at bigint NOT NULL,"
    " last_seen bigint NOT NULL,"
    " seconds_played bigint NOT NULL"
    ");",
};
// Migrate uses the stored version as an index into this array, so a missing step would make it
// read past the end.
static_assert(std::size(kMigrations) == kSchemaVersion, "one migration step for each version");

// The key of the advisory lock that migrations hold, so that of two servers
// opening a new database at once one makes the tables and the other finds
// them made: "gwa!" as a number.
constexpr char kMigrationLock[] = "SELECT pg_advisory_xact_lock(1735877921)";

// Prepared statements are known to the database session by these names: Ready makes them and Run
// calls them.
constexpr char kLoad[] = "gwa_load";
constexpr char kClaim[] = "gwa_claim";
constexpr char kSave[] = "gwa_save";
constexpr char kCount[] = "gwa_count";

// The width of each number column as PostgreSQL sends it in binary form:
// integers, then alive (a boolean), then the three times (bigint).
constexpr int NumberWidth(int number) {
    // ReadRow holds each value's length against this before decoding it, so a column of another
    // width is refused.
    return number < kAliveNumber ? 4 : number == kAliveNumber ? 1 : 8;
}

// Writes PostgreSQL's hexadecimal bytea form: the bytes 82 a0 become \x82a0. Plain bytes would not
// do, since a text parameter ends at its first zero byte and code page 932 need not be valid in
// the database's encoding.
std::string BytesText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "\\x";
    text.reserve(2 + 2 * bytes.size());
    for (const char c : bytes) {
        // Without the cast, a byte such as 0x82 is negative where char is signed, and the shift
        // below would give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

// The alive flag travels among the numbers as 0 or 1, but its column is a boolean, so it is
// written as f or t.
std::string NumberText(int number, int64_t value) {
    return number == kAliveNumber ? (value != 0 ? "t" : "f") : std::to_string(value);
}

// The view points into the character, which must outlive it.
std::string_view OwnerBytes(const StoredCharacter& character) {
    return {reinterpret_cast<const char*>(character.owner.data()), character.owner.size()};
}

// The parameters of a claim: the columns of one character, as text.
std::vector<std::string> ColumnTexts(const StoredCharacter& character) {
    // The order must be that of kCharacterColumns, because the claim pairs these texts with $1 to
    // $17 by position alone.
    std::vector<std::string> texts = {BytesText(character.foldedName), BytesText(character.name),
                                      BytesText(OwnerBytes(character))};
    const CharacterNumbers numbers = NumbersOf(character);
    for (int i = 0; i < kNumberColumns; ++i) {
        texts.push_back(NumberText(i, numbers[i]));
    }
    return texts;
}

// The parameters of a save: one array literal for each column, holding that
// column of every character. Its elements are hexadecimal byte strings,
// numbers and t or f, none of which needs more quoting than given here.
std::vector<std::string> ColumnArrays(std::span<const StoredCharacter> characters) {
    // Turns rows into columns: two characters whose str is 10 and 12 give {10,12} in the array for
    // str. Every array gets one element per character, so unnest lines the same character up
    // across all of them.
    std::vector<std::string> arrays(kColumns, "{");
    for (size_t row = 0; row < characters.size(); ++row) {
        const char* separator = row == 0 ? "" : ",";
        const std::vector<std::string> texts = ColumnTexts(characters[row]);
        for (int column = 0; column < kColumns; ++column) {
            arrays[column] += separator;
            if (column < kByteColumns) {
                // "\\x41" in an array literal is the element \x41.
                arrays[column] += "\"\\" + texts[column] + "\"";
            } else {
                arrays[column] += texts[column];
            }
        }
    }
    for (std::string& array : arrays) {
        array += "}";
    }
    return arrays;
}

// Reads a number in network byte order, as the binary format sends it. The four bytes ff ff ff fe
// first give 4294967294; shifting left by 32 puts their sign bit on top, and the signed shift back
// copies it down, giving -2.
int64_t BigEndian(const char* bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    // Sign-extend the narrower widths.
    const int unused = 64 - 8 * width;
    return unused == 0 ? static_cast<int64_t>(value)
                       : static_cast<int64_t>(value << unused) >> unused;
}

// Messages from libpq end in a newline, which would break up the text they are put into.
std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Takes the place of libpq's default handler, which prints the server's notices to stderr.
void IgnoreNotice(void* /*context*/, const char* /*message*/) {}

}  // namespace

void PostgresStore::ResultEnd::operator()(pg_result* result) const {
    PQclear(result);
}

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& url, std::string& error) {
    // The object owns the connection from the start, so each early return below closes it through
    // the destructor.
    std::unique_ptr<PostgresStore> opened(new PostgresStore());
    // Later words win: the URL may set any of the ones before it.
    const std::string connectTimeout = std::to_string(kConnectTimeoutSeconds);
    const std::string unanswered = std::to_string(kUnansweredMs);
    const char* const keywords[] = {
        "connect_timeout",  "tcp_user_timeout",          "keepalives_idle", "keepalives_interval",
        "keepalives_count", "fallback_application_name", "dbname",          nullptr};
    const char* const values[] = {connectTimeout.c_str(), unanswered.c_str(), "10",   "5", "3",
                                  "gwa-server",           url.c_str(),        nullptr};
    // The last argument, when not zero, lets libpq read dbname as a whole connection URL instead
    // of a plain name. Both arrays end at their null entry and must stay in step.
    opened->connection_ = PQconnectdbParams(keywords, values, 1);
    // Null comes only from a lack of memory. A refused connection still gives an object, which
    // holds the reason and has to be closed.
    if (opened->connection_ == nullptr) {
        error = "cannot reach the store's PostgreSQL database: out of memory";
        return nullptr;
    }
    if (PQstatus(opened->connection_) != CONNECTION_OK) {
        error = "cannot reach the store's PostgreSQL database: " +
                Trimmed(PQerrorMessage(opened->connection_));
        return nullptr;
    }
    PQsetNoticeProcessor(opened->connection_, IgnoreNotice, nullptr);
    // Has to come before Ready, since the statements cannot be prepared until the characters table
    // exists.
    if (!opened->Migrate(error)) {
        return nullptr;
    }
    if (!opened->Ready()) {
        error = "cannot open the store " + opened->Description() + ": " + opened->lastError_;
        return nullptr;
    }
    return opened;
}

PostgresStore::~PostgresStore() {
    // PQfinish accepts null, so an object that never got a connection can be destroyed too.
    PQfinish(connection_);
}

std::string PostgresStore::Description() const {
    // A host that starts with a slash is the folder of a local socket and is shown alone; others
    // are shown as host:port.
    const char* host = PQhost(connection_);
    const std::string place =
        host != nullptr && host[0] == '/'
            ? std::string(host)
            : std::string(host != nullptr ? host : "") + ":" + PQport(connection_);
    return std::string("PostgreSQL database \"") + PQdb(connection_) + "\" at " + place;
}

// Runs every step in one transaction, so a failure anywhere leaves the database as it was. Once
// `migrated` turns false the later steps are skipped and control falls through to the rollback.
bool PostgresStore::Migrate(std::string& error) {
    // The version is read only after the lock is held, so a server that waited here sees the
    // tables the other one made. The lock belongs to the transaction and ends with it. Its SELECT
    // returns a row, hence true.
    bool migrated = Execute("BEGIN", false) && Execute(kMigrationLock, true);
    int64_t version = 0;
    if (migrated) {
        // to_regclass gives NULL for a table that does not exist. Selecting from a missing table
        // would be an error instead, and would abort the transaction.
        const Result known = Execute("SELECT to_regclass('store_version') IS NOT NULL", true);
        migrated = known != nullptr;
        if (migrated && std::strcmp(PQgetvalue(known.get(), 0, 0), "t") == 0) {
            const Result read =
                Execute("SELECT coalesce(max(version), 0) FROM store_version", true);
            migrated = read != nullptr;
            version = migrated ? std::atoll(PQgetvalue(read.get(), 0, 0)) : 0;
        }
    }
    if (migrated) {
        // Checked before any step runs, so a database with a version problem is left unchanged.
        error = VersionProblem(Description(), version);
        migrated = error.empty();
    }
    // A new database has version 0 and starts at kMigrations[0]; one already at kSchemaVersion
    // runs no step.
    for (int64_t step = version; migrated && step < kSchemaVersion; ++step) {
        migrated = Execute(kMigrations[step], false) != nullptr;
    }
    if (migrated && version < kSchemaVersion) {
        // Deleting first keeps the table at one row, whatever version it held before.
        const std::string write =
            "DELETE FROM store_version; INSERT INTO store_version (version) VALUES (" +
            std::to_string(kSchemaVersion) + ")";
        migrated = Execute(write.c_str(), false) != nullptr;
    }
    // COMMIT is sent only when all went well: in an aborted transaction PostgreSQL answers it with
    // a rollback and reports no error.
    if (migrated && Execute("COMMIT", false)) {
        return true;
    }
    // The text is put together before the ROLLBACK, which would replace lastError_ if it failed as
    // well. A message from VersionProblem is kept.
    if (error.empty()) {
        error = "cannot open the store " + Description() + ": " + lastError_;
    }
    Execute("ROLLBACK", false);
    return false;
}

PostgresStore::Result PostgresStore::Execute(const char* sql, bool rows) {
    Result result(PQexec(connection_, sql));
    const ExecStatusType wanted = rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK;
    if (result == nullptr || PQresultStatus(result.get()) != wanted) {
        Failed("statement");
        return nullptr;
    }
    return result;
}

bool PostgresStore::Ready() {
    if (PQstatus(connection_) != CONNECTION_OK) {
        // Prepared statements end with their session, so a new connection needs them all again.
        // PQreset connects with the same parameters as the first time.
        prepared_ = false;
        PQreset(connection_);
        if (PQstatus(connection_) != CONNECTION_OK) {
            Failed("connection");
            return false;
        }
    }
    if (prepared_) {
        return true;
    }
    const std::string columns = kCharacterColumns;
    const std::string load = "SELECT " + columns + " FROM characters WHERE folded_name = $1";
    // For a name already stored, DO NOTHING makes the insert succeed with no row written; Claim
    // tells the two cases apart by the row count.
    const std::string claim = "INSERT INTO characters (" + columns +
                              ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13,"
                              " $14, $15, $16, $17) ON CONFLICT (folded_name) DO NOTHING";
    // A save writes the values of characters their own keys own; the key
    // and the time each was made stay as the claim wrote them.
    const std::string save =
        "UPDATE characters AS c SET name = v.name, sprite_type = v.sprite_type, str = v.str,"
        " intelligence = v.intelligence, dex = v.dex, hp = v.hp, mp = v.mp, st = v.st, x = v.x,"
        " y = v.y, facing = v.facing, alive = v.alive, last_seen = v.last_seen,"
        " seconds_played = v.seconds_played"
        " FROM unnest($1::bytea[], $2::bytea[], $3::bytea[], $4::integer[], $5::integer[],"
        " $6::integer[], $7::integer[], $8::integer[], $9::integer[], $10::integer[],"
        " $11::integer[], $12::integer[], $13::integer[], $14::boolean[], $15::bigint[],"
        " $16::bigint[], $17::bigint[]) AS v(" +
        columns + ") WHERE c.folded_name = v.folded_name AND c.owner = v.owner";
    const std::pair<const char*, std::string> statements[] = {
        {kLoad, load},
        {kClaim, claim},
        {kSave, save},
        {kCount, "SELECT count(*) FROM characters"},
    };
    for (const auto& [name, sql] : statements) {
        // No parameter types are given: the server takes them from the columns in the load and the
        // claim, and from the casts in the save.
        const Result result(PQprepare(connection_, name, sql.c_str(), 0, nullptr));
        if (result == nullptr || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            Failed("prepare");
            return false;
        }
    }
    // Set only once every statement is prepared, so a failure part way is not mistaken for a ready
    // connection.
    prepared_ = true;
    return true;
}

PostgresStore::Result PostgresStore::Run(const char* statement,
                                         const std::vector<std::string>& parameters, bool rows,
                                         bool& retried) {
    // Holds pointers into the caller's strings, which stay alive and unchanged through both tries.
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& parameter : parameters) {
        values.push_back(parameter.c_str());
    }
    const ExecStatusType wanted = rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK;
    retried = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Tells the caller that an earlier try may have taken effect although its answer was lost,
        // which matters to Claim.
        retried = attempt > 0;
        if (!Ready()) {
            return nullptr;
        }
        // The null lengths and formats mean that each parameter is text ending in a zero byte; the
        // final 1 asks for binary results, which ReadRow and Count decode.
        Result result(PQexecPrepared(connection_, statement, static_cast<int>(values.size()),
                                     values.data(), nullptr, nullptr, 1));
        if (result != nullptr && PQresultStatus(result.get()) == wanted) {
            return result;
        }
        Failed(statement);
        // A connection that broke since the last call (the database was
        // restarted) fails its first statement: once more on a new one.
        if (PQstatus(connection_) == CONNECTION_OK) {
            // The connection still works, so the database refused the statement itself, and
            // sending it again would not help.
            return nullptr;
        }
    }
    return nullptr;
}

// Checks the whole row and fills a local character first, so `out` is untouched when the row is
// refused.
bool PostgresStore::ReadRow(pg_result* result, StoredCharacter& out) {
    const auto bytes = [result](int column) {
        return std::string_view(PQgetvalue(result, 0, column),
                                static_cast<size_t>(PQgetlength(result, 0, column)));
    };
    StoredCharacter read;
    CharacterNumbers numbers{};
    // The owner's length must match exactly, because its bytes are copied into an array of fixed
    // size below.
    bool whole = PQnfields(result) == kColumns && bytes(2).size() == read.owner.size();
    for (int i = 0; whole && i < kNumberColumns; ++i) {
        const int column = kByteColumns + i;
        // Width alone is not enough: the text 1234 is four bytes long, just like a binary integer,
        // so the format is checked too. A NULL has length 0 and fails the width.
        whole = PQgetlength(result, 0, column) == NumberWidth(i) && PQfformat(result, column) == 1;
        numbers[i] = whole ? BigEndian(PQgetvalue(result, 0, column), NumberWidth(i)) : 0;
    }
    if (!whole || !SetNumbers(numbers, read)) {
        // A row damaged or changed by hand: its owner must not lose it to a
        // fresh character, so it counts as unreadable, not as missing.
        lastError_ = "load: the row of a character holds values out of their range";
        return false;
    }
    read.foldedName = bytes(0);
    read.name = bytes(1);
    const std::string_view owner = bytes(2);
    std::copy(owner.begin(), owner.end(), read.owner.begin());
    out = std::move(read);
    return true;
}

// Must be called before the next libpq call on this connection, which may replace the message.
void PostgresStore::Failed(const char* what) {
    lastError_ = std::string(what) + ": " + Trimmed(PQerrorMessage(connection_));
}

LoadResult PostgresStore::Load(std::string_view foldedName, StoredCharacter& out) {
    bool retried = false;
    const Result result = Run(kLoad, {BytesText(foldedName)}, true, retried);
    if (result == nullptr) {
        return LoadResult::Unreachable;
    }
    // No rows in a good result means the name is free; a query that failed has returned above, so
    // the two are never confused.
    if (PQntuples(result.get()) == 0) {
        return LoadResult::Missing;
    }
    return ReadRow(result.get(), out) ? LoadResult::Found : LoadResult::Unreachable;
}

ClaimResult PostgresStore::Claim(const StoredCharacter& fresh, StoredCharacter& existing) {
    bool retried = false;
    const Result result = Run(kClaim, ColumnTexts(fresh), false, retried);
    if (result == nullptr) {
        return ClaimResult::Unreachable;
    }
    // PQcmdTuples gives the number of rows written as text: 1 when the name was free, 0 when the
    // conflict rule skipped the insert.
    if (std::strcmp(PQcmdTuples(result.get()), "1") == 0) {
        return ClaimResult::Claimed;
    }
    // The insert does not return the row in its way, so a second statement fetches it, and that
    // one can fail by itself.
    const LoadResult loaded = Load(fresh.foldedName, existing);
    // The first try may have stored the row before its connection broke:
    // the row found is then this very claim.
    if (loaded == LoadResult::Found && retried && existing.owner == fresh.owner &&
        existing.createdAt == fresh.createdAt) {
        return ClaimResult::Claimed;
    }
    return ClaimOfTakenName(loaded, lastError_);
}

bool PostgresStore::Save(std::span<const StoredCharacter> characters) {
    if (characters.empty()) {
        return true;
    }
    bool retried = false;
    // The save sets final values and adds to none, so running it twice gives the same rows and
    // `retried` can be ignored. True means the statement ran, even if it passed some characters
    // over.
    return Run(kSave, ColumnArrays(characters), false, retried) != nullptr;
}

int64_t PostgresStore::Count() {
    bool retried = false;
    const Result result = Run(kCount, {}, true, retried);
    // count(*) is a bigint, so its binary form has to be exactly 8 bytes; anything else counts as
    // unreadable.
    if (result == nullptr || PQntuples(result.get()) != 1 || PQgetlength(result.get(), 0, 0) != 8) {
        return -1;
    }
    return BigEndian(PQgetvalue(result.get(), 0, 0), 8);
}

}  // namespace store
