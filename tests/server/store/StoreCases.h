#pragma once

// The cases both kinds of store must pass alike, run by the SQLite tests and
// the PostgreSQL tests against a store each opens.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/store/CharacterStore.h"

namespace store {

// Shows a character in a failed expectation.
void PrintTo(const StoredCharacter& character, std::ostream* out);

}  // namespace store

namespace storetest {

using OpenFunction = std::function<std::unique_ptr<store::CharacterStore>()>;

// A key of its own for each seed.
protocol::PublicKey KeyOf(uint8_t seed);
// A character as a new player gets it, under `name` with key `seed`.
store::StoredCharacter Fresh(const std::string& name, uint8_t seed);

// Claims, loads, saves and loads again a table of characters: every field at
// its ordinary, smallest and largest value, code page 932 names, "Alice" and
// "ALICE" as one name.
void CheckRoundTrips(store::CharacterStore& store);
// Two store objects claim the same free names at once from two threads: one
// claims each, the other finds it taken by the winner.
void CheckClaimRace(const OpenFunction& open);
// The store holds these characters, exactly.
void ExpectHolds(store::CharacterStore& store, const std::vector<store::StoredCharacter>& stored);

}  // namespace storetest
