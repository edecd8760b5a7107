// The login's decisions, driven message by message on a clock of the
// test's own, against a real SQLite store in a folder of the test's own.
// Its runs on a PostgreSQL server that is away are in LoginPostgresTest.cpp.

#include "server/net/Login.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Console.h"
#include "protocol/Messages.h"
#include "protocol/Terrain.h"
#include "server/world/Walls.h"
#include "tests/server/net/LoginDriver.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/ScratchFolder.h"

namespace net {
namespace {

// Logins on a store in an SQLite file of the test's own.
class LoginTest : public testing::Test, protected LoginDriver {
  protected:
    void SetUp() override {
        ASSERT_TRUE(protocol::InitKeys());
        ASSERT_TRUE(folder_.IsReady());
        store_ = storetest::Open(path_);
        ASSERT_TRUE(store_);
    }

    // Stores Alice's character with these values, as a claim and a save
    // leave it.
    void Keep(const store::StoredCharacter& kept) {
        store::StoredCharacter existing;
        ASSERT_NE(store_->Claim(kept, existing), store::ClaimResult::Unreachable)
            << store_->LastError();
        ASSERT_TRUE(store_->Save(std::vector<store::StoredCharacter>{kept})) << store_->LastError();
    }
    // What the store holds under the folded name.
    store::StoredCharacter Held(const std::string& foldedName) {
        store::StoredCharacter held;
        EXPECT_EQ(store_->Load(foldedName, held), store::LoadResult::Found) << foldedName;
        return held;
    }

    testsupport::ScratchFolder folder_{"gwa-login"};
    const std::string path_ = folder_.Path() + "/world.db";
    std::unique_ptr<store::CharacterStore> store_;
};

// The waits: an older client's short one, a name being chosen (said once,
// not stretched by saying it again), and the answers that end them.
TEST_F(LoginTest, WaitsBrieflyForAnOlderClientAndLongerForANameBeingChosen) {
    Login silent = Make(store_.get());
    silent.Check(kStart + Login::kAnswerWaitMs - 1);
    EXPECT_EQ(silent.GetStage(), Stage::Waiting);
    EXPECT_EQ(silent.MsLeft(kStart + Login::kAnswerWaitMs - 1), 1u);
    silent.Check(kStart + Login::kAnswerWaitMs);
    EXPECT_EQ(silent.GetStage(), Stage::Guest);
    EXPECT_FALSE(silent.KnowsKeys());

    Login early = Make(store_.get());
    early.OtherRequest();
    EXPECT_EQ(early.GetStage(), Stage::Guest);
    EXPECT_FALSE(early.KnowsKeys());

    Login guest = Make(store_.get());
    Send(guest, ModeOnly(protocol::kProofGuest));
    EXPECT_EQ(guest.GetStage(), Stage::Guest);
    EXPECT_TRUE(guest.KnowsKeys());

    Login typing = Make(store_.get());
    Send(typing, ModeOnly(protocol::kProofNameComing), kStart + 100);
    Send(typing, ModeOnly(protocol::kProofNameComing), kStart + 20000);
    typing.Check(kStart + 100 + kNameWaitMs - 1);
    EXPECT_EQ(typing.GetStage(), Stage::Waiting);
    typing.Check(kStart + 100 + kNameWaitMs);
    EXPECT_EQ(typing.GetStage(), Stage::Guest);
    EXPECT_TRUE(typing.KnowsKeys());

    // A name's wait as short as the answer's (--dead-peer-seconds 1): said
    // again, it still does not go on.
    Login brief(challenge_, store_.get(), nullptr, Drawn(), kStart, Login::kAnswerWaitMs);
    Send(brief, ModeOnly(protocol::kProofNameComing), kStart + 500);
    Send(brief, ModeOnly(protocol::kProofNameComing), kStart + 1400);
    brief.Check(kStart + 500 + Login::kAnswerWaitMs);
    EXPECT_EQ(brief.GetStage(), Stage::Guest);
    EXPECT_EQ(store_->Count(), 0);
}

// A keyed proof's three outcomes in the store, and without one.
TEST_F(LoginTest, AKeyedProofBringsItsOwnCharacterOrAFreshOneClaimed) {
    Login fresh = Make(store_.get());
    Prove(fresh, alice_, "Alice");
    ASSERT_EQ(fresh.GetStage(), Stage::Keyed);
    EXPECT_TRUE(fresh.Stored());
    EXPECT_FALSE(fresh.Found());
    const store::StoredCharacter& made = fresh.Character();
    EXPECT_EQ(made.name, "Alice");
    EXPECT_EQ(made.foldedName, "alice");
    EXPECT_EQ(made.owner, alice_.publicKey);
    EXPECT_EQ(made.spriteType, 7);
    EXPECT_EQ(made.str, 49);
    EXPECT_EQ(made.createdAt, kWall);
    const store::StoredCharacter held = Held("alice");
    EXPECT_EQ(held.name, "Alice");
    EXPECT_EQ(held.owner, alice_.publicKey);
    EXPECT_EQ(ValuesOf(held), ValuesOf(made));
    EXPECT_EQ(held.createdAt, kWall);

    // Back under another spelling of the name: her character, as it was.
    ASSERT_NO_FATAL_FAILURE(Keep(Kept(alice_, 40, 33)));
    Login back = Make(store_.get());
    Prove(back, alice_, "ALICE");
    ASSERT_EQ(back.GetStage(), Stage::Keyed);
    EXPECT_TRUE(back.Found());
    EXPECT_EQ(back.Character().name, "Alice");
    EXPECT_EQ(ValuesOf(back.Character()), ValuesOf(Kept(alice_, 40, 33)));
    EXPECT_EQ(back.Character().secondsPlayed, 600);

    Login unkept = Make(nullptr);
    Prove(unkept, alice_, "Alice");
    ASSERT_EQ(unkept.GetStage(), Stage::Keyed);
    EXPECT_FALSE(unkept.Stored());
    EXPECT_EQ(unkept.Character().owner, alice_.publicKey);
    EXPECT_EQ(unkept.Character().str, 49);
}

// A kept cell that is a wall now, or outside where anyone may walk: the
// start block; the dead come back dead where they fell.
TEST_F(LoginTest, AKeptCharacterStandsWhereItMayAndTheDeadStayDead) {
    constexpr int kWallX = 300, kWallY = 301;
    std::vector<uint16_t> tiles(static_cast<size_t>(protocol::kWorldCells) * protocol::kWorldCells,
                                0);
    tiles[static_cast<size_t>(kWallY) * protocol::kWorldCells + kWallX] =
        protocol::kBlockingTiles[6].first;
    world::Walls::Load(tiles);
    struct Case {
        const char* what;
        store::StoredCharacter kept;
        uint16_t x, y;
    };
    const Case cases[] = {
        {"an open cell", Kept(alice_, 500, 600), 500, 600},
        {"a wall", Kept(alice_, kWallX, kWallY), protocol::kStartBlock.x, protocol::kStartBlock.y},
        {"below the range", Kept(alice_, 6, 600), protocol::kStartBlock.x, protocol::kStartBlock.y},
        {"above the range", Kept(alice_, 500, 993), protocol::kStartBlock.x,
         protocol::kStartBlock.y},
        {"dead where it fell", Kept(alice_, 77, 88, false), 77, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Keep(c.kept));
        Login login = Make(store_.get());
        Prove(login, alice_, "Alice");
        ASSERT_EQ(login.GetStage(), Stage::Keyed);
        EXPECT_EQ(login.Character().x, c.x);
        EXPECT_EQ(login.Character().y, c.y);
        EXPECT_EQ(login.Character().alive, c.kept.alive);
        EXPECT_EQ(login.Character().hp, c.kept.hp);
    }
    world::Walls::Clear();
}

// Another key's name is refused, and the same connection may then prove
// another name, a few times.
TEST_F(LoginTest, AnotherKeysNameIsRefusedAndAnotherNameMayFollow) {
    ASSERT_NO_FATAL_FAILURE(Keep(Kept(alice_, 40, 33)));
    // Nor a name that only looks like hers.
    Login lookalike = Make(store_.get());
    Prove(lookalike, bob_, " Alice ");
    EXPECT_EQ(lookalike.GetStage(), Stage::Waiting);
    ExpectRefusal(lookalike, protocol::kRefusedNameOwned, kNameOwnedText);
    Login login = Make(store_.get());
    Prove(login, bob_, "alice", kStart + 500);
    EXPECT_EQ(login.GetStage(), Stage::Waiting);
    ExpectRefusal(login, protocol::kRefusedNameOwned, kNameOwnedText);
    // The player is asked for another name: the long wait.
    login.Check(kStart + 500 + kNameWaitMs - 1);
    EXPECT_EQ(login.GetStage(), Stage::Waiting);
    Prove(login, bob_, "Bob", kStart + 20000);
    ASSERT_EQ(login.GetStage(), Stage::Keyed);
    EXPECT_EQ(login.Character().name, "Bob");
    EXPECT_EQ(Held("bob").owner, bob_.publicKey);
    EXPECT_EQ(Held("alice").owner, alice_.publicKey);

    // One connection may not read the store without end.
    Login greedy = Make(store_.get());
    for (int i = 0; i < Login::kMostRefusedNames; ++i) {
        Prove(greedy, bob_, "Alice");
    }
    EXPECT_EQ(greedy.GetStage(), Stage::Closed);
}

// Two arrivals prove one free name at the same moment, each through a store
// object of its own on the one file, as two servers' would: one claims it.
// The other finds it stored when it looks, or loses the claim to the first;
// either way another key is refused the name, and the same key gets the
// character found.
TEST_F(LoginTest, TwoArrivalsAtOnceForOneNameMakeOneCharacter) {
    constexpr int kRounds = 20;
    const std::unique_ptr<store::CharacterStore> other = storetest::Open(path_);
    ASSERT_TRUE(other);
    for (int round = 0; round < kRounds; ++round) {
        const bool sameKey = round % 2 == 1;
        SCOPED_TRACE(std::to_string(round) + (sameKey ? ": the same key" : ": another key"));
        const std::string name = "Carol" + std::to_string(round);
        const protocol::KeyPair& secondKey = sameKey ? alice_ : bob_;
        Login first = Make(store_.get());
        Login second = Make(other.get());
        std::latch ready(2);
        std::thread racer([&] {
            ready.arrive_and_wait();
            Prove(second, secondKey, name);
        });
        ready.arrive_and_wait();
        Prove(first, alice_, name);
        racer.join();

        const bool firstClaimed = first.GetStage() == Stage::Keyed && !first.Found();
        Login& winner = firstClaimed ? first : second;
        Login& loser = firstClaimed ? second : first;
        ASSERT_EQ(winner.GetStage(), Stage::Keyed);
        EXPECT_FALSE(winner.Found());
        EXPECT_EQ(Held(protocol::FoldName(name)).owner, winner.Character().owner);
        if (sameKey) {
            ASSERT_EQ(loser.GetStage(), Stage::Keyed);
            EXPECT_TRUE(loser.Found());
            EXPECT_EQ(loser.Character().owner, alice_.publicKey);
        } else {
            EXPECT_EQ(loser.GetStage(), Stage::Waiting);
            ExpectRefusal(loser, protocol::kRefusedNameOwned, kNameOwnedText);
        }
    }
    EXPECT_EQ(store_->Count(), kRounds);
}

// A stored character plays on one connection at a time: its own key is
// refused it while it is in the world, as another's name, and may have it
// once it has left.
TEST_F(LoginTest, ACharacterInTheWorldAlreadyIsRefusedUntilItLeaves) {
    PlayingNames playing;
    Login first = Make(store_.get(), &playing);
    Prove(first, alice_, "Alice");
    ASSERT_EQ(first.GetStage(), Stage::Keyed);
    Login second = Make(store_.get(), &playing);
    Prove(second, alice_, "alice");
    EXPECT_EQ(second.GetStage(), Stage::Waiting);
    ExpectRefusal(second, protocol::kRefusedNameOwned, kPlayingText);
    playing.Give("alice");
    Prove(second, alice_, "Alice");
    EXPECT_EQ(second.GetStage(), Stage::Keyed);
    EXPECT_TRUE(second.Found());
}

// A takeover whose handover missed (the character left meanwhile, and another
// connection took it since) is refused as playing; a proof of another of the
// key's characters in the world may still take that one over.
TEST_F(LoginTest, AMissedTakeoverLeavesTheNextProofFreeToTakeOver) {
    PlayingNames playing;
    for (const char* name : {"Alice", "Bob"}) {
        Login playingOne = Make(store_.get(), &playing);
        playingOne.TakeOverWith(std::make_shared<Seat>(std::weak_ptr<world::Avatar>{}));
        Prove(playingOne, alice_, name);
        ASSERT_EQ(playingOne.GetStage(), Stage::Keyed) << name;
    }
    Login again = Make(store_.get(), &playing);
    again.TakeOverWith(std::make_shared<Seat>(std::weak_ptr<world::Avatar>{}));
    Prove(again, alice_, "Alice");
    ASSERT_EQ(again.GetStage(), Stage::TakingOver);
    again.TakeOverMissed(kStart + 20);
    EXPECT_EQ(again.GetStage(), Stage::Waiting);
    ExpectRefusal(again, protocol::kRefusedNameOwned, kPlayingText);
    Prove(again, alice_, "Bob", kStart + 30);
    EXPECT_EQ(again.GetStage(), Stage::TakingOver);
    EXPECT_EQ(again.Character().name, "Bob");
}

// Never a fresh character where the name cannot be claimed: another writer
// of the file (a backup, a second server) holds its write lock past the
// store's wait for it. A store that cannot be read is in
// LoginPostgresTest.cpp.
TEST_F(LoginTest, AStoreThatCannotBeWrittenTurnsTheKeyedNewcomerAway) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Login claim = Make(store_.get());
    Prove(claim, alice_, "Alice");
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    ExpectStoreDown(claim);
    EXPECT_EQ(store_->Count(), 0);
}

// What no honest client sends closes the connection, and asks the store
// nothing: a proof over another connection's challenge (a replay), a
// signature that does not hold, names the rule refuses, an unknown mode.
TEST_F(LoginTest, AProofThatDoesNotHoldClosesTheConnection) {
    protocol::KeyProofMessage tampered = protocol::MakeKeyProof(alice_, challenge_, "Alice");
    tampered.name[0] = 'B';
    protocol::KeyProofMessage otherKey = protocol::MakeKeyProof(alice_, challenge_, "Alice");
    std::copy(bob_.publicKey.begin(), bob_.publicKey.end(), otherKey.publicKey);
    protocol::KeyProofMessage unterminated{};
    unterminated.mode = protocol::kProofKeyed;
    std::fill(std::begin(unterminated.name), std::end(unterminated.name), 'a');
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"replayed",
         ProofBytes(protocol::MakeKeyProof(alice_, protocol::MakeChallenge(), "Alice"))},
        {"tampered name", ProofBytes(tampered)},
        {"another key", ProofBytes(otherKey)},
        {"a control byte", ProofBytes(protocol::MakeKeyProof(alice_, challenge_, "Al\x01ice"))},
        {"blank", ProofBytes(protocol::MakeKeyProof(alice_, challenge_, "   "))},
        {"too long", ProofBytes(unterminated)},
        {"unknown mode", ModeOnly(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Login login = Make(store_.get());
        Send(login, c.bytes);
        EXPECT_EQ(login.GetStage(), Stage::Closed);
        EXPECT_FALSE(login.Why().empty());
        uint8_t code = 0;
        std::string reason;
        EXPECT_FALSE(login.TakeRefusal(code, reason));
    }
    EXPECT_EQ(store_->Count(), 0);
}

// A banned key's proof is answered with the ban's reason, as the ban list
// keeps it (escaped, up to 200 bytes), and the connection closed before the
// store is read; the text fits a refusal, a long reason losing its end
// between two characters or escapes, never inside one.
TEST_F(LoginTest, ABannedKeyIsToldWhyInARefusalThatFits) {
    const std::string prefix = "You are banned from this server: ";
    std::string accents;  // "é" a hundred times: 200 bytes of UTF-8
    for (int i = 0; i < 100; ++i) {
        accents += "\xc3\xa9";
    }
    const std::string escapes = platform::EscapeText(std::string(50, '\x01'));  // 200 bytes
    const std::string fitting(protocol::kMaxRefusalTextLength - prefix.size(), 'x');
    const struct {
        const char* what;
        std::string reason;
        std::string told;
    } cases[] = {
        {"no reason", "", "You are banned from this server"},
        {"a reason", "spamming the square", prefix + "spamming the square"},
        {"a reason that just fits", fitting, prefix + fitting},
        {"one byte more", fitting + "y", prefix + fitting},
        {"long UTF-8", accents, prefix + accents.substr(0, 166)},
        {"long escapes", escapes, prefix + escapes.substr(0, 164)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Login login = Make(store_.get());
        login.CheckBansWith([&](const protocol::PublicKey& key, std::string& reason) {
            reason = BannedText(c.reason);
            return key == bob_.publicKey;
        });
        Prove(login, bob_, "Bob");
        EXPECT_EQ(login.GetStage(), Stage::Closed);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusal(login, protocol::kRefusedBanned, c.told));
    }
    EXPECT_EQ(store_->Count(), 0);

    Login alice = Make(store_.get());
    alice.CheckBansWith([&](const protocol::PublicKey& key, std::string& reason) {
        reason = BannedText("");
        return key == bob_.publicKey;
    });
    Prove(alice, alice_, "Alice");
    EXPECT_EQ(alice.GetStage(), Stage::Keyed);
}

// A player back before the saving thread wrote its last values finds them;
// a minute on, they are read from the store again.
TEST_F(LoginTest, TheLockedStoreGivesTheValuesNotedLastForAWhile) {
    ASSERT_NO_FATAL_FAILURE(Keep(Kept(alice_, 40, 33)));
    LockedStore locked(storetest::Open(path_));
    locked.Remember(Kept(alice_, 41, 33), kStart);
    store::StoredCharacter read;
    ASSERT_EQ(locked.Load("alice", read), store::LoadResult::Found);
    EXPECT_EQ(read.x, 41);
    EXPECT_EQ(Held("alice").x, 40) << "the saving thread has not written it";

    store::StoredCharacter bob = Kept(bob_, 10, 10);
    bob.foldedName = "bob";
    locked.Remember(bob, kStart + LockedStore::kRememberMs + 1);
    ASSERT_EQ(locked.Load("alice", read), store::LoadResult::Found);
    EXPECT_EQ(read.x, 40);
}

}  // namespace
}  // namespace net
