#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/Random.h"
#include "platform/Tcp.h"
#include "platform/WakeSignal.h"

namespace platform {
namespace {

TEST(Thread, ReportsStillActiveUntilItsFunctionReturns) {
    WakeSignal release;
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
        WaitForSocketOrSignal(TcpSocket(), release, kWaitForever);
        return 7u;
    }));
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_NE(thread.Handle(), 0u);
    EXPECT_EQ(thread.ExitCode(), Thread::kStillActive);
    EXPECT_FALSE(thread.WaitFor(20));
    release.Raise();
    EXPECT_TRUE(thread.WaitFor(5000));
    EXPECT_EQ(thread.ExitCode(), 7u);
}

TEST(Thread, MayBeDestroyedWhileItsFunctionStillRuns) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<WakeSignal>();
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([finished, release] {
            WaitForSocketOrSignal(TcpSocket(), *release, kWaitForever);
            finished->store(true);
            return 0u;
        }));
    }
    release->Raise();
    for (int i = 0; i < 500 && !finished->load(); ++i) {
        SleepMs(10);
    }
    EXPECT_TRUE(finished->load());
}

TEST(WakeSignal, RaisedTwiceWakesOnce) {
    WakeSignal signal;
    signal.Raise();
    signal.Raise();
    EXPECT_TRUE(WaitForSocketOrSignal(TcpSocket(), signal, 1000).signalled);
    EXPECT_FALSE(WaitForSocketOrSignal(TcpSocket(), signal, 0).signalled);
}

// Raises that race with the waiter going to sleep or waking up: each one
// must end a wait (or keep the next one from sleeping), or the waiter sits
// out its whole time-out and the handshake below stalls.
TEST(WakeSignal, NoRaiseIsLostToARacingWaiter) {
    constexpr int kRounds = 20000;
    constexpr uint32_t kWaitMs = 3000;
    constexpr auto kStall = std::chrono::milliseconds(1000);
    WakeSignal signal;
    std::atomic<int> sent{0};
    std::atomic<int> seen{0};
    Thread waiter;
    ASSERT_TRUE(waiter.Start([&] {
        while (seen.load() < kRounds) {
            WaitForSocketOrSignal(TcpSocket(), signal, kWaitMs);
            seen = sent.load();
        }
        return 0u;
    }));
    int stalledAt = 0;
    for (int round = 1; round <= kRounds && stalledAt == 0; ++round) {
        sent = round;
        signal.Raise();
        const auto deadline = std::chrono::steady_clock::now() + kStall;
        while (seen.load() < round) {
            if (std::chrono::steady_clock::now() > deadline) {
                stalledAt = round;
                break;
            }
        }
    }
    EXPECT_EQ(stalledAt, 0) << "a raise was lost";
    sent = kRounds;
    signal.Raise();
    EXPECT_TRUE(waiter.WaitFor(5000));
}

TEST(Random, FollowsTheGameRule) {
    Random random;
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);
}

}  // namespace
}  // namespace platform
