#pragma once

// The store of keyed characters: one row per character, found by its folded
// name (protocol::FoldName), owned by the public key that first played it.
// Two kinds stand behind this one interface: SQLite in a file (the default)
// and PostgreSQL at a connection URL. Every call is blocking and made from
// one thread at a time per store object; the server keeps one store object
// for arrivals and one for its saving thread (the Keeper), so that a save
// never holds up an arrival.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "protocol/KeyProof.h"

namespace store {

// A character as the store keeps it.
struct StoredCharacter {
    std::string name;        // code page 932, as the player chose it
    std::string foldedName;  // protocol::FoldName(name): the row's key
    protocol::PublicKey owner{};
    uint8_t spriteType = 0;
    uint16_t str = 0;
    uint16_t intelligence = 0;
    uint16_t dex = 0;
    uint16_t hp = 0;
    uint16_t mp = 0;
    uint16_t st = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t facing = 0;
    bool alive = true;
    int64_t createdAt = 0;  // seconds since 1970, UTC
    int64_t lastSeen = 0;   // seconds since 1970, UTC
    int64_t secondsPlayed = 0;

    bool operator==(const StoredCharacter&) const = default;
};

enum class LoadResult : uint8_t {
    Found,
    Missing,      // no character of that name
    Unreachable,  // the database cannot be read now
};

enum class ClaimResult : uint8_t {
    Claimed,      // the new character is stored: the name is its owner's now
    Taken,        // a character of that name exists (`existing` holds it)
    Unreachable,  // the database cannot be written now
};

class CharacterStore {
  public:
    virtual ~CharacterStore() = default;

    // A row whose values are out of their fields' range (damaged, or
    // changed by hand) loads as Unreachable, never as Missing: its owner
    // must not be handed a fresh character that would take its place.
    virtual LoadResult Load(std::string_view foldedName, StoredCharacter& out) = 0;
    // Stores `fresh` unless its folded name is stored already, as one atomic
    // step: of two keys asking for a free name at once, one claims it.
    virtual ClaimResult Claim(const StoredCharacter& fresh, StoredCharacter& existing) = 0;
    // Writes the values of characters that are stored already, all in one
    // transaction; false (and nothing written) when it failed. The owner and
    // createdAt stay as the claim wrote them; a character whose name is not
    // stored, or is stored under another key, is passed over.
    virtual bool Save(std::span<const StoredCharacter> characters) = 0;
    // How many characters are stored; -1 when the database cannot be read.
    virtual int64_t Count() = 0;
    // Why the last call that failed failed, for the operator's log: the
    // database's own words, never a password. Empty when nothing failed.
    virtual std::string LastError() const { return {}; }
};

// Opens the store `where` names: a postgresql:// (or postgres://) URL, or
// else the path of an SQLite file, made with its folder when missing. The
// schema is made or migrated to this server's version. Empty, with `error`
// saying why, when the store cannot be opened, or is of a newer version than
// this server knows.
std::unique_ptr<CharacterStore> OpenStore(const std::string& where, std::string& error);

// Where the store lives unless --db says: $STATE_DIRECTORY/world.db when
// systemd sets it, else $XDG_STATE_HOME/gwa/world.db, else
// ~/.local/state/gwa/world.db.
std::string DefaultStorePath();

}  // namespace store
