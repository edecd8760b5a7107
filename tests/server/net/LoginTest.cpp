// The login's decisions, driven message by message on a clock of the
// test's own, against a store held in memory.

#include "server/net/Login.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/GameRules.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/PlayerName.h"
#include "protocol/Terrain.h"
#include "server/world/Walls.h"

namespace net {
namespace {

using Stage = Login::Stage;

constexpr uint32_t kStart = 4000000000u;  // wraps during the waits
constexpr uint32_t kNameWaitMs = 30000;
constexpr int64_t kWall = 1800000000;

// Characters by folded name; a result set aside stands for a database that
// cannot be reached.
class MemoryStore : public store::CharacterStore {
  public:
    store::LoadResult Load(std::string_view foldedName, store::StoredCharacter& out) override {
        ++loads;
        if (loadAway) {
            return store::LoadResult::Unreachable;
        }
        const auto found = rows.find(std::string(foldedName));
        if (found == rows.end()) {
            return store::LoadResult::Missing;
        }
        out = found->second;
        return store::LoadResult::Found;
    }
    store::ClaimResult Claim(const store::StoredCharacter& fresh,
                             store::StoredCharacter& existing) override {
        if (claimAway) {
            return store::ClaimResult::Unreachable;
        }
        // Another arrival claimed the name between the load and the claim.
        if (claimedMeanwhile) {
            rows[fresh.foldedName] = *claimedMeanwhile;
        }
        const auto found = rows.find(fresh.foldedName);
        if (found != rows.end()) {
            existing = found->second;
            return store::ClaimResult::Taken;
        }
        rows[fresh.foldedName] = fresh;
        return store::ClaimResult::Claimed;
    }
    bool Save(std::span<const store::StoredCharacter>) override { return true; }
    int64_t Count() override { return static_cast<int64_t>(rows.size()); }

    std::map<std::string, store::StoredCharacter> rows;
    bool loadAway = false;
    bool claimAway = false;
    std::optional<store::StoredCharacter> claimedMeanwhile;
    int loads = 0;
};

store::StoredCharacter Drawn() {
    store::StoredCharacter drawn;
    drawn.spriteType = 7;
    drawn.str = drawn.hp = 49;
    drawn.intelligence = drawn.mp = 61;
    drawn.dex = drawn.st = 88;
    drawn.x = protocol::kStartBlock.x;
    drawn.y = protocol::kStartBlock.y;
    drawn.facing = protocol::kFacingDown;
    return drawn;
}

// Alice as her key left her: elsewhere, hurt, another figure.
store::StoredCharacter Kept(const protocol::KeyPair& owner, uint16_t x, uint16_t y,
                            bool alive = true) {
    store::StoredCharacter kept;
    kept.name = "Alice";
    kept.foldedName = protocol::FoldName(kept.name);
    kept.owner = owner.publicKey;
    kept.spriteType = 3;
    kept.str = 70;
    kept.intelligence = 52;
    kept.dex = 43;
    kept.hp = alive ? 20 : 0;
    kept.mp = 11;
    kept.st = 9;
    kept.x = x;
    kept.y = y;
    kept.facing = protocol::kFacingLeft;
    kept.alive = alive;
    kept.createdAt = kWall - 1000;
    kept.secondsPlayed = 600;
    return kept;
}

std::vector<uint8_t> ProofBytes(const protocol::KeyProofMessage& proof) {
    std::vector<uint8_t> bytes(protocol::kMaxMessageLength);
    bytes.resize(protocol::WriteKeyProof(bytes.data(), proof));
    return bytes;
}

std::vector<uint8_t> ModeOnly(uint8_t mode) {
    protocol::KeyProofMessage proof{};
    proof.mode = mode;
    return ProofBytes(proof);
}

class LoginTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(protocol::InitKeys()); }

    Login Make(store::CharacterStore* with, PlayingNames* playing = nullptr) {
        return Login(challenge_, with, playing, Drawn(), kStart, kNameWaitMs);
    }
    void Prove(Login& login, const protocol::KeyPair& key, const std::string& name,
               uint32_t atMs = kStart + 10) {
        Send(login, ProofBytes(protocol::MakeKeyProof(key, challenge_, name)), atMs);
    }
    static void Send(Login& login, const std::vector<uint8_t>& bytes, uint32_t atMs = kStart + 10) {
        login.TakeProof(bytes.data(), atMs, kWall);
    }
    static void ExpectRefusal(Login& login, uint8_t code, const std::string& text) {
        uint8_t got = 0;
        std::string reason;
        ASSERT_TRUE(login.TakeRefusal(got, reason));
        EXPECT_EQ(got, code);
        EXPECT_EQ(reason, text);
        EXPECT_FALSE(login.TakeRefusal(got, reason)) << "each refusal is sent once";
    }

    const protocol::Challenge challenge_ = protocol::MakeChallenge();
    const protocol::KeyPair alice_ = protocol::MakeKeyPair();
    const protocol::KeyPair bob_ = protocol::MakeKeyPair();
    MemoryStore store_;
};

// The waits: an older client's short one, a name being chosen (said once,
// not stretched by saying it again), and the answers that end them.
TEST_F(LoginTest, WaitsBrieflyForAnOlderClientAndLongerForANameBeingChosen) {
    Login silent = Make(&store_);
    silent.Check(kStart + Login::kAnswerWaitMs - 1);
    EXPECT_EQ(silent.GetStage(), Stage::Waiting);
    EXPECT_EQ(silent.MsLeft(kStart + Login::kAnswerWaitMs - 1), 1u);
    silent.Check(kStart + Login::kAnswerWaitMs);
    EXPECT_EQ(silent.GetStage(), Stage::Guest);
    EXPECT_FALSE(silent.KnowsKeys());

    Login early = Make(&store_);
    early.OtherRequest();
    EXPECT_EQ(early.GetStage(), Stage::Guest);
    EXPECT_FALSE(early.KnowsKeys());

    Login guest = Make(&store_);
    Send(guest, ModeOnly(protocol::kProofGuest));
    EXPECT_EQ(guest.GetStage(), Stage::Guest);
    EXPECT_TRUE(guest.KnowsKeys());

    Login typing = Make(&store_);
    Send(typing, ModeOnly(protocol::kProofNameComing), kStart + 100);
    Send(typing, ModeOnly(protocol::kProofNameComing), kStart + 20000);
    typing.Check(kStart + 100 + kNameWaitMs - 1);
    EXPECT_EQ(typing.GetStage(), Stage::Waiting);
    typing.Check(kStart + 100 + kNameWaitMs);
    EXPECT_EQ(typing.GetStage(), Stage::Guest);
    EXPECT_TRUE(typing.KnowsKeys());
    EXPECT_EQ(store_.loads, 0);
}

// A keyed proof's three outcomes in the store, and without one.
TEST_F(LoginTest, AKeyedProofBringsItsOwnCharacterOrAFreshOneClaimed) {
    Login fresh = Make(&store_);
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
    ASSERT_EQ(store_.rows.count("alice"), 1u);
    EXPECT_EQ(store_.rows["alice"].owner, alice_.publicKey);

    // Back under another spelling of the name: her character, as it was.
    store_.rows["alice"] = Kept(alice_, 40, 33);
    Login back = Make(&store_);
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
        store_.rows["alice"] = c.kept;
        Login login = Make(&store_);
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
// another name; a claim lost to a race counts as the name found.
TEST_F(LoginTest, AnotherKeysNameIsRefusedAndAnotherNameMayFollow) {
    store_.rows["alice"] = Kept(alice_, 40, 33);
    Login login = Make(&store_);
    Prove(login, bob_, "alice", kStart + 500);
    EXPECT_EQ(login.GetStage(), Stage::Waiting);
    ExpectRefusal(login, protocol::kRefusedNameOwned, kNameOwnedText);
    // The player is asked for another name: the long wait.
    login.Check(kStart + 500 + kNameWaitMs - 1);
    EXPECT_EQ(login.GetStage(), Stage::Waiting);
    Prove(login, bob_, "Bob", kStart + 20000);
    ASSERT_EQ(login.GetStage(), Stage::Keyed);
    EXPECT_EQ(login.Character().name, "Bob");

    store_.claimedMeanwhile = Kept(alice_, 40, 33);
    store_.claimedMeanwhile->name = "Carol";
    store_.claimedMeanwhile->foldedName = "carol";
    Login race = Make(&store_);
    Prove(race, bob_, "Carol");
    EXPECT_EQ(race.GetStage(), Stage::Waiting);
    ExpectRefusal(race, protocol::kRefusedNameOwned, kNameOwnedText);
    Login ownRace = Make(&store_);
    Prove(ownRace, alice_, "Carol");
    ASSERT_EQ(ownRace.GetStage(), Stage::Keyed);
    EXPECT_TRUE(ownRace.Found());

    // One connection may not read the store without end.
    Login greedy = Make(&store_);
    for (int i = 0; i < Login::kMostRefusedNames; ++i) {
        Prove(greedy, bob_, "Alice");
    }
    EXPECT_EQ(greedy.GetStage(), Stage::Closed);
}

// A stored character plays on one connection at a time: its own key is
// refused it while it is in the world, as another's name, and may have it
// once it has left.
TEST_F(LoginTest, ACharacterInTheWorldAlreadyIsRefusedUntilItLeaves) {
    PlayingNames playing;
    Login first = Make(&store_, &playing);
    Prove(first, alice_, "Alice");
    ASSERT_EQ(first.GetStage(), Stage::Keyed);
    Login second = Make(&store_, &playing);
    Prove(second, alice_, "alice");
    EXPECT_EQ(second.GetStage(), Stage::Waiting);
    ExpectRefusal(second, protocol::kRefusedNameOwned, kPlayingText);
    playing.Give("alice");
    Prove(second, alice_, "Alice");
    EXPECT_EQ(second.GetStage(), Stage::Keyed);
    EXPECT_TRUE(second.Found());
}

// Never a fresh character where the stored one cannot be read or claimed.
TEST_F(LoginTest, AStoreAwayTurnsTheKeyedNewcomerAway) {
    store_.loadAway = true;
    Login load = Make(&store_);
    Prove(load, alice_, "Alice");
    EXPECT_EQ(load.GetStage(), Stage::Closed);
    uint8_t code = 0;
    std::string reason;
    ASSERT_TRUE(load.TakeRefusal(code, reason));
    EXPECT_EQ(code, protocol::kRefusedStoreDown);
    EXPECT_FALSE(reason.empty());

    store_.loadAway = false;
    store_.claimAway = true;
    Login claim = Make(&store_);
    Prove(claim, alice_, "Alice");
    EXPECT_EQ(claim.GetStage(), Stage::Closed);
    ASSERT_TRUE(claim.TakeRefusal(code, reason));
    EXPECT_EQ(code, protocol::kRefusedStoreDown);
    EXPECT_TRUE(store_.rows.empty());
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
        Login login = Make(&store_);
        Send(login, c.bytes);
        EXPECT_EQ(login.GetStage(), Stage::Closed);
        EXPECT_FALSE(login.Why().empty());
        uint8_t code = 0;
        std::string reason;
        EXPECT_FALSE(login.TakeRefusal(code, reason));
    }
    EXPECT_EQ(store_.loads, 0);
    EXPECT_TRUE(store_.rows.empty());
}

// A player back before the saving thread wrote its last values finds them;
// a minute on, they are read from the store again.
TEST_F(LoginTest, TheLockedStoreGivesTheValuesNotedLastForAWhile) {
    auto memory = std::make_unique<MemoryStore>();
    MemoryStore& inner = *memory;
    inner.rows["alice"] = Kept(alice_, 40, 33);
    LockedStore locked(std::move(memory));
    store::StoredCharacter noted = Kept(alice_, 41, 33);
    locked.Remember(noted, kStart);
    store::StoredCharacter read;
    ASSERT_EQ(locked.Load("alice", read), store::LoadResult::Found);
    EXPECT_EQ(read.x, 41);
    EXPECT_EQ(inner.loads, 0);

    store::StoredCharacter bob = Kept(bob_, 10, 10);
    bob.foldedName = "bob";
    locked.Remember(bob, kStart + LockedStore::kRememberMs + 1);
    ASSERT_EQ(locked.Load("alice", read), store::LoadResult::Found);
    EXPECT_EQ(read.x, 40);
    EXPECT_EQ(inner.loads, 1);
}

}  // namespace
}  // namespace net
