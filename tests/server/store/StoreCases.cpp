#include "tests/server/store/StoreCases.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Console.h"
#include "protocol/PlayerName.h"

namespace store {

void PrintTo(const StoredCharacter& c, std::ostream* out) {
    *out << "{name \"" << platform::EscapeText(c.name.data(), c.name.size()) << "\" owner "
         << static_cast<int>(c.owner[0]) << ".." << static_cast<int>(c.owner[31]) << " sprite "
         << static_cast<int>(c.spriteType) << " str " << c.str << " int " << c.intelligence
         << " dex " << c.dex << " hp " << c.hp << " mp " << c.mp << " st " << c.st << " at (" << c.x
         << "," << c.y << ") facing " << static_cast<int>(c.facing)
         << (c.alive ? " alive" : " dead") << " made " << c.createdAt << " seen " << c.lastSeen
         << " played " << c.secondsPlayed << "}";
}

}  // namespace store

namespace storetest {

using store::ClaimResult;
using store::LoadResult;
using store::StoredCharacter;

protocol::PublicKey KeyOf(uint8_t seed) {
    protocol::PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    }
    return key;
}

StoredCharacter Fresh(const std::string& name, uint8_t seed) {
    StoredCharacter c;
    c.name = name;
    c.foldedName = protocol::FoldName(name);
    c.owner = KeyOf(seed);
    c.spriteType = 3;
    c.str = 60;
    c.intelligence = 70;
    c.dex = 80;
    c.hp = 60;
    c.mp = 70;
    c.st = 80;
    c.x = 15;
    c.y = 15;
    c.facing = 4;
    c.alive = true;
    c.createdAt = 1800000000;
    c.lastSeen = 1800000000;
    c.secondsPlayed = 0;
    return c;
}

namespace {

struct RoundTrip {
    const char* what;
    StoredCharacter claimed;
    StoredCharacter saved;  // the values a later save writes
};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> cases;
    {
        RoundTrip c{"an ordinary character that walked", Fresh("Pirel", 1), {}};
        c.saved = c.claimed;
        c.saved.x = 412;
        c.saved.y = 377;
        c.saved.facing = 2;
        c.saved.hp = 12;
        c.saved.lastSeen += 3600;
        c.saved.secondsPlayed = 3599;
        cases.push_back(c);
    }
    {
        RoundTrip c{"every field at its largest", Fresh("Max", 2), {}};
        c.claimed.spriteType = 255;
        c.claimed.str = c.claimed.intelligence = c.claimed.dex = 65535;
        c.claimed.hp = c.claimed.mp = c.claimed.st = 65535;
        c.claimed.x = c.claimed.y = 65535;
        c.claimed.facing = 255;
        c.claimed.createdAt = INT64_MAX;
        c.claimed.lastSeen = INT64_MAX;
        c.claimed.secondsPlayed = INT64_MAX;
        c.claimed.owner.fill(0xff);
        c.saved = c.claimed;
        c.saved.hp = 0;
        cases.push_back(c);
    }
    {
        RoundTrip c{"every field at its smallest, dead", Fresh("Min", 3), {}};
        c.claimed.spriteType = 0;
        c.claimed.str = c.claimed.intelligence = c.claimed.dex = 0;
        c.claimed.hp = c.claimed.mp = c.claimed.st = 0;
        c.claimed.x = c.claimed.y = 0;
        c.claimed.facing = 0;
        c.claimed.alive = false;
        c.claimed.createdAt = INT64_MIN;
        c.claimed.lastSeen = INT64_MIN;
        c.claimed.secondsPlayed = INT64_MIN;
        c.claimed.owner.fill(0);
        c.saved = c.claimed;
        c.saved.alive = true;
        c.saved.hp = 1;
        cases.push_back(c);
    }
    {
        // Katakana "arisu", and "hyou" whose second byte is a backslash.
        RoundTrip c{"a code page 932 name", Fresh("\x83\x41\x83\x8a\x83\x58\x95\x5c", 4), {}};
        c.saved = c.claimed;
        c.saved.alive = false;
        cases.push_back(c);
    }
    {
        RoundTrip c{"a name of quotes, braces and commas", Fresh("a\"b'c{d},e\\", 5), {}};
        c.saved = c.claimed;
        c.saved.st = 1;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

void CheckRoundTrips(store::CharacterStore& store) {
    const std::vector<RoundTrip> cases = RoundTrips();
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        StoredCharacter existing;
        ASSERT_EQ(store.Claim(c.claimed, existing), ClaimResult::Claimed) << store.LastError();
        StoredCharacter loaded;
        ASSERT_EQ(store.Load(c.claimed.foldedName, loaded), LoadResult::Found) << store.LastError();
        EXPECT_EQ(loaded, c.claimed);
    }
    std::vector<StoredCharacter> saves;
    for (const RoundTrip& c : cases) {
        saves.push_back(c.saved);
    }
    ASSERT_TRUE(store.Save(saves)) << store.LastError();
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        StoredCharacter loaded;
        ASSERT_EQ(store.Load(c.claimed.foldedName, loaded), LoadResult::Found) << store.LastError();
        EXPECT_EQ(loaded, c.saved);
    }
    EXPECT_EQ(store.Count(), static_cast<int64_t>(cases.size()));

    // "ALICE" is Alice's name: another key finds it taken, with Alice's row.
    const StoredCharacter alice = Fresh("Alice", 10);
    StoredCharacter existing;
    ASSERT_EQ(store.Claim(alice, existing), ClaimResult::Claimed) << store.LastError();
    ASSERT_EQ(store.Claim(Fresh("ALICE", 11), existing), ClaimResult::Taken) << store.LastError();
    EXPECT_EQ(existing, alice);
    StoredCharacter loaded;
    EXPECT_EQ(store.Load(protocol::FoldName("aLiCe"), loaded), LoadResult::Found);
    EXPECT_EQ(store.Load(protocol::FoldName("Alicia"), loaded), LoadResult::Missing);
    EXPECT_EQ(store.Count(), static_cast<int64_t>(cases.size()) + 1);

    // A save of Alice's name by another key, or of a name nobody claimed,
    // writes nothing; the make time stays as the claim wrote it.
    StoredCharacter impostor = Fresh("ALICE", 11);
    impostor.hp = 1;
    StoredCharacter unclaimed = Fresh("Nobody", 12);
    StoredCharacter later = alice;
    later.createdAt = 5;
    later.mp = 2;
    const std::vector<StoredCharacter> odd = {impostor, unclaimed, later};
    ASSERT_TRUE(store.Save(odd)) << store.LastError();
    ASSERT_EQ(store.Load(alice.foldedName, loaded), LoadResult::Found);
    StoredCharacter expected = alice;
    expected.mp = 2;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(store.Load(unclaimed.foldedName, loaded), LoadResult::Missing);
    EXPECT_TRUE(store.Save({})) << "an empty batch";
}

void CheckClaimRace(const OpenFunction& open) {
    std::unique_ptr<store::CharacterStore> first = open();
    std::unique_ptr<store::CharacterStore> second = open();
    ASSERT_TRUE(first && second);
    constexpr int kNames = 40;
    std::vector<ClaimResult> firstResults(kNames);
    std::vector<ClaimResult> secondResults(kNames);
    std::vector<StoredCharacter> firstFound(kNames);
    std::vector<StoredCharacter> secondFound(kNames);
    const auto claimAll = [](store::CharacterStore& s, uint8_t seed,
                             std::vector<ClaimResult>& results,
                             std::vector<StoredCharacter>& found) {
        for (int i = 0; i < kNames; ++i) {
            results[i] = s.Claim(Fresh("Racer" + std::to_string(i), seed), found[i]);
        }
    };
    std::thread one([&] { claimAll(*first, 1, firstResults, firstFound); });
    std::thread two([&] { claimAll(*second, 2, secondResults, secondFound); });
    one.join();
    two.join();
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE("Racer" + std::to_string(i));
        const bool firstWon = firstResults[i] == ClaimResult::Claimed;
        EXPECT_EQ(firstResults[i], firstWon ? ClaimResult::Claimed : ClaimResult::Taken);
        EXPECT_EQ(secondResults[i], firstWon ? ClaimResult::Taken : ClaimResult::Claimed);
        const StoredCharacter& lost = firstWon ? secondFound[i] : firstFound[i];
        EXPECT_EQ(lost.owner, KeyOf(firstWon ? 1 : 2)) << "the loser sees the winner's row";
    }
    EXPECT_EQ(first->Count(), kNames);
}

void ExpectHolds(store::CharacterStore& store, const std::vector<StoredCharacter>& stored) {
    EXPECT_EQ(store.Count(), static_cast<int64_t>(stored.size()));
    for (const StoredCharacter& character : stored) {
        StoredCharacter loaded;
        ASSERT_EQ(store.Load(character.foldedName, loaded), LoadResult::Found) << store.LastError();
        EXPECT_EQ(loaded, character);
    }
}

}  // namespace storetest
