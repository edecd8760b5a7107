// A wave of players connecting at the same moment, as after a restart: the
// listen queue holds them all until the accept thread takes them in, so none
// is dropped to retry seconds later, past the 5 s after which the real
// client gives up. A correctness bound, not a timing benchmark
// (bench/run-server measures the wave).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr int kWave = 300;
constexpr double kClientPatienceMs = 5000;

TEST(LoginWave, ThreeHundredPlayersConnectingAtOnceAllHaveTheirRecordWithinFiveSeconds) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Errors();
    const double start = NowMs();
    std::vector<std::unique_ptr<bots::Bot>> wave;
    int connected = 0;
    for (int i = 0; i < kWave; ++i) {
        wave.push_back(std::make_unique<bots::Bot>());
        const double left = kClientPatienceMs - (NowMs() - start);
        connected +=
            left > 0 && wave.back()->Open(kHost, server.Port(), static_cast<uint32_t>(left));
    }
    EXPECT_EQ(connected, kWave) << "connections not completed within 5 s";

    int answered = 0;
    for (auto& bot : wave) {
        const double left = kClientPatienceMs - (NowMs() - start);
        answered += left > 0 && bot->ReadRecord(static_cast<uint32_t>(left));
    }
    EXPECT_EQ(answered, kWave) << "records within 5 s of the first connect";
}

}  // namespace
}  // namespace reliability
