/*
 * Turns a character's numeric fields into one fixed array of int64_t and back, so that a store can
 * bind and read them in a loop by column position. Values coming back are range-checked before any
 * is narrowed. The rest settles two outcomes for a store: what a refused claim reports, and
 * whether a schema version is too new to open.
 */
#include "server/store/Schema.h"

#include <limits>

namespace store {
namespace {

template <typename Field>
bool InRange(int64_t value) {
    // The limits are compared as int64_t, so Field must fit in it: the maximum of uint64_t would
    // become -1 and refuse every value.
    return value >= static_cast<int64_t>(std::numeric_limits<Field>::min()) &&
           value <= static_cast<int64_t>(std::numeric_limits<Field>::max());
}

}  // namespace

CharacterNumbers NumbersOf(const StoredCharacter& c) {
    // The order must match kCharacterColumns after its byte columns: SqliteStore binds entry i to
    // parameter 4 + i, so alive, entry 10, goes to ?14.
    return {
        c.spriteType, c.str,    c.intelligence,  c.dex,       c.hp,       c.mp,           c.st, c.x,
        c.y,          c.facing, c.alive ? 1 : 0, c.createdAt, c.lastSeen, c.secondsPlayed};
}

bool SetNumbers(const CharacterNumbers& n, StoredCharacter& c) {
    // Checked before the casts, which would wrap: an hp of 65536 would come back as 0.
    const bool inRange =
        InRange<uint8_t>(n[0]) && InRange<uint16_t>(n[1]) && InRange<uint16_t>(n[2]) &&
        InRange<uint16_t>(n[3]) && InRange<uint16_t>(n[4]) && InRange<uint16_t>(n[5]) &&
        InRange<uint16_t>(n[6]) && InRange<uint16_t>(n[7]) && InRange<uint16_t>(n[8]) &&
        InRange<uint8_t>(n[9]) && (n[kAliveNumber] == 0 || n[kAliveNumber] == 1);
    if (!inRange) {
        return false;
    }
    c.spriteType = static_cast<uint8_t>(n[0]);
    c.str = static_cast<uint16_t>(n[1]);
    c.intelligence = static_cast<uint16_t>(n[2]);
    c.dex = static_cast<uint16_t>(n[3]);
    c.hp = static_cast<uint16_t>(n[4]);
    c.mp = static_cast<uint16_t>(n[5]);
    c.st = static_cast<uint16_t>(n[6]);
    c.x = static_cast<uint16_t>(n[7]);
    c.y = static_cast<uint16_t>(n[8]);
    c.facing = static_cast<uint8_t>(n[9]);
    c.alive = n[kAliveNumber] == 1;
    c.createdAt = n[11];
    c.lastSeen = n[12];
    c.secondsPlayed = n[13];
    return true;
}

ClaimResult ClaimOfTakenName(LoadResult loaded, std::string& lastError) {
    switch (loaded) {
        case LoadResult::Found:
            return ClaimResult::Taken;
        case LoadResult::Missing:
            lastError = "claim: the name is taken, but its row cannot be found";
            return ClaimResult::Unreachable;
        // The failed load has already left its reason in lastError, which is kept.
        case LoadResult::Unreachable:
            break;
    }
    return ClaimResult::Unreachable;
}

std::string VersionProblem(const std::string& where, int64_t found) {
    // Version 0, an empty database, passes too; Migrate takes the empty string as leave to go on.
    if (found <= kSchemaVersion) {
        return "";
    }
    return "the store " + where + " is of schema version " + std::to_string(found) +
           ", newer than this server's version " + std::to_string(kSchemaVersion) +
           ": it was written by a newer server; run that one, or restore a backup";
}

}  // namespace store
