// A modified client among honest players: one connection after another
// sends steps as fast as its socket takes them. Each gets no further than
// the steps any player may take at once and is closed as a flood, while the
// honest players around it, stepping at the real client's pace, have every
// step taken and heard by their neighbours.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ops/HttpClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kHost[] = "127.0.0.1";
constexpr uint32_t kStepIntervalMs = 250;
constexpr int kHonestSteps = 16;
constexpr int kWalkers = 4;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string PositionLinesOf(uint16_t id) {
    return "ChatacterID:" + std::to_string(id) + " wWorldBlockX:";
}

// Connects again and again, each time sending right and left steps until
// the server closes the connection; the identifiers it got.
class Flooder {
  public:
    explicit Flooder(uint16_t port) {
        thread_ = std::thread([this, port] {
            const std::vector<uint8_t> steps = [] {
                std::vector<uint8_t> bytes(4096, protocol::RC_MOVE_RIGHT);
                for (size_t i = 1; i < bytes.size(); i += 2) {
                    bytes[i] = protocol::RC_MOVE_LEFT;
                }
                return bytes;
            }();
            while (!stop_.load()) {
                bots::Bot bot;
                if (!bot.Connect(kHost, port)) {
                    continue;
                }
                ids_.push_back(bot.Id());
                while (bot.Send(steps)) {
                }
            }
        });
    }
    // The identifiers once the last connection has been closed.
    std::vector<uint16_t> Stop() {
        stop_.store(true);
        thread_.join();
        return ids_;
    }

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<uint16_t> ids_;
};

TEST(Flood, EachFloodingConnectionIsClosedWhileHonestPlayersAroundItGoOn) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--http", "127.0.0.1:0"}}));
    bots::Bot mover, watcher;
    ASSERT_TRUE(mover.Connect(kHost, server.Port()));
    ASSERT_TRUE(watcher.Connect(kHost, server.Port()));
    std::vector<std::unique_ptr<bots::Bot>> walkers;
    for (int i = 0; i < kWalkers; ++i) {
        walkers.push_back(std::make_unique<bots::Bot>());
        ASSERT_TRUE(walkers.back()->Connect(kHost, server.Port()));
    }
    ASSERT_TRUE(bots::SettleInSight(mover, watcher));

    Flooder flooder(server.Port());
    std::vector<double> latencies;
    for (int step = 0; step < kHonestSteps; ++step) {
        const auto move = step % 2 == 0 ? protocol::Direction::Right : protocol::Direction::Left;
        const auto sent = Clock::now();
        ASSERT_TRUE(mover.Step(move));
        for (auto& walker : walkers) {
            ASSERT_TRUE(walker->Step(move));
        }
        bots::Message seen;
        ASSERT_TRUE(watcher.WaitFor(
            [&](const bots::Message& m) { return bots::IsPositionOf(m, mover.Id()); }, seen));
        latencies.push_back(MsSince(sent));
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(kStepIntervalMs));
    }
    const std::vector<uint16_t> flooders = flooder.Stop();
    ASSERT_FALSE(flooders.empty());

    ASSERT_TRUE(testsupport::WaitUntil(5000, [&] {
        return e2e::CountOf(server.Output(), " flooding: connection closed\n") ==
               static_cast<int>(flooders.size());
    }));
    const std::string output = server.Output();
    for (uint16_t id : flooders) {
        SCOPED_TRACE("flooder " + std::to_string(id));
        EXPECT_EQ(e2e::CountOf(output, "CharacterID:" + std::to_string(id) +
                                           " flooding: connection closed\n"),
                  1);
        // Only the steps anyone may take at once were taken.
        EXPECT_LE(e2e::CountOf(output, PositionLinesOf(id)), 8);
    }
    // Every honest step was taken, and nobody honest was closed.
    EXPECT_EQ(e2e::CountOf(output, PositionLinesOf(mover.Id())), kHonestSteps);
    for (auto& walker : walkers) {
        EXPECT_EQ(e2e::CountOf(output, PositionLinesOf(walker->Id())), kHonestSteps);
    }
    EXPECT_EQ(e2e::CountOf(output, "Connection Failar!"), 0);
    // The operator's metrics count them under their reason.
    EXPECT_TRUE(ops_test::WaitForMetric(ops_test::HttpPortIn(server.Errors()),
                                        "gwa_connections_closed_total{reason=\"flooding\"}",
                                        static_cast<double>(flooders.size())));

    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "%zu flooding connections; the neighbour's step latency meanwhile p50 %.1f ms, "
        "max %.1f ms over %zu steps\n",
        flooders.size(), latencies[latencies.size() / 2], latencies.back(), latencies.size());
}

}  // namespace
}  // namespace reliability
