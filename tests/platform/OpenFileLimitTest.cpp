// The server raises its open files' limit to the most the system allows at
// its start, since the usual default of 1,024 holds about 500 players.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/ProcessUsage.h"

namespace {

TEST(OpenFileLimit, IsRaisedToTheSystemsMostAndSaysWhatItIs) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max < 64) {
        GTEST_SKIP() << "the system allows too few open files to lower them for the test";
    }
    rlimit lowered = before;
    lowered.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const long limit = platform::RaiseOpenFileLimit();

    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max <= (1 << 30)) {
        EXPECT_EQ(limit, static_cast<long>(before.rlim_max));
    } else {
        EXPECT_EQ(limit, 1L << 30);
    }
    // Asked again, it stays as it is.
    EXPECT_EQ(platform::RaiseOpenFileLimit(), limit);
    setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
