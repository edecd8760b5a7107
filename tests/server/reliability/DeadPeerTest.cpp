// A player whose machine vanishes without a word (cable pulled, power cut):
// nothing more arrives from it, not even a reset. The server's keep-alive
// probes go unanswered and it removes the player after about
// --dead-peer-seconds; a player who is only quiet for longer than that is
// kept, since its machine still answers the probes. The test runs in a
// network of its own, whose loopback it takes down to pull the cable.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ops/HttpClient.h"
#include "tests/server/reliability/PrivateNetwork.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr int kDeadPeerSeconds = 2;

class DeadPeer : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!network_.Enter(why)) {
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override { network_.SetLoopback(true); }

    PrivateNetwork network_;
};

TEST_F(DeadPeer, IsRemovedAfterAboutTheDeadPeerTimeWhileAQuietPlayerIsKept) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start(
        {{"--dead-peer-seconds", std::to_string(kDeadPeerSeconds), "--http", "127.0.0.1:0"}}));
    bots::Bot player;
    ASSERT_TRUE(player.Connect(kHost, server.Port()));

    // Quiet for well over the dead-peer time, and still served.
    std::this_thread::sleep_for(std::chrono::seconds(kDeadPeerSeconds * 5 / 2));
    std::vector<bots::Message> before;
    EXPECT_TRUE(player.Sync(before));
    EXPECT_EQ(server.Output().find("Connection Failar!"), std::string::npos);

    ASSERT_TRUE(network_.SetLoopback(false));
    const double pulled = NowMs();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", 1, 4000 * kDeadPeerSeconds + 5000));
    const double removedAfterMs = NowMs() - pulled;
    std::printf("removed %.0f ms after the cable was pulled (--dead-peer-seconds %d)\n",
                removedAfterMs, kDeadPeerSeconds);
    EXPECT_NE(server.Output().find("Connection Failar! CharacterID:" + std::to_string(player.Id())),
              std::string::npos);
    // Not before the probes had their time; at most one accept cycle and a
    // little scheduling after it.
    EXPECT_GT(removedAfterMs, 500.0 * kDeadPeerSeconds);
    EXPECT_LT(removedAfterMs, 1000.0 * kDeadPeerSeconds + 1500);

    // The server goes on serving once the network is back, and counted
    // the player as fallen silent.
    ASSERT_TRUE(network_.SetLoopback(true));
    EXPECT_TRUE(ops_test::WaitForMetric(ops_test::HttpPortIn(server.Errors()),
                                        "gwa_connections_closed_total{reason=\"dead_peer\"}", 1));
    bots::Bot newcomer;
    EXPECT_TRUE(newcomer.Connect(kHost, server.Port()));
}

}  // namespace
}  // namespace reliability
