// A player whose program stops reading while the server keeps sending to it
// (here: it asks for its own name over and over and reads none of the
// answers; the server is told to let it, as filling the buffers of a
// loopback connection with 10-byte answers takes megabytes, far more than a
// connection may send before it is closed as a flood). Once sending to it has been stalled for 10 s
// the server gives the connection up like a failed receive; the other players are not held up
// meanwhile, and stopping the server does not wait for the stalled send.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/server/ops/HttpClient.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr uint32_t kStepIntervalMs = 250;
const e2e::Launch kNoFloodLimit{{"--flood-limit", "0"}};

// Sends requests that each cost the server an answer, never reading one,
// until the server closes the connection.
class StalledReader {
  public:
    explicit StalledReader(bots::Bot& bot) : bot_(bot) {
        thread_ = std::thread([this] {
            std::vector<uint8_t> burst;
            for (int i = 0; i < 100; ++i) {
                uint8_t m[protocol::kMaxMessageLength];
                burst.insert(burst.end(), m, m + protocol::WriteAskName(m, bot_.Id()));
            }
            while (bot_.Send(burst)) {
                lastProgressMs_.store(NowMs());
            }
            ended_.store(true);
        });
    }
    ~StalledReader() { thread_.join(); }

    // The server no longer takes the requests in: its sending is stuck.
    bool IsStalled() const { return NowMs() - lastProgressMs_.load() > 500; }
    bool Ended() const { return ended_.load(); }

  private:
    bots::Bot& bot_;
    std::thread thread_;
    std::atomic<double> lastProgressMs_{NowMs()};
    std::atomic<bool> ended_{false};
};

TEST(SlowReader, IsGivenUpAfterTenStalledSecondsWhileTheOthersGoOnAtTheirPace) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--flood-limit", "0", "--http", "127.0.0.1:0"}}));
    bots::Bot mover, watcher, slow;
    ASSERT_TRUE(mover.Connect(kHost, server.Port()));
    ASSERT_TRUE(watcher.Connect(kHost, server.Port()));
    ASSERT_TRUE(slow.Connect(kHost, server.Port()));
    const std::string failed = "Connection Failar! CharacterID:" + std::to_string(slow.Id()) + "\n";
    ASSERT_TRUE(bots::SettleInSight(mover, watcher));

    const double start = NowMs();
    double stalledAt = 0;
    double removedAt = 0;
    std::vector<double> latencies;
    {
        StalledReader reader(slow);
        // The mover walks to and fro as the client does, one step per
        // 250 ms, until the stalled player is gone and a few steps more.
        for (int step = 0; step < 400; ++step) {
            const double sent = NowMs();
            ASSERT_TRUE(
                mover.Step(step % 2 == 0 ? protocol::Direction::Right : protocol::Direction::Left));
            bots::Message seen;
            ASSERT_TRUE(watcher.WaitFor(
                [&](const bots::Message& m) { return bots::IsPositionOf(m, mover.Id()); }, seen));
            latencies.push_back(NowMs() - sent);
            if (stalledAt == 0 && reader.IsStalled()) {
                stalledAt = NowMs();
            }
            if (removedAt == 0 && server.Output().find(failed) != std::string::npos) {
                removedAt = NowMs();
            }
            if (removedAt != 0 && latencies.size() >= 20 && NowMs() - removedAt > 1000) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepIntervalMs));
        }
        ASSERT_TRUE(WaitUntil(5000, [&] { return reader.Ended(); }));
    }
    ASSERT_NE(removedAt, 0) << "the stalled player was never given up";
    ASSERT_NE(stalledAt, 0);
    EXPECT_GE(removedAt - stalledAt, 8000);
    EXPECT_TRUE(server.WaitForOutput("DeleteClient", 1));
    EXPECT_TRUE(ops_test::WaitForMetric(ops_test::HttpPortIn(server.Errors()),
                                        "gwa_connections_closed_total{reason=\"stalled\"}", 1));

    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies[latencies.size() * 99 / 100];
    std::printf(
        "slow reader: stalled after %.0f ms, given up %.0f ms after the stall; "
        "other players' step latency meanwhile p50 %.1f ms, p99 %.1f ms, max %.1f ms "
        "over %zu steps\n",
        stalledAt - start, removedAt - stalledAt, latencies[latencies.size() / 2], p99,
        latencies.back(), latencies.size());
    // Held up by the stalled send, a step would wait for its 10 s.
    EXPECT_LT(latencies.back(), 5000);
}

TEST(SlowReader, StoppingTheServerDoesNotWaitForAStalledSend) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start(kNoFloodLimit));
    bots::Bot slow;
    ASSERT_TRUE(slow.Connect(kHost, server.Port()));
    StalledReader reader(slow);
    ASSERT_TRUE(WaitUntil(20000, [&] { return reader.IsStalled(); }));
    const double stop = NowMs();
    ASSERT_TRUE(server.Type("0\n"));
    int exitCode = -1;
    ASSERT_TRUE(server.WaitForExit(exitCode, 5000));
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(NowMs() - stop, 5000);
    EXPECT_TRUE(server.WaitForOutput("AcceptThread exit", 1));
}

}  // namespace
}  // namespace reliability
