// Players that lose the server for a while, on a test network of the test's
// own, and connect again as the real client does, proving their keys: a
// partition the server holds the player through, one longer than it holds
// the character, and the server restarted under its players. Each prints
// what it took, for the README's table of bad networks.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/app/ServerConnection.h"
#include "platform/Thread.h"
#include "protocol/GameRules.h"
#include "protocol/KeyProof.h"
#include "protocol/Messages.h"
#include "tests/network/Players.h"
#include "tests/network/TestNetwork.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace netlab {
namespace {

namespace fs = std::filesystem;
using Host = TestNetwork::Host;
using testsupport::WaitUntil;

// Far more than any reconnect here should take, so that only a player that
// never gets back fails.
constexpr uint32_t kGiveUpMs = 60000;
constexpr uint32_t kKeySeed = 36;
constexpr int kWatchers = 3;

class Reconnect : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!network_.Create({}, why)) {
            GTEST_SKIP() << why;
        }
        std::string pattern = (fs::temp_directory_path() / "gwa-reconnect-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }

    e2e::Launch OnServerHost(const std::vector<std::string>& options) {
        e2e::Launch launch;
        launch.options = {"--db", folder_ + "/world.db"};
        launch.options.insert(launch.options.end(), options.begin(), options.end());
        launch.host = network_.On(Host::Server);
        return launch;
    }
    // A keyed bot that notices a dead link as the client does, connected
    // from `host`; the key must outlive it.
    std::unique_ptr<bots::Bot> Keyed(Host host, const protocol::KeyPair& key,
                                     const std::string& name) {
        auto bot = std::make_unique<bots::Bot>();
        bot->AnswerKeyed(key, name);
        bot->DetectDeadLink(client::ServerConnection::kDeadLinkMs);
        EXPECT_TRUE(network_.Enter(host));
        EXPECT_TRUE(bot->Connect(TestNetwork::kServerAddress, server_.Port())) << server_.Output();
        return bot;
    }

    TestNetwork network_;
    e2e::ServerProcess server_;
    std::string folder_;
};

// A player walking beside watchers on the server's host, whose link is cut
// and healed; it goes on walking until it notices, then connects again.
class Partition : public Reconnect {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Reconnect::SetUp());
        if (IsSkipped()) {
            return;
        }
        for (int i = 0; i < kWatchers + 1; ++i) {
            keys_.push_back(bots::BotKey(kKeySeed, static_cast<uint32_t>(i)));
        }
    }

    void Start(const std::vector<std::string>& options) {
        ASSERT_TRUE(server_.Start(OnServerHost(options))) << server_.Errors();
        for (int i = 0; i < kWatchers; ++i) {
            watcherBots_.push_back(
                Keyed(Host::Server, keys_[i + 1], "Watcher" + std::to_string(i)));
            ASSERT_FALSE(HasFailure());
        }
        player_ = Keyed(Host::Player, keys_[0], "Walker");
        ASSERT_FALSE(HasFailure());
        for (auto& bot : watcherBots_) {
            ASSERT_TRUE(bots::SettleInSight(*player_, *bot));
        }
        firstId_ = player_->Id();
        first_ = player_->Record();
        Watch(firstId_);
    }
    void Watch(uint16_t id) {
        watchers_.clear();
        for (auto& bot : watcherBots_) {
            watchers_.emplace_back(*bot, id);
        }
    }
    void ReadAll(Walker& walker, uint32_t ms) {
        const double end = NowMs() + ms;
        while (NowMs() < end) {
            walker.Read(5);
            ReadWatchers(5);
        }
    }
    void ReadWatchers(uint32_t ms) {
        for (Watcher& watcher : watchers_) {
            watcher.Read(ms);
        }
    }
    bool Agree(const Walker& walker, uint16_t id) {
        uint16_t x = 0;
        uint16_t y = 0;
        if (!LastServerCell(server_.Output(), id, x, y) || x != walker.X() || y != walker.Y()) {
            return false;
        }
        return std::all_of(watchers_.begin(), watchers_.end(),
                           [&](const Watcher& w) { return w.X() == x && w.Y() == y; });
    }
    std::set<uint16_t> WatcherIds() const {
        std::set<uint16_t> ids;
        for (const auto& bot : watcherBots_) {
            ids.insert(bot->Id());
        }
        return ids;
    }

    // Walks, cuts the link, walks on until the player takes its link for
    // lost, and connects again on the client's schedule. `healNow` is asked
    // at every turn from the cut on, with the time since the cut; the link
    // is healed at its first yes once the player has noticed. Fills the
    // times below, from the cut.
    template <typename HealNow>
    void CutWhileWalking(HealNow healNow) {
        Walker walker(*player_);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(walker.Take(ToAndFro(i)));
            ReadAll(walker, kClientStepMs);
        }
        ASSERT_TRUE(WaitUntil(
            5000,
            [&] {
                ReadAll(walker, 20);
                return Agree(walker, firstId_);
            },
            0));
        ASSERT_TRUE(network_.Cut());
        const double cut = NowMs();
        bool healDue = false;
        for (int i = 6; !player_->LinkLost() && NowMs() - cut < 30000; ++i) {
            walker.Take(ToAndFro(i));
            ReadAll(walker, kClientStepMs);
            healDue = healNow(NowMs() - cut) || healDue;
        }
        noticedMs_ = NowMs() - cut;
        ASSERT_TRUE(player_->LinkLost()) << "the dead link went unnoticed";

        // The player connects again on a thread of its own, on its host,
        // while the watchers read on.
        ASSERT_TRUE(network_.Enter(Host::Player));
        std::atomic<bool> done{false};
        bool rejoined = false;
        double backAt = 0;
        std::thread rejoin([&] {
            rejoined = Rejoin(*player_, TestNetwork::kServerAddress, server_.Port(), kGiveUpMs);
            backAt = NowMs();
            done = true;
        });
        for (int turn = 0; turn < 1000 && !done && !healDue; ++turn) {
            ReadWatchers(20);
            healDue = healNow(NowMs() - cut);
        }
        EXPECT_TRUE(network_.Heal());
        healedMs_ = NowMs() - cut;
        for (int turn = 0; turn < 10000 && !done; ++turn) {
            ReadWatchers(20);
        }
        rejoin.join();
        ASSERT_TRUE(rejoined) << "not back: refusal " << static_cast<int>(player_->RefusalCode());
        backMs_ = backAt - cut;
    }

    // After the reconnect: walks back towards the watchers, staying in their
    // sight, until the server, the player and every watcher agree.
    void WalkOnAndAgree() {
        Walker walker(*player_);
        const protocol::Direction back = walker.X() > protocol::kStartBlock.x
                                             ? protocol::Direction::Left
                                             : protocol::Direction::Right;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(walker.Take(back));
            ReadAll(walker, kClientStepMs);
        }
        EXPECT_TRUE(WaitUntil(
            5000,
            [&] {
                ReadAll(walker, 20);
                return Agree(walker, player_->Id());
            },
            0))
            << "the server, the player and the watchers disagree";
    }

    std::vector<protocol::KeyPair> keys_;
    std::vector<std::unique_ptr<bots::Bot>> watcherBots_;
    std::vector<Watcher> watchers_;
    std::unique_ptr<bots::Bot> player_;
    uint16_t firstId_ = 0;
    protocol::CharacterRecord first_;
    double noticedMs_ = 0;
    double healedMs_ = 0;
    double backMs_ = 0;
};

// 20 s: the client gives up on the link, the server (its dead-peer time 30
// s) does not. The new connection takes the character over; the watchers
// are told of one character throughout.
TEST_F(Partition, OfTwentySecondsThePlayerGoesOnAsTheSameCharacter) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(CutWhileWalking([](double sinceCut) { return sinceCut >= 20000; }));
    std::printf(
        "20 s partition: the link taken for lost %.0f ms after the cut, playing again %.0f ms "
        "after the heal\n",
        noticedMs_, backMs_ - healedMs_);

    EXPECT_EQ(player_->Id(), firstId_);
    uint16_t x = 0;
    uint16_t y = 0;
    ASSERT_TRUE(LastServerCell(server_.Output(), firstId_, x, y));
    EXPECT_EQ(player_->Record().worldBlockX, x);
    EXPECT_EQ(player_->Record().worldBlockY, y);
    EXPECT_EQ(e2e::CountOf(server_.Output(), "CharacterID:" + std::to_string(firstId_) +
                                                 " goes on with a new connection"),
              1);
    ASSERT_NO_FATAL_FAILURE(WalkOnAndAgree());
    const std::set<uint16_t> known = WatcherIds();
    for (const Watcher& watcher : watchers_) {
        EXPECT_FALSE(watcher.SawLeave()) << "told the player left";
        for (uint16_t other : watcher.Others()) {
            EXPECT_EQ(known.count(other), 1U) << "told of a second character " << other;
        }
    }
}

// Longer than the server holds the character: it is saved and leaves, and
// the reconnect is an ordinary arrival of the stored character.
TEST_F(Partition, LongerThanTheLingerThePlayerComesBackAsStored) {
    ASSERT_NO_FATAL_FAILURE(Start({"--dead-peer-seconds", "5", "--linger-seconds", "3"}));
    const std::string over = "CharacterID:" + std::to_string(firstId_) + " was not taken over";
    double leftMs = 0;
    ASSERT_NO_FATAL_FAILURE(CutWhileWalking([&](double sinceCut) {
        if (leftMs == 0 && server_.Output().find(over) != std::string::npos) {
            leftMs = sinceCut;
        }
        // A little longer than the linger, and no longer than the bound.
        return (leftMs != 0 && sinceCut > leftMs + 1000) || sinceCut > 40000;
    }));
    std::printf(
        "partition past the linger: the link taken for lost %.0f ms after the cut, the "
        "character left %.0f ms after the cut, playing again %.0f ms after the heal\n",
        noticedMs_, leftMs, backMs_ - healedMs_);
    ASSERT_NE(leftMs, 0) << "the character did not leave";

    const uint16_t id = player_->Id();
    EXPECT_NE(id, firstId_) << "taken over after the linger";
    EXPECT_NE(
        server_.Output().find("CharacterID:" + std::to_string(id) + " key proved: Walker (found)"),
        std::string::npos);
    uint16_t x = 0;
    uint16_t y = 0;
    ASSERT_TRUE(LastServerCell(server_.Output(), firstId_, x, y));
    const protocol::CharacterRecord& back = player_->Record();
    EXPECT_EQ(back.worldBlockX, x);
    EXPECT_EQ(back.worldBlockY, y);
    EXPECT_EQ(back.str, first_.str);
    EXPECT_EQ(back.intelligence, first_.intelligence);
    EXPECT_EQ(back.dex, first_.dex);
    EXPECT_EQ(back.spriteType, first_.spriteType);
    EXPECT_TRUE(WaitUntil(
        5000,
        [&] {
            ReadWatchers(20);
            return std::all_of(watchers_.begin(), watchers_.end(),
                               [&](const Watcher& w) { return w.Others().count(id) == 1; });
        },
        0))
        << "a watcher was not told of its arrival";
    for (const Watcher& watcher : watchers_) {
        EXPECT_TRUE(watcher.SawLeave()) << "not told the character left";
    }
    Watch(id);
    ASSERT_NO_FATAL_FAILURE(WalkOnAndAgree());
}

enum class Stop { InOrder, Killed };

class Restart : public Reconnect, public testing::WithParamInterface<Stop> {};

// Many playing clients, each on its own cell; the server stopped (SIGTERM,
// or kill -9 once the store has saved) and started again on the same port
// and store. Every player is back in the game, on its cell.
TEST_P(Restart, EveryPlayerComesBackOnItsCell) {
    constexpr int kPlayers = 40;
    // Longer than the store's interval between saves.
    constexpr uint32_t kSavedMs = 3000;
    const e2e::Launch launch = OnServerHost({});
    ASSERT_TRUE(server_.Start(launch)) << server_.Errors();
    const uint16_t port = server_.Port();

    struct Player {
        protocol::KeyPair key;
        uint16_t x = 0;
        uint16_t y = 0;
        bool ready = false;
        bool lost = false;
        bool back = false;
        bool playing = false;
        protocol::CharacterRecord record;
        double backAt = 0;
    };
    std::vector<Player> players(kPlayers);
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    ASSERT_TRUE(network_.Enter(Host::Player));
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i) {
        players[i].key = bots::BotKey(kKeySeed, 100 + static_cast<uint32_t>(i));
        threads.emplace_back([&, i] {
            Player& p = players[i];
            bots::Bot bot;
            bot.AnswerKeyed(p.key, "Player" + std::to_string(i));
            bot.DetectDeadLink(client::ServerConnection::kDeadLinkMs);
            if (!bot.Connect(TestNetwork::kServerAddress, port)) {
                failed = true;
                return;
            }
            // 1 to 6 steps right: cells apart.
            Walker walker(bot);
            for (int step = 0; step <= i % 6; ++step) {
                walker.Take(protocol::Direction::Right);
                walker.Read(kClientStepMs);
            }
            std::vector<bots::Message> ignored;
            p.ready = bot.Sync(ignored) && walker.Corrections() == 0;
            p.x = walker.X();
            p.y = walker.Y();
            ++ready;
            // Until the server goes: at most a minute.
            bots::Message m;
            for (int reads = 0; reads < 600 && !bot.LinkLost(); ++reads) {
                bot.Next(m, 100);
            }
            p.lost = bot.LinkLost();
            p.back = p.lost && Rejoin(bot, TestNetwork::kServerAddress, port, kGiveUpMs);
            p.backAt = NowMs();
            p.record = bot.Record();
            p.playing = p.back && bot.Sync(ignored);
        });
    }
    const bool allReady = WaitUntil(30000, [&] { return ready == kPlayers || failed; });
    if (allReady && !failed) {
        platform::SleepMs(kSavedMs);
    }
    const double stopped = NowMs();
    int code = -1;
    if (GetParam() == Stop::InOrder) {
        server_.Terminate();
        EXPECT_TRUE(server_.WaitForExit(code, 30000));
        EXPECT_EQ(code, 0) << server_.Errors();
    } else {
        server_.Kill();
        EXPECT_TRUE(server_.WaitForExit(code, 5000));
    }
    const double down = NowMs() - stopped;
    const bool started = server_.StartOn(port, launch);
    const double listening = NowMs() - stopped;
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(allReady && !failed) << "the players did not all start playing";
    ASSERT_TRUE(started) << server_.Errors();

    double last = 0;
    for (int i = 0; i < kPlayers; ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        const Player& p = players[i];
        EXPECT_TRUE(p.ready);
        EXPECT_TRUE(p.lost);
        ASSERT_TRUE(p.back) << "not back in the game";
        EXPECT_TRUE(p.playing);
        EXPECT_EQ(p.record.worldBlockX, p.x);
        EXPECT_EQ(p.record.worldBlockY, p.y);
        last = std::max(last, p.backAt - stopped);
    }
    std::printf(
        "server %s under %d players: down %.0f ms, listening again %.0f ms after the stop, "
        "all back %.0f ms after the stop\n",
        GetParam() == Stop::InOrder ? "stopped in order" : "killed", kPlayers, down, listening,
        last);
}

INSTANTIATE_TEST_SUITE_P(Stops, Restart, testing::Values(Stop::InOrder, Stop::Killed),
                         [](const testing::TestParamInfo<Stop>& stop) {
                             return stop.param == Stop::InOrder ? std::string("InOrder")
                                                                : std::string("Killed");
                         });

}  // namespace
}  // namespace netlab
