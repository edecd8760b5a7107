#include "platform/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"

namespace platform {
namespace {

int CountLines(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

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

// A limited thread's lines beyond its rate in one second are folded into one
// line, written before its first line of a later second or at its end; the
// events always pass, and other threads are not limited.
TEST(ConsoleLimit, FoldsAThreadsLinesBeyondItsRateIntoOneLineASecond) {
    ConsoleCapture console;
    DrivenClock clock(5000);
    std::thread limited([&clock] {
        ConsoleLimitThisThread("CharacterID:7", 3);
        for (int i = 0; i < 5; ++i) {
            ConsolePrint("a%d\n", i);
        }
        ConsoleEvent("event\n");
        clock.Advance(999);
        ConsolePrint("still the first second\n");
        clock.Advance(1);
        ConsolePrint("b\n");
        ConsolePrint("c\n");
        clock.Advance(5000);
        for (int i = 0; i < 4; ++i) {
            ConsolePrint("d%d\n", i);
        }
    });
    limited.join();
    EXPECT_EQ(console.Take(),
              "a0\na1\na2\nevent\nCharacterID:7 3 lines not shown\nb\nc\n"
              "d0\nd1\nd2\nCharacterID:7 1 line not shown\n");
    for (int i = 0; i < 5; ++i) {
        ConsolePrint("free\n");
    }
    EXPECT_EQ(CountLines(console.Take()), 5);
}

}  // namespace
}  // namespace platform
