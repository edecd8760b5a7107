// A player on a bad link, on a test network of the test's own: the server on
// one host, the walking player on another, a watcher beside the server. The
// link delays, stalls and breaks; in the end the server, the player and the
// watcher must agree on where the player stands, and every step the player
// could make must have been taken.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/network/Players.h"
#include "tests/network/TestNetwork.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace netlab {
namespace {

using Host = TestNetwork::Host;
using testsupport::WaitUntil;

class BadLink : public testing::Test {
  protected:
    bool StartServer(const std::vector<std::string>& options = {}) {
        e2e::Launch launch;
        launch.options = options;
        launch.host = network_.On(Host::Server);
        return server_.Start(launch);
    }
    bool Join(Host host, bots::Bot& bot) {
        return network_.Enter(host) && bot.Connect(TestNetwork::kServerAddress, server_.Port());
    }
    // Where the server, the player and the watcher have the player.
    std::string Places(const Walker& walker, const Watcher& watcher) {
        uint16_t x = 0;
        uint16_t y = 0;
        LastServerCell(server_.Output(), walker_id_, x, y);
        return "server (" + std::to_string(x) + ", " + std::to_string(y) + "), player (" +
               std::to_string(walker.X()) + ", " + std::to_string(walker.Y()) + "), watcher (" +
               std::to_string(watcher.X()) + ", " + std::to_string(watcher.Y()) + ")";
    }
    bool Agree(const Walker& walker, const Watcher& watcher) {
        uint16_t x = 0;
        uint16_t y = 0;
        return LastServerCell(server_.Output(), walker_id_, x, y) && x == walker.X() &&
               y == walker.Y() && watcher.X() == x && watcher.Y() == y;
    }

    TestNetwork network_;
    e2e::ServerProcess server_;
    uint16_t walker_id_ = 0;
};

TEST_F(BadLink, JitterAndAThreeSecondStallLoseNoStep) {
    std::string why;
    if (!network_.Create({.delayMs = 75, .jitterMs = 25}, why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(StartServer());
    bots::Bot watcher;
    bots::Bot mover;
    ASSERT_TRUE(Join(Host::Server, watcher));
    ASSERT_TRUE(Join(Host::Player, mover));
    ASSERT_TRUE(bots::SettleInSight(mover, watcher));
    walker_id_ = mover.Id();
    Walker walker(mover);
    Watcher view(watcher, mover.Id());

    // 12 steps, 12 more while nothing gets through (3.1 s), 16 after.
    constexpr int kSteps = 40;
    for (int i = 0; i < kSteps; ++i) {
        if (i == 12) {
            ASSERT_TRUE(network_.Cut());
        }
        if (i == 24) {
            ASSERT_TRUE(network_.Heal());
        }
        walker.Take(ToAndFro(i));
        ReadBoth(walker, view, kClientStepMs);
    }
    // The held steps come due at five a second.
    const bool agreed = WaitUntil(
        15000,
        [&] {
            ReadBoth(walker, view, 100);
            return ServerSteps(server_.Output(), mover.Id()) == kSteps && Agree(walker, view);
        },
        0);
    const std::vector<double> latencies = StepLatencies(walker, view);
    std::printf("step to watcher: p50 %.0f ms, p99 %.0f ms over %zu steps seen\n",
                Quantile(latencies, 0.5), Quantile(latencies, 0.99), latencies.size());
    EXPECT_TRUE(agreed) << Places(walker, view);
    EXPECT_EQ(ServerSteps(server_.Output(), mover.Id()), kSteps) << "steps taken";
    EXPECT_EQ(walker.Corrections(), 0) << "a step was answered, not taken";
}

// A partition of a minute, the player stepping once a second throughout:
// more than the server holds. It takes what it can, answers the rest with
// where the player stands, and from the player's acknowledgement on takes
// every step again.
TEST_F(BadLink, AfterAMinutesPartitionServerPlayerAndWatcherAgree) {
    std::string why;
    if (!network_.Create({}, why)) {
        GTEST_SKIP() << why;
    }
    // The client's socket shortens TCP's back-off after an outage to a few
    // seconds; the bot's host does the same for its sockets. With the
    // shorter back-off the system's count of retransmissions would give the
    // connection up within the minute: the bot, unlike the client, waits.
    for (const char* setting : {"net.ipv4.tcp_rto_max_ms=5000", "net.ipv4.tcp_retries2=40"}) {
        std::vector<std::string> sysctl = network_.On(Host::Player);
        sysctl.insert(sysctl.end(), {"sysctl", "-w", setting});
        RunQuietly(sysctl);
    }
    ASSERT_TRUE(StartServer({"--dead-peer-seconds", "120"}));
    bots::Bot watcher;
    bots::Bot mover;
    ASSERT_TRUE(Join(Host::Server, watcher));
    ASSERT_TRUE(Join(Host::Player, mover));
    ASSERT_TRUE(bots::SettleInSight(mover, watcher));
    walker_id_ = mover.Id();
    Walker walker(mover);
    Watcher view(watcher, mover.Id());

    ASSERT_TRUE(network_.Cut());
    constexpr int kCutSteps = 60;
    for (int i = 0; i < kCutSteps; ++i) {
        walker.Take(ToAndFro(i));
        ReadBoth(walker, view, 1000);
    }
    ASSERT_TRUE(network_.Heal());
    const double healed = NowMs();
    // Up to TCP's next retransmission, then the held steps in one burst.
    ASSERT_TRUE(WaitUntil(
        70000,
        [&] {
            ReadBoth(walker, view, 20);
            return ServerSteps(server_.Output(), mover.Id()) > 0;
        },
        0))
        << "nothing arrived after the heal; the server: "
        << (server_.Output().find("Connection Failar!") != std::string::npos ? "connection failed"
                                                                             : "connection open");
    const double burst = NowMs();
    const bool agreed = WaitUntil(
        5000,
        [&] {
            ReadBoth(walker, view, 20);
            return walker.Corrections() > 0 && Agree(walker, view);
        },
        0);
    const double agreedAt = NowMs();
    std::printf(
        "burst %.0f ms after the heal, agreement %.0f ms after the burst; %d steps taken, "
        "%d answers\n",
        burst - healed, agreedAt - burst, ServerSteps(server_.Output(), mover.Id()),
        walker.Corrections());
    ASSERT_TRUE(agreed) << Places(walker, view);
    EXPECT_LT(agreedAt - burst, 1000.0);

    // From the acknowledgement on, every step counts again.
    const int takenBefore = ServerSteps(server_.Output(), mover.Id());
    const int answersBefore = walker.Corrections();
    // Towards the watcher, staying in its sight.
    const protocol::Direction back =
        walker.X() > 18 ? protocol::Direction::Left : protocol::Direction::Right;
    for (int i = 0; i < 6; ++i) {
        walker.Take(back);
        ReadBoth(walker, view, kClientStepMs);
    }
    EXPECT_TRUE(WaitUntil(
        5000,
        [&] {
            ReadBoth(walker, view, 20);
            return Agree(walker, view);
        },
        0))
        << Places(walker, view);
    EXPECT_EQ(ServerSteps(server_.Output(), mover.Id()), takenBefore + 6);
    EXPECT_EQ(walker.Corrections(), answersBefore);
}

}  // namespace
}  // namespace netlab
