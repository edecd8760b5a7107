// The player limit and running out of file descriptors or threads: connections beyond
// what the server can take are accepted and closed at once, the players
// already in go on undisturbed, and new players get in again once there is
// room.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/server/ops/HttpClient.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/server/reliability/TaskLimit.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr char kRefusedLine[] = "NewClient is Refused: the server is full";

// One player steps and the other, standing next to it, hears of it.
void ExpectStillServed(bots::Bot& mover, bots::Bot& watcher) {
    ASSERT_TRUE(bots::SettleInSight(mover, watcher));
    ASSERT_TRUE(mover.Step(protocol::Direction::Down));
    bots::Message found;
    EXPECT_TRUE(watcher.WaitFor(
        [&](const bots::Message& m) { return bots::IsPositionOf(m, mover.Id()); }, found));
}

// A connection the server accepted and closed without a record, and soon:
// the bot does not wait out its time-out.
void ExpectRefused(uint16_t port) {
    bots::Bot refused;
    ASSERT_TRUE(refused.Open(kHost, port));
    const double start = NowMs();
    EXPECT_FALSE(refused.ReadRecord(5000));
    EXPECT_LT(NowMs() - start, 4000) << "the connection was left waiting instead of closed";
}

TEST(PlayerLimit, ConnectionsBeyondTheLimitAreClosedWithALineAndTheLimitFreesUp) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--max-players", "2", "--http", "127.0.0.1:0"}}));
    bots::Bot first, second;
    ASSERT_TRUE(first.Connect(kHost, server.Port()));
    ASSERT_TRUE(second.Connect(kHost, server.Port()));

    ExpectRefused(server.Port());
    ExpectRefused(server.Port());
    ASSERT_TRUE(server.WaitForOutput(kRefusedLine, 2));
    EXPECT_NE(server.Output().find("Refused so far: 2\n"), std::string::npos);
    EXPECT_TRUE(ops_test::WaitForMetric(ops_test::HttpPortIn(server.Errors()),
                                        "gwa_connections_refused_total{reason=\"full\"}", 2));
    ExpectStillServed(first, second);

    second.Close();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", 1));
    bots::Bot third;
    EXPECT_TRUE(third.Connect(kHost, server.Port()));
}

TEST(DescriptorLimit, RunningOutRefusesNewcomersAndRecoversWhenDescriptorsComeBack) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker of this build reads memory through a
    // pipe of its own before it trusts an object's type; in a server with no
    // descriptor left that fails, and it reports every virtual destructor as
    // a fault. The other builds run this test.
    GTEST_SKIP() << "needs a server whose sanitizer does not use descriptors";
#endif
    e2e::ServerProcess server;
    e2e::Launch launch;
    launch.descriptorLimit = 24;
    ASSERT_TRUE(server.Start(launch));
    std::vector<std::unique_ptr<bots::Bot>> players;
    bool refused = false;
    while (!refused && players.size() < 24) {
        auto bot = std::make_unique<bots::Bot>();
        ASSERT_TRUE(bot->Open(kHost, server.Port()));
        if (bot->ReadRecord(3000)) {
            players.push_back(std::move(bot));
        } else {
            refused = true;
        }
    }
    ASSERT_TRUE(refused) << "24 descriptors held " << players.size() << " players";
    ASSERT_GE(players.size(), 2u);
    ExpectStillServed(*players[0], *players[1]);
    ExpectRefused(server.Port());

    // Two players leave; their descriptors let two newcomers in.
    players.back()->Close();
    players.pop_back();
    players.back()->Close();
    players.pop_back();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", 2));
    for (int i = 0; i < 2; ++i) {
        auto bot = std::make_unique<bots::Bot>();
        EXPECT_TRUE(bot->Connect(kHost, server.Port()));
        players.push_back(std::move(bot));
    }
    ExpectStillServed(*players[0], *players.back());
}

TEST(ThreadLimit, RunningOutRefusesNewcomersAndRecoversWhenThreadsComeBack) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    bots::Bot first, second;
    ASSERT_TRUE(first.Connect(kHost, server.Port()));
    ASSERT_TRUE(second.Connect(kHost, server.Port()));
    TaskLimit limit;
    std::string why;
    if (!limit.Confine(server.Pid(), why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(limit.SetMax(limit.Current()));

    ExpectRefused(server.Port());
    ASSERT_TRUE(server.WaitForOutput("NewClient is Refused: no thread could be started"));
    ExpectStillServed(first, second);

    ASSERT_TRUE(limit.SetMax(-1));
    bots::Bot third;
    EXPECT_TRUE(third.Connect(kHost, server.Port()));
    ExpectStillServed(first, third);
    if (HasFailure()) {
        ADD_FAILURE() << "server output:\n" << server.Output() << server.Errors();
    }
}

}  // namespace
}  // namespace reliability
