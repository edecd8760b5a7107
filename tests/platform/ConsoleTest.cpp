// The console's writer thread behind a reader that has stopped: printing
// never waits for it, lines beyond the backlog are dropped and counted, and
// the count follows once what waited has been written. The writer and the
// console's destination exist once per process, hence a program of its own.

#include "platform/Console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/WaitUntil.h"

namespace platform {
namespace {

constexpr int kLines = 300000;  // 40 bytes each: three times the backlog

// What arrives on the pipe until it has been quiet for quietMs.
std::string ReadUntilQuiet(int descriptor, int quietMs) {
    std::string got;
    char chunk[65536];
    pollfd entry{descriptor, POLLIN, 0};
    while (poll(&entry, 1, quietMs) > 0) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(count));
    }
    return got;
}

TEST(Console, AReaderThatStopsCostsLinesButNeverHoldsThePrinter) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_TRUE(ConsoleLogToFile(("/dev/fd/" + std::to_string(pipeEnds[1])).c_str()));
    ConsoleWriteInBackground();

    // Nobody reads the pipe while the lines are printed.
    std::atomic<bool> printed{false};
    std::thread printer([&] {
        for (int i = 0; i < kLines; ++i) {
            ConsolePrint("line %07d of the console's test...\n", i);
        }
        printed.store(true);
    });
    const bool finished = testsupport::WaitUntil(30000, [&] { return printed.load(); });
    const std::string got = ReadUntilQuiet(pipeEnds[0], 500);
    printer.join();
    ASSERT_TRUE(finished) << "printing waited for the reader";

    // Whole lines in order, some of them left out, then the count of those.
    int received = 0;
    int last = -1;
    unsigned dropped = 0;
    size_t start = 0;
    while (start < got.size()) {
        const size_t end = got.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "a line cut short";
        const std::string line = got.substr(start, end - start);
        start = end + 1;
        int number = -1;
        if (std::sscanf(line.c_str(), "line %d of the console's test...", &number) == 1) {
            EXPECT_GT(number, last);
            last = number;
            ++received;
            continue;
        }
        ASSERT_EQ(std::sscanf(line.c_str(), "console: %u lines dropped", &dropped), 1) << line;
        EXPECT_EQ(start, got.size()) << "the count is not the last line";
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(received, 0);
    EXPECT_EQ(received + static_cast<int>(dropped), kLines);
    EXPECT_EQ(ConsoleCounts().dropped, dropped);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

}  // namespace
}  // namespace platform
