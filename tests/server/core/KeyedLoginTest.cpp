// Keys over the wire, and the keyed characters the real server keeps: bots
// that prove keys, guests, and bots that answer nothing, as a client that
// predates keys; characters played, left, come back to, across an orderly
// stop and a kill -9, in an SQLite file and in a PostgreSQL server of the
// test's own. Every wait is bounded.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/net/ClientThread.h"
#include "server/net/Login.h"
#include "server/store/CharacterStore.h"
#include "server/store/Keeper.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using bots::Bot;
using bots::Message;
using Clock = std::chrono::steady_clock;

constexpr char kHost[] = "127.0.0.1";

// A folder of the test's own in the temporary folder, removed with it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "gwa-kept-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The values a record carries from one game to the next.
struct Kept {
    uint8_t sprite;
    uint16_t str, intelligence, dex, hp, mp, st, x, y;
    uint8_t facing, alive;
    bool operator==(const Kept&) const = default;
};
Kept KeptOf(const protocol::CharacterRecord& r) {
    return {r.spriteType, r.str,         r.intelligence, r.dex,    r.hp,   r.mp,
            r.st,         r.worldBlockX, r.worldBlockY,  r.facing, r.alive};
}
std::ostream& operator<<(std::ostream& out, const Kept& k) {
    return out << "sprite " << int{k.sprite} << " str " << k.str << " int " << k.intelligence
               << " dex " << k.dex << " hp " << k.hp << " mp " << k.mp << " st " << k.st << " at "
               << k.x << "," << k.y << " facing " << int{k.facing} << " alive " << int{k.alive};
}

std::unique_ptr<Bot> Keyed(ServerProcess& server, const protocol::KeyPair& key,
                           const std::string& name) {
    auto bot = std::make_unique<Bot>();
    EXPECT_TRUE(bot->Open(kHost, server.Port()));
    bot->AnswerKeyed(key, name);
    return bot;
}

void StopInOrder(ServerProcess& server) {
    server.Terminate();
    int code = -1;
    EXPECT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 0) << server.Errors();
}

// Play keyed, take a hit, walk, leave; come back at once (before the save),
// and again after an orderly stop and a start on the same store: the same
// figure, values, cell and health each time.
void PlayLeaveAndComeBack(const std::string& where) {
    const int64_t startedAt = platform::WallSeconds();
    ServerProcess server;
    // She leaves at once, as with no linger time: her next game is an
    // arrival of the stored character.
    ASSERT_TRUE(server.Start({{"--db", where, "--linger-seconds", "0"}})) << server.Errors();
    const protocol::KeyPair key = protocol::MakeKeyPair();
    auto alice = Keyed(server, key, "Alice");
    ASSERT_TRUE(alice->ReadRecord());
    EXPECT_STREQ(alice->Record().name, "Alice");
    EXPECT_TRUE(server.WaitForOutput("key proved: Alice (new)"));

    // One hit from a guest beside her, then it stops.
    Bot attacker;
    ASSERT_TRUE(attacker.Connect(kHost, server.Port()));
    ASSERT_TRUE(attacker.SendConfig(protocol::kConfigAttackOn));
    ASSERT_TRUE(attacker.AttackTo(alice->Id()));
    Message hit;
    ASSERT_TRUE(alice->WaitFor(
        [](const Message& m) { return m.Type() == protocol::RC_RECV_MYSTATUS; }, hit));
    ASSERT_TRUE(attacker.SendConfig(protocol::kConfigAttackOff));
    std::vector<Message> ignored;
    ASSERT_TRUE(attacker.Sync(ignored));
    for (const protocol::Direction step :
         {protocol::Direction::Right, protocol::Direction::Right, protocol::Direction::Right,
          protocol::Direction::Down, protocol::Direction::Left}) {
        ASSERT_TRUE(alice->Step(step));
    }
    ASSERT_TRUE(alice->Sync(ignored));
    Kept left = KeptOf(alice->Record());
    left.hp = protocol::ReadThreeValues(hit.Data()).first;
    left.x = 17;
    left.y = 16;
    left.facing = protocol::kFacingLeft;
    ASSERT_LT(left.hp, left.str);
    alice->Close();
    ASSERT_TRUE(server.WaitForOutput("ClientThread exit", 1));

    auto back = Keyed(server, key, "alice");
    ASSERT_TRUE(back->ReadRecord());
    EXPECT_STREQ(back->Record().name, "Alice");
    EXPECT_EQ(KeptOf(back->Record()), left);
    EXPECT_TRUE(server.WaitForOutput("key proved: Alice (found)"));
    back->Close();
    attacker.Close();
    StopInOrder(server);

    ASSERT_TRUE(server.Start({{"--db", where}})) << server.Errors();
    auto again = Keyed(server, key, "Alice");
    ASSERT_TRUE(again->ReadRecord());
    EXPECT_EQ(KeptOf(again->Record()), left);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    again->Close();
    StopInOrder(server);

    // When she was made, last seen, and the time she played (a second at
    // least, in the last game).
    std::string error;
    const std::unique_ptr<store::CharacterStore> kept = store::OpenStore(where, error);
    ASSERT_TRUE(kept) << error;
    store::StoredCharacter row;
    ASSERT_EQ(kept->Load("alice", row), store::LoadResult::Found);
    EXPECT_EQ(row.owner, key.publicKey);
    EXPECT_GE(row.createdAt, startedAt);
    EXPECT_GE(row.lastSeen, row.createdAt + 1);
    EXPECT_LE(row.lastSeen, platform::WallSeconds());
    EXPECT_GE(row.secondsPlayed, 1);
}

TEST(KeptCharacter, ComesBackAsItLeftInAnSqliteFile) {
    ASSERT_TRUE(protocol::InitKeys());
    TempFolder folder;
    PlayLeaveAndComeBack(folder.File("world.db"));
}

class KeptOnPostgres : public testsupport::PostgresTest {};

TEST_F(KeptOnPostgres, ComesBackAsItLeft) {
    ASSERT_TRUE(protocol::InitKeys());
    PlayLeaveAndComeBack(Postgres().Url());
}

// The first key owns a name: a second key asking for it, in any case, is
// refused with the reason and may then take another on the same
// connection; a guest may not take it either, told so when it knows keys;
// and its own key may not play it twice at once.
TEST(KeptCharacter, AnOwnedNameIsRefusedToAnotherKeyAndToGuests) {
    ASSERT_TRUE(protocol::InitKeys());
    TempFolder folder;
    ServerProcess server;
    // No linger time: a second connection of her key would take her over.
    ASSERT_TRUE(server.Start({{"--db", folder.File("world.db"), "--linger-seconds", "0"}}))
        << server.Errors();
    const protocol::KeyPair aliceKey = protocol::MakeKeyPair();
    const protocol::KeyPair bobKey = protocol::MakeKeyPair();
    auto alice = Keyed(server, aliceKey, "Alice");
    ASSERT_TRUE(alice->ReadRecord());

    auto bob = Keyed(server, bobKey, "ALICE");
    EXPECT_FALSE(bob->ReadRecord());
    EXPECT_EQ(bob->RefusalCode(), protocol::kRefusedNameOwned);
    EXPECT_EQ(bob->RefusalText(), "That name belongs to another player");
    ASSERT_TRUE(bob->ProveKey(bobKey, "Bob"));
    ASSERT_TRUE(bob->ReadRecord());
    EXPECT_STREQ(bob->Record().name, "Bob");
    // Her own key, on a second connection while she plays, is refused too:
    // two games of one character would save over each other.
    auto twice = Keyed(server, aliceKey, "Alice");
    EXPECT_FALSE(twice->ReadRecord());
    EXPECT_EQ(twice->RefusalCode(), protocol::kRefusedNameOwned);
    EXPECT_EQ(twice->RefusalText(), "That character is in the world already");

    Bot guest;
    ASSERT_TRUE(guest.Connect(kHost, server.Port()));
    ASSERT_TRUE(guest.SendMyName("alice"));
    Message refusal;
    ASSERT_TRUE(
        guest.WaitFor([](const Message& m) { return m.Type() == protocol::RC_REFUSAL; }, refusal));
    EXPECT_EQ(protocol::ReadRefusal(refusal.Data()).code, protocol::kRefusedNameOwned);
    Bot older;
    older.AnswerNothing();
    ASSERT_TRUE(older.Connect(kHost, server.Port(), net::Login::kAnswerWaitMs + 3000));
    ASSERT_TRUE(older.SendMyName("Alice"));
    std::vector<Message> toOlder;
    ASSERT_TRUE(older.Sync(toOlder));
    for (const Message& m : toOlder) {
        EXPECT_LT(m.Type(), protocol::kFirstKeyedType) << int{m.Type()};
    }
    EXPECT_EQ(bots::NameOf(*alice, guest.Id()), "Pirel");
    EXPECT_EQ(bots::NameOf(*alice, older.Id()), "Pirel");
    EXPECT_TRUE(
        server.WaitForOutput("RC_SEND_MYNAME refused: the name belongs to another player", 2));
    StopInOrder(server);
}

// A store that cannot be opened (its folder would be inside a file) stops
// the start with the reason, and the server keeps nobody's character in a
// place it was not told.
TEST(KeptCharacter, AStoreThatCannotBeOpenedStopsTheStart) {
    TempFolder folder;
    const std::string file = folder.File("plain");
    ASSERT_TRUE(std::ofstream(file) << "not a folder");
    ServerProcess server;
    EXPECT_FALSE(server.Start({{"--db", file + "/world.db"}}));
    int code = -1;
    ASSERT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(server.Errors().find("server: cannot open the character store " + file),
              std::string::npos)
        << server.Errors();
}

// kill -9 while keyed bots walk, each one step right at a steady pace:
// after a restart the store opens, and every character stands where it
// stood at most a save interval and a note before the kill (and a margin
// for a loaded machine), at most where it last stepped.
TEST(KeptCharacter, AKillLosesOnlyTheLastSecondsOfEveryWalker) {
    ASSERT_TRUE(protocol::InitKeys());
    constexpr int kWalkers = 50;
    constexpr int kSteps = 32;
    constexpr auto kStepPace = std::chrono::milliseconds(250);
    constexpr uint32_t kMarginMs = 2000;
    TempFolder folder;
    ServerProcess server;
    ASSERT_TRUE(server.Start({{"--db", folder.File("world.db")}})) << server.Errors();
    std::vector<protocol::KeyPair> keys;
    std::vector<std::unique_ptr<Bot>> walkers;
    for (int i = 0; i < kWalkers; ++i) {
        keys.push_back(bots::BotKey(35, static_cast<uint32_t>(i)));
    }
    for (int i = 0; i < kWalkers; ++i) {
        walkers.push_back(Keyed(server, keys[i], "walker" + std::to_string(i)));
        ASSERT_TRUE(walkers.back()->ReadRecord());
    }
    // When each step was sent: the k-th took every walker to x = 15 + k.
    std::vector<Clock::time_point> steppedAt;
    for (int k = 1; k <= kSteps; ++k) {
        for (auto& walker : walkers) {
            ASSERT_TRUE(walker->Step(protocol::Direction::Right));
        }
        steppedAt.push_back(Clock::now());
        std::this_thread::sleep_for(kStepPace);
    }
    ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
    const auto killedAt = Clock::now();
    int code = 0;
    ASSERT_TRUE(server.WaitForExit(code));
    walkers.clear();

    ASSERT_TRUE(server.Start({{"--db", folder.File("world.db")}})) << server.Errors();
    const auto lost = std::chrono::milliseconds(store::Keeper::kSaveIntervalMs +
                                                net::ClientThread::kNoteMs + kMarginMs);
    int oldest = 0;  // the least number of steps a walker may have kept
    while (oldest < kSteps && steppedAt[oldest] < killedAt - lost) {
        ++oldest;
    }
    for (int i = 0; i < kWalkers; ++i) {
        SCOPED_TRACE("walker " + std::to_string(i));
        auto back = Keyed(server, keys[i], "walker" + std::to_string(i));
        ASSERT_TRUE(back->ReadRecord());
        const int kept = back->Record().worldBlockX - 15;
        EXPECT_GE(kept, oldest);
        EXPECT_LE(kept, kSteps);
        back->Close();
    }
    StopInOrder(server);
}

bool IsSpriteOf(const Message& m, uint16_t id) {
    return m.Type() == protocol::RC_CHARACTER_SPRITE &&
           protocol::ReadSprite(m.Data()).characterId == id;
}

class KeyedLogin : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(protocol::InitKeys()); }
    void TearDown() override { StopInOrder(server_); }

    std::unique_ptr<Bot> Open() {
        auto bot = std::make_unique<Bot>();
        EXPECT_TRUE(bot->Open(kHost, server_.Port()));
        return bot;
    }
    std::unique_ptr<Bot> Keyed(const protocol::KeyPair& key, const std::string& name) {
        auto bot = Open();
        bot->AnswerKeyed(key, name);
        return bot;
    }

    ServerProcess server_;
};

// A client that answers nothing is one that predates keys: after the
// challenge, which it frames and ignores, its record comes after the short
// wait, and it plays as a guest, as before; it is never sent a type it
// does not frame, such as the figures of those who come into its sight.
TEST_F(KeyedLogin, AnOlderClientGetsItsRecordAfterTheShortWaitAndPlaysAsAGuest) {
    ASSERT_TRUE(server_.Start({{"--db", "none"}})) << server_.Errors();
    auto older = Open();
    older->AnswerNothing();
    const auto start = Clock::now();
    Message first;
    ASSERT_TRUE(older->Next(first, 3000));
    ASSERT_EQ(first.Type(), protocol::RC_KEY_CHALLENGE);
    EXPECT_EQ(protocol::ReadKeyChallenge(first.Data()).version, protocol::kKeyHandshakeVersion);
    // Nothing but the record is read after the challenge.
    ASSERT_TRUE(older->ReadRecord(net::Login::kAnswerWaitMs + 3000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(net::Login::kAnswerWaitMs - 50));
    EXPECT_STREQ(older->Record().name, "Pirel");
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 plays as a guest:"));

    // A guest that knows keys and a keyed player come into its sight.
    auto guest = Open();
    ASSERT_TRUE(guest->ReadRecord());
    const protocol::KeyPair key = protocol::MakeKeyPair();
    auto keyed = Keyed(key, "Alice");
    ASSERT_TRUE(keyed->ReadRecord());
    EXPECT_STREQ(keyed->Record().name, "Alice");
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:3 key proved: Alice (not kept)"));

    std::vector<Message> toOlder;
    ASSERT_TRUE(older->Sync(toOlder, 3));
    for (const Message& m : toOlder) {
        EXPECT_LT(m.Type(), protocol::kFirstKeyedType) << int{m.Type()};
    }
    EXPECT_TRUE(older->SendMyName("Old Timer"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 RC_SEND_MYNAME"));

    // Those that answered the challenge are told each figure before where
    // it stands, the older client's as well.
    for (Bot* watcher : {guest.get(), keyed.get()}) {
        std::vector<Message> before;
        Message position;
        ASSERT_TRUE(watcher->WaitFor([](const Message& m) { return bots::IsPositionOf(m, 1); },
                                     position, &before));
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(IsSpriteOf(before.back(), 1));
        EXPECT_EQ(protocol::ReadSprite(before.back().Data()).spriteType,
                  older->Record().spriteType);
    }
}

// A proof is good for its own connection's challenge alone: the bytes of a
// recorded keyed login, sent again on a second connection, prove nothing,
// and the server closes that connection without a record.
TEST_F(KeyedLogin, ReplayedBytesOfAKeyedLoginProveNothing) {
    ASSERT_TRUE(server_.Start({{"--db", "none"}})) << server_.Errors();
    const protocol::KeyPair key = protocol::MakeKeyPair();
    auto first = Keyed(key, "Alice");
    ASSERT_TRUE(first->ReadRecord());
    const protocol::KeyProofMessage recorded =
        protocol::MakeKeyProof(key, first->LastChallenge(), "Alice");

    auto replayer = Open();
    replayer->AnswerNothing();
    Message challenge;
    ASSERT_TRUE(replayer->Next(challenge, 3000));
    ASSERT_EQ(challenge.Type(), protocol::RC_KEY_CHALLENGE);
    ASSERT_TRUE(replayer->SendProof(recorded));
    const auto sent = Clock::now();
    Message after;
    EXPECT_FALSE(replayer->Next(after, 3000)) << "sent type " << int{after.Type()};
    EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(2000)) << "the connection stays open";
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:2 turned away: the signature does not hold"));
}

}  // namespace
}  // namespace e2e
