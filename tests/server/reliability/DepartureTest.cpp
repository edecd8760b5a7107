// Players who leave are deleted whole and soon: nothing of them stays open
// in the server, and a steady stream of newcomers does not keep the accept
// thread from deleting them.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

// The staying player's thread last looked at the leaver when it stepped;
// nothing wakes it after that, and what it took then must not keep the
// leaver's descriptors open.
TEST(Departure, APlayerWhoseNewsWasTheLastSeenLeavesNoDescriptorOpen) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    bots::Bot stayer;
    ASSERT_TRUE(stayer.Connect(kHost, server.Port()));
    std::vector<bots::Message> ignored;
    ASSERT_TRUE(stayer.Sync(ignored));
    const int descriptorsBefore = OpenDescriptorCount(server.Pid());

    bots::Bot leaver;
    ASSERT_TRUE(leaver.Connect(kHost, server.Port()));
    ASSERT_TRUE(bots::SettleInSight(leaver, stayer));
    ASSERT_TRUE(leaver.Step(protocol::Direction::Right));
    bots::Message found;
    ASSERT_TRUE(stayer.WaitFor(
        [&](const bots::Message& m) { return bots::IsPositionOf(m, leaver.Id()); }, found));
    leaver.Close();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient"));

    EXPECT_TRUE(
        WaitUntil(3000, [&] { return OpenDescriptorCount(server.Pid()) == descriptorsBefore; }))
        << OpenDescriptorCount(server.Pid()) << " open, " << descriptorsBefore << " before";
}

// Eight players join and leave at once over and over, so that a connection
// is nearly always waiting: the accept thread must still delete the ones who
// left while the stream goes on, not only once it dries up or the server is
// full. Thousands of joins last several accept cycles.
TEST(Departure, PlayersWhoLeftAreDeletedWhileNewcomersKeepComing) {
    constexpr int kParallel = 8;
    constexpr int kMostJoins = 3000;
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--max-players", "5000"}}));
    std::atomic<int> joins{0};
    std::atomic<bool> deleted{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            while (!deleted.load() && joins++ < kMostJoins) {
                bots::Bot bot;
                if (!bot.Connect(kHost, server.Port(), 30000)) {
                    ADD_FAILURE() << "a join failed";
                    return;
                }
                bot.Close();
            }
        });
    }
    deleted.store(server.WaitForOutput("DeleteClient", 1, 60000));
    const int joinsBeforeDelete = joins.load();
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_LT(joinsBeforeDelete, kMostJoins) << "nobody was deleted until the joins stopped";
}

}  // namespace
}  // namespace reliability
