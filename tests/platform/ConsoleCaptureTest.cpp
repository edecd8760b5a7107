/*
 * Checks that a ConsoleCapture collects what ConsolePrint writes from several threads at once. The
 * threads are joined before the first Take, so the text must then be complete, and it is parsed
 * back line by line against a counter per thread. The later prints and takes run on the test's own
 * thread, one after the other.
 */
#include "platform/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/Console.h"

namespace platform {
namespace {

// Lines of several threads arrive whole and in each thread's order; Take
// hands them out once; a new capture starts empty.
TEST(ConsoleCapture, KeepsEveryThreadsLinesWholeUntilTaken) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        ConsoleCapture console;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    ConsolePrint("thread %d line %03d of a few words\n", t, i);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        const std::string printed = console.Take();
        // Every line whole, each thread's in its order.
        std::vector<int> next(kThreads, 0);
        size_t at = 0;
        while (at < printed.size()) {
            const size_t end = printed.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            int t = -1;
            int i = -1;
            char tail[32] = {};
            // Text of another line mixed into this one breaks the match or changes the tail. The
            // width of 31 leaves room for the terminator in tail.
            ASSERT_EQ(std::sscanf(printed.substr(at, end - at).c_str(),
                                  "thread %d line %d %31[a-z ]", &t, &i, tail),
                      3);
            ASSERT_TRUE(t >= 0 && t < kThreads);
            EXPECT_EQ(i, next[t]++);
            EXPECT_STREQ(tail, "of a few words");
            at = end + 1;
        }
        // Catches lines lost at a thread's end, which the loop cannot notice.
        EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
        EXPECT_EQ(console.Take(), "");
        ConsolePrint("after %s", "taking");
        EXPECT_EQ(console.Take(), "after taking");
    }
    // The first capture has ended with its block, so the two never overlap.
    ConsoleCapture again;
    EXPECT_EQ(again.Take(), "");
}

}  // namespace
}  // namespace platform
