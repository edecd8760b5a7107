/*
 * Feeds console input in pieces that ignore line boundaries and checks the lines that come out,
 * including an overlong one and a last one without a newline.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/Commands.h"

namespace core {
namespace {

TEST(ConsoleLines, LinesArriveInAnyPiecesAndOverlongOnesAreMarked) {
    ConsoleLines console;
    std::vector<std::string> lines;
    const auto feed = [&](const std::string& bytes) {
        console.Feed(bytes.data(), bytes.size(), lines);
    };
    feed("wh");
    EXPECT_TRUE(lines.empty());
    feed("o\r\nkick 3\n\n");
    const std::string longLine(ConsoleLines::kMaxLine + 500, 'x');
    feed(longLine);
    // The newline ends the overlong line; "ban" has none, so Finish has to deliver it.
    feed("\nban");
    console.Finish(lines);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "who");
    EXPECT_EQ(lines[1], "kick 3");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(ConsoleLines::IsOverlong(lines[3]));
    EXPECT_EQ(lines[4], "ban");
    EXPECT_FALSE(ConsoleLines::IsOverlong(std::string(ConsoleLines::kMaxLine, 'x')));
}

}  // namespace
}  // namespace core
