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

// A player's thread waits on its socket and its signal in one wait: bytes,
// bytes left unread, a raise from another thread while it sleeps and the
// peer's end each end it, and each is told for what it is.
TEST(WakeSignal, WaitsOnItsSocketAndItsSignalTogether) {
    TcpSocket mine, peer;
    ASSERT_TRUE(ConnectedPair(mine, peer));
    WakeSignal signal;
    WaitResult woke = WaitForSocketOrSignal(mine, signal, 0);
    EXPECT_FALSE(woke.socketReadable);
    EXPECT_FALSE(woke.signalled);

    ASSERT_EQ(peer.Send("abc", 3), 3);
    woke = WaitForSocketOrSignal(mine, signal, 5000);
    EXPECT_TRUE(woke.socketReadable);
    EXPECT_FALSE(woke.signalled);
    woke = WaitForSocketOrSignal(mine, signal, 5000);
    EXPECT_TRUE(woke.socketReadable) << "bytes left unread";
    char bytes[3];
    ASSERT_EQ(mine.Receive(bytes, sizeof bytes), 3);

    Thread raiser;
    ASSERT_TRUE(raiser.Start([&] {
        SleepMs(50);
        signal.Raise();
        return 0u;
    }));
    woke = WaitForSocketOrSignal(mine, signal, 5000);
    EXPECT_TRUE(woke.signalled);
    EXPECT_FALSE(woke.socketReadable);
    EXPECT_TRUE(raiser.WaitFor(5000));
    woke = WaitForSocketOrSignal(mine, signal, 0);
    EXPECT_FALSE(woke.signalled) << "one raise wakes once";

    // Another socket in place of the first: its bytes end the wait.
    TcpSocket other, otherPeer;
    ASSERT_TRUE(ConnectedPair(other, otherPeer));
    ASSERT_EQ(otherPeer.Send("d", 1), 1);
    EXPECT_TRUE(WaitForSocketOrSignal(other, signal, 5000).socketReadable);

    peer.Close();
    EXPECT_TRUE(WaitForSocketOrSignal(mine, signal, 5000).socketReadable) << "the peer's end";
}

TEST(Random, FollowsTheGameRule) {
    Random random;
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);
}

}  // namespace
}  // namespace platform
