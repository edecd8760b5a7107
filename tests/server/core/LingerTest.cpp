// A keyed character whose link died stays in the world for the linger time,
// standing where its players around see it, and a new connection proving its
// key within that time goes on with it; after the time it leaves, saved. A
// kicked or banned player that knows keys is told why. The real server over
// loopback, with an SQLite store of the test's own; every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/GameRules.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using bots::Bot;
using bots::Message;
using Clock = std::chrono::steady_clock;

constexpr char kHost[] = "127.0.0.1";
constexpr uint16_t kLeftX = protocol::kStartBlock.x + 2;
constexpr uint16_t kLeftY = protocol::kStartBlock.y;

class Linger : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(protocol::InitKeys());
        std::string pattern = (fs::temp_directory_path() / "gwa-linger-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        key_ = protocol::MakeKeyPair();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void StartServer(const std::string& lingerSeconds, std::vector<std::string> more = {}) {
        std::vector<std::string> options = {"--db", folder_ + "/world.db", "--linger-seconds",
                                            lingerSeconds};
        options.insert(options.end(), more.begin(), more.end());
        ASSERT_TRUE(server_.Start({options})) << server_.Errors();
    }
    std::unique_ptr<Bot> Alice() {
        auto bot = std::make_unique<Bot>();
        bot->AnswerKeyed(key_, "Alice");
        EXPECT_TRUE(bot->Connect(kHost, server_.Port())) << server_.Output();
        return bot;
    }
    // Alice (first_, id_) two cells right of the start, and a guest beside
    // her (watcher_) who has seen her get there.
    void AliceWalkedAndWatched() {
        first_ = Alice();
        id_ = first_->Id();
        ASSERT_TRUE(first_->Step(protocol::Direction::Right));
        ASSERT_TRUE(first_->Step(protocol::Direction::Right));
        std::vector<Message> ignored;
        ASSERT_TRUE(first_->Sync(ignored));
        ASSERT_TRUE(watcher_.Connect(kHost, server_.Port()));
        Message at;
        ASSERT_TRUE(
            watcher_.WaitFor([&](const Message& m) { return IsAt(m, id_, kLeftX, kLeftY); }, at));
        ASSERT_TRUE(watcher_.Sync(ignored));
    }

    static bool IsAt(const Message& m, uint16_t id, uint16_t x, uint16_t y) {
        if (!bots::IsPositionOf(m, id)) {
            return false;
        }
        const protocol::PositionMessage p = protocol::ReadPosition(m.Data());
        return p.x == x && p.y == y;
    }
    // What the watcher was told of `id` over a few looks.
    static int NewsOf(Bot& watcher, uint16_t id) {
        std::vector<Message> told;
        EXPECT_TRUE(watcher.Sync(told, 3));
        int news = 0;
        for (const Message& m : told) {
            news += bots::IsPositionOf(m, id) ? 1 : 0;
        }
        return news;
    }
    // Whether the server closes the bot's connection soon, whatever it
    // sends before.
    static bool ClosedSoon(Bot& bot) {
        const auto from = Clock::now();
        Message m;
        for (int i = 0; i < 10000 && bot.Next(m, 3000); ++i) {
        }
        return Clock::now() - from < std::chrono::milliseconds(2500);
    }

    std::string folder_;
    protocol::KeyPair key_{};
    ServerProcess server_;
    std::unique_ptr<Bot> first_;
    uint16_t id_ = 0;
    Bot watcher_;
};

// How the first link dies: closed without a word, reset, or still open but
// silent (a partition the server has not seen yet).
enum class Drop { Close, Reset, Silent };

class LingerTakeover : public Linger, public ::testing::WithParamInterface<Drop> {};

// Within the linger time a new connection of the key gets the same
// character on its cell, is told the world around it, and walks on; the
// watcher is told of no departure or arrival, and the first connection is
// closed.
TEST_P(LingerTakeover, ANewConnectionOfTheKeyGoesOnWithTheStandingCharacter) {
    StartServer("30");
    ASSERT_NO_FATAL_FAILURE(AliceWalkedAndWatched());
    if (GetParam() == Drop::Close) {
        first_->Close();
    } else if (GetParam() == Drop::Reset) {
        first_->Reset();
    }
    if (GetParam() != Drop::Silent) {
        ASSERT_TRUE(
            server_.WaitForOutput("CharacterID:" + std::to_string(id_) + " stands for 30 s"));
        EXPECT_EQ(NewsOf(watcher_, id_), 0) << "the watcher saw it move or leave";
    }

    auto back = Alice();
    EXPECT_EQ(back->Id(), id_);
    EXPECT_EQ(back->Record().worldBlockX, kLeftX);
    EXPECT_EQ(back->Record().worldBlockY, kLeftY);
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:" + std::to_string(id_) +
                                      " goes on with a new connection"));
    Message seen;
    EXPECT_TRUE(
        back->WaitFor([&](const Message& m) { return bots::IsPositionOf(m, watcher_.Id()); }, seen))
        << "not told of the watcher";
    if (GetParam() == Drop::Silent) {
        EXPECT_TRUE(ClosedSoon(*first_)) << "the first connection stays open";
    }
    EXPECT_EQ(NewsOf(watcher_, id_), 0) << "the watcher saw a departure or an arrival";

    ASSERT_TRUE(back->Step(protocol::Direction::Right));
    EXPECT_TRUE(
        watcher_.WaitFor([&](const Message& m) { return IsAt(m, id_, kLeftX + 1, kLeftY); }, seen));
}

std::string DropName(const ::testing::TestParamInfo<Drop>& drop) {
    switch (drop.param) {
        case Drop::Close:
            return "Closed";
        case Drop::Reset:
            return "Reset";
        case Drop::Silent:
            break;
    }
    return "Silent";
}

INSTANTIATE_TEST_SUITE_P(Drops, LingerTakeover,
                         ::testing::Values(Drop::Close, Drop::Reset, Drop::Silent), DropName);

// After the linger time the character leaves as any player does, saved: the
// next connection of the key is an ordinary arrival of it, on its cell.
TEST_F(Linger, AfterTheTimeTheCharacterLeavesAndComesBackAsStored) {
    StartServer("1");
    ASSERT_NO_FATAL_FAILURE(AliceWalkedAndWatched());
    first_->Reset();
    Message gone;
    ASSERT_TRUE(watcher_.WaitFor([&](const Message& m) { return IsAt(m, id_, 0, 0); }, gone,
                                 nullptr, 4000));
    EXPECT_TRUE(server_.WaitForOutput("was not taken over in time"));

    auto back = Alice();
    EXPECT_EQ(back->Record().worldBlockX, kLeftX);
    EXPECT_EQ(back->Record().worldBlockY, kLeftY);
    EXPECT_TRUE(server_.WaitForOutput("key proved: Alice (found)"));
    EXPECT_TRUE(watcher_.WaitFor(
        [&](const Message& m) { return IsAt(m, back->Id(), kLeftX, kLeftY); }, gone));
}

// No linger time: a dead link's character leaves at once, and a second
// connection of the key is refused while the first plays.
TEST_F(Linger, NoneLeavesAtOnceAndRefusesASecondConnection) {
    StartServer("0");
    ASSERT_NO_FATAL_FAILURE(AliceWalkedAndWatched());
    Bot twice;
    twice.AnswerKeyed(key_, "Alice");
    ASSERT_TRUE(twice.Open(kHost, server_.Port()));
    EXPECT_FALSE(twice.ReadRecord());
    EXPECT_EQ(twice.RefusalText(), "That character is in the world already");
    first_->Reset();
    Message gone;
    EXPECT_TRUE(watcher_.WaitFor([&](const Message& m) { return IsAt(m, id_, 0, 0); }, gone,
                                 nullptr, 2000));
    EXPECT_EQ(CountOf(server_.Output(), "stands for"), 0);
}

// A lingering character holds no place: with the world and the address
// full but for it, a newcomer is taken in.
TEST_F(Linger, ALingeringCharacterHoldsNoPlace) {
    StartServer("30", {"--max-players", "2", "--max-per-address", "2"});
    ASSERT_NO_FATAL_FAILURE(AliceWalkedAndWatched());
    first_->Reset();
    ASSERT_TRUE(server_.WaitForOutput("stands for 30 s"));
    Bot newcomer;
    EXPECT_TRUE(newcomer.Connect(kHost, server_.Port())) << server_.Output();
}

// A stop in order saves the lingering character too: after a start on the
// same store it comes back on its cell.
TEST_F(Linger, AStopSavesTheLingeringCharacter) {
    StartServer("30");
    ASSERT_NO_FATAL_FAILURE(AliceWalkedAndWatched());
    first_->Reset();
    ASSERT_TRUE(server_.WaitForOutput("stands for 30 s"));
    server_.Terminate();
    int code = -1;
    ASSERT_TRUE(server_.WaitForExit(code));
    EXPECT_EQ(code, 0) << server_.Errors();

    StartServer("30");
    auto back = Alice();
    EXPECT_EQ(back->Record().worldBlockX, kLeftX);
    EXPECT_EQ(back->Record().worldBlockY, kLeftY);
}

// The operator's kick and ban are told, with the reason, to a client that
// knows keys before its connection closes, a ban in the same words as to a
// banned newcomer; the kicked character does not linger.
TEST_F(Linger, AKickedOrBannedPlayerIsToldWhy) {
    struct Case {
        const char* command;
        uint8_t code;
        const char* reason;
    };
    const Case cases[] = {
        {"kick Alice\n", protocol::kRefusedKicked, "The server's operator closed your connection"},
        {"ban Alice 5 spamming the square\n", protocol::kRefusedBanned,
         "You are banned from this server: spamming the square"},
    };
    StartServer("30");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto alice = Alice();
        ASSERT_TRUE(server_.Type(c.command));
        Message refusal;
        // The command runs on the console's thread, which the thread
        // sanitizer's builds make slow.
        ASSERT_TRUE(
            alice->WaitFor([](const Message& m) { return m.Type() == protocol::RC_REFUSAL; },
                           refusal, nullptr, 20000));
        const protocol::RefusalMessage told = protocol::ReadRefusal(refusal.Data());
        EXPECT_EQ(told.code, c.code);
        EXPECT_EQ(std::string(told.text, told.length), c.reason);
        EXPECT_TRUE(ClosedSoon(*alice));
    }
    EXPECT_EQ(CountOf(server_.Output(), "stands for"), 0);
}

}  // namespace
}  // namespace e2e
