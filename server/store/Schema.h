#pragma once

// What both kinds of store share about their schema: its version, kept in
// the one-row table store_version, the columns of a character's row, and how
// a character's numbers go into those columns and come back.

#include <array>
#include <cstdint>
#include <string>

#include "server/store/CharacterStore.h"

namespace store {

// The version this server makes and reads. Each version's tables are made
// by one migration step from the version before (0: an empty database), so
// a store of any older version is brought up to this one at open.
//   1: characters, one row per folded name.
inline constexpr int64_t kSchemaVersion = 1;

// The columns of a character's row in the order both stores read and write
// them, and number their statements' parameters by (1 is folded_name): three
// byte strings (the folded name, the name in code page 932, the public key),
// then the numbers.
inline constexpr char kCharacterColumns[] =
    "folded_name, name, owner, sprite_type, str, intelligence, dex, hp, mp, st, x, y, facing, "
    "alive, created_at, last_seen, seconds_played";
inline constexpr int kByteColumns = 3;
inline constexpr int kNumberColumns = 14;
inline constexpr int kColumns = kByteColumns + kNumberColumns;
// The number columns that hold a truth value (alive), counted among the
// numbers from 0.
inline constexpr int kAliveNumber = 10;

using CharacterNumbers = std::array<int64_t, kNumberColumns>;

CharacterNumbers NumbersOf(const StoredCharacter& character);
// False, changing nothing, when a number is outside its field's range (a
// row written by hand, or a damaged one).
bool SetNumbers(const CharacterNumbers& numbers, StoredCharacter& character);

// What a claim whose name was in use reports, from the load of the row in
// its way: rows are never removed, so a missing one means the store cannot
// be trusted now (kept in `lastError`).
ClaimResult ClaimOfTakenName(LoadResult loaded, std::string& lastError);

// Why a store of `found` cannot be opened by this server, or empty when it
// can (found is this version or older).
std::string VersionProblem(const std::string& where, int64_t found);

}  // namespace store
