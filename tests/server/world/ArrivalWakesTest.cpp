/*
 * Checks that ArrivalWakes::World().Arrived raises the signal of the players who can see a
 * newcomer, and not that of a distant one, both for one arrival and for 40 from separate threads.
 * Signal().Clear() lowers a signal and returns whether it was raised, so the tests clear the
 * signals first, announce the arrival, then read them with Clear.
 */
#include "server/world/ArrivalWakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WorldTestSupport.h"
#include "platform/ConsoleCapture.h"
#include "server/world/Avatar.h"

namespace world {
namespace {

// Two players in sight of the place where newcomers enter, one far off.
class ArrivalWakesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        near_ = set_.Make(300, 300);
        alsoNear_ = set_.Make(306, 300);
        // Newcomers enter at (303, 300): this one is 27 and 30 blocks away, while the other two
        // are 3 away.
        far_ = set_.Make(330, 330);
    }
    void ClearAll() {
        for (const AvatarRef& a : set_.All()) {
            a->Signal().Clear();
        }
    }

    platform::ConsoleCapture quiet_;
    AvatarSet set_;
    AvatarRef near_;
    AvatarRef alsoNear_;
    AvatarRef far_;
};

TEST_F(ArrivalWakesTest, WakesWhoSeesTheNewcomerButNotTheNewcomer) {
    AvatarRef newcomer = set_.Make(303, 300);
    ClearAll();
    ArrivalWakes::World().Arrived(newcomer);
    EXPECT_TRUE(near_->Signal().Clear());
    EXPECT_TRUE(alsoNear_->Signal().Clear());
    EXPECT_FALSE(far_->Signal().Clear());
    EXPECT_FALSE(newcomer->Signal().Clear()) << "its first pass comes after this anyway";
}

// A wave: many threads enter at once; every one of them returns, and the
// players around are woken.
TEST_F(ArrivalWakesTest, ManyNewcomersAtOnceAllGetThrough) {
    constexpr int kNewcomers = 40;
    std::vector<AvatarRef> newcomers;
    for (int i = 0; i < kNewcomers; ++i) {
        newcomers.push_back(set_.Make(303, 300));
    }
    ClearAll();
    std::atomic<bool> go{false};
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (const AvatarRef& newcomer : newcomers) {
        // Each thread holds its own copy of the reference and waits for go, so the arrivals start
        // close together instead of one by one as the threads are made.
        threads.emplace_back([&, newcomer] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            ArrivalWakes::World().Arrived(newcomer);
            ++through;
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(through.load(), kNewcomers);
    EXPECT_TRUE(near_->Signal().Clear());
    EXPECT_TRUE(alsoNear_->Signal().Clear());
    EXPECT_FALSE(far_->Signal().Clear());
}

}  // namespace
}  // namespace world
