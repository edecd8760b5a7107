// When the client connects again after a lost link, and when it gives up,
// on a clock the test drives.

#include "client/app/ReconnectSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace client {
namespace {

using Action = ReconnectSchedule::Action;

constexpr uint32_t kTickMs = 10;
// Beyond the 2 minutes, to see that nothing comes after the give-up.
constexpr uint32_t kWatchMs = 130000;

struct Tries {
    std::vector<uint32_t> attempts;  // when each attempt started, from the loss
    uint32_t gaveUpMs = 0;           // 0: never
};

// Polls every tick from a loss at `lostMs` on; every attempt fails after
// `attemptMs` (a refused connection at once, an unanswered one after the
// connect limit).
Tries FailingAttempts(uint32_t lostMs, uint32_t attemptMs) {
    ReconnectSchedule schedule;
    schedule.OnLinkLost(lostMs, false);
    Tries run;
    bool connecting = false;
    uint32_t attemptEndsMs = 0;
    for (uint32_t t = 0; t <= kWatchMs; t += kTickMs) {
        const uint32_t now = lostMs + t;
        if (connecting && now - attemptEndsMs < kWatchMs) {
            schedule.OnConnectFailed(now);
            connecting = false;
        }
        switch (schedule.Poll(now)) {
            case Action::Connect:
                run.attempts.push_back(t);
                if (attemptMs == 0) {
                    schedule.OnConnectFailed(now);
                } else {
                    connecting = true;
                    attemptEndsMs = now + attemptMs;
                }
                break;
            case Action::GiveUp:
                run.gaveUpMs = t;
                return run;
            case Action::Wait:
                break;
        }
    }
    return run;
}

// At once, then 0.5, 1 and 2 s after each failure, then every 2 s, for 2
// minutes from the loss; attempts that take the whole connect limit
// stretch the gaps, not the 2 minutes. The clock may wrap meanwhile.
TEST(ReconnectScheduleTest, ALostLinkIsTriedOnTheScheduleForTwoMinutes) {
    struct Case {
        const char* what;
        uint32_t lostMs;
        uint32_t attemptMs;
        std::vector<uint32_t> firstAttempts;
        size_t attemptCount;
    };
    const Case cases[] = {
        {"refused at once", 1000, 0, {0, 500, 1500, 3500, 5500, 7500}, 62},
        {"each one timed out", 1000, 5000, {0, 5500, 11500, 18500, 25500}, 18},
        {"across the clock's wrap", 0xffffffffU - 2000, 0, {0, 500, 1500, 3500, 5500}, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Tries run = FailingAttempts(c.lostMs, c.attemptMs);
        ASSERT_GE(run.attempts.size(), c.firstAttempts.size());
        for (size_t i = 0; i < c.firstAttempts.size(); ++i) {
            EXPECT_EQ(run.attempts[i], c.firstAttempts[i]) << "attempt " << i;
        }
        EXPECT_EQ(run.attempts.size(), c.attemptCount);
        EXPECT_LT(run.attempts.back(), ReconnectSchedule::kGiveUpMs);
        EXPECT_GE(run.gaveUpMs, ReconnectSchedule::kGiveUpMs);
        EXPECT_LE(run.gaveUpMs, ReconnectSchedule::kGiveUpMs + c.attemptMs + kTickMs);
    }
}

// A refusal gives up at once and is never tried again, whether it comes on
// the link played on or on the one an attempt made.
TEST(ReconnectScheduleTest, ARefusalIsNeverTriedAgain) {
    ReconnectSchedule played;
    played.OnLinkLost(100, true);
    EXPECT_EQ(played.Poll(100), Action::GiveUp);
    EXPECT_EQ(played.Poll(100000), Action::GiveUp);

    ReconnectSchedule reconnecting;
    reconnecting.OnLinkLost(100, false);
    ASSERT_EQ(reconnecting.Poll(100), Action::Connect);
    reconnecting.OnConnected();
    EXPECT_TRUE(reconnecting.AwaitsRecord());
    reconnecting.OnLinkLost(200, true);
    EXPECT_EQ(reconnecting.Poll(200), Action::GiveUp);
    EXPECT_EQ(reconnecting.Poll(5000), Action::GiveUp);
}

// A connection that dies before its record counts as a failed attempt; the
// record ends the reconnect, and the next loss has 2 minutes of its own.
TEST(ReconnectScheduleTest, TheRecordEndsTheReconnectAndALaterLossStartsAfresh) {
    ReconnectSchedule schedule;
    EXPECT_TRUE(schedule.IsLinked());
    EXPECT_EQ(schedule.Poll(0), Action::Wait);
    schedule.OnLinkLost(1000, false);
    EXPECT_FALSE(schedule.IsLinked());
    EXPECT_FALSE(schedule.WatchesLink()) << "the lost link is not news again";
    ASSERT_EQ(schedule.Poll(1000), Action::Connect);
    EXPECT_EQ(schedule.Poll(1001), Action::Wait) << "one attempt at a time";
    schedule.OnConnected();
    EXPECT_TRUE(schedule.WatchesLink());
    schedule.OnLinkLost(1200, false);
    EXPECT_EQ(schedule.Poll(1699), Action::Wait);
    ASSERT_EQ(schedule.Poll(1700), Action::Connect);
    schedule.OnConnected();
    EXPECT_FALSE(schedule.IsLinked());
    schedule.OnRecord();
    EXPECT_TRUE(schedule.IsLinked());
    EXPECT_EQ(schedule.Poll(200000), Action::Wait);

    schedule.OnLinkLost(200000, false);
    EXPECT_EQ(schedule.Poll(200000), Action::Connect) << "at once, the schedule from its start";
    schedule.OnConnectFailed(200000);
    EXPECT_EQ(schedule.Poll(200499), Action::Wait);
    EXPECT_EQ(schedule.Poll(200500), Action::Connect);
    schedule.OnConnectFailed(200000 + 119000);
    EXPECT_EQ(schedule.Poll(200000 + 119999), Action::Wait);
    EXPECT_EQ(schedule.Poll(200000 + 120000), Action::GiveUp);
}

}  // namespace
}  // namespace client
