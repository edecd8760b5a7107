/*
 * Checks the chat log as a bounded list of formatted lines, oldest at index 0, and as a scrolled
 * view whose offset counts lines back from the newest.
 */
#include "client/panels/ChatLog.h"

#include <gtest/gtest.h>

#include <string>

namespace client {
namespace {

TEST(ChatLog, KeepsTheNewestLinesWithTimeAndSpeaker) {
    ChatLog log;
    log.Add("12:34", "Alice", "hello");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Line(0), "12:34 Alice: hello");
    for (size_t i = 0; i < ChatLog::kCapacity + 5; ++i) {
        log.Add("12:35", "Bob", std::to_string(i).c_str());
    }
    EXPECT_EQ(log.Count(), ChatLog::kCapacity);
    EXPECT_EQ(log.Line(0), "12:35 Bob: 5") << "the oldest go first";
    EXPECT_EQ(log.Line(log.Count() - 1), "12:35 Bob: 204");
}

TEST(ChatLog, ScrollsWithinItsLinesAndAScrolledViewStaysPut) {
    ChatLog log;
    const size_t visible = 9;
    for (int i = 0; i < 20; ++i) {
        log.Add("10:00", "A", std::to_string(i).c_str());
    }
    log.Scroll(-3, visible);
    EXPECT_EQ(log.Offset(), 0u) << "never past the newest";
    log.Scroll(5, visible);
    EXPECT_EQ(log.Offset(), 5u);
    log.Scroll(100, visible);
    EXPECT_EQ(log.Offset(), 20u - visible) << "never past the oldest";
    // A new line while scrolled back: the same lines stay in view.
    log.Add("10:01", "B", "new");
    // The offset must grow with each added line to hold the view: 11 becomes 12, again the limit
    // (21 - 9).
    EXPECT_EQ(log.Offset(), 20u - visible + 1);
    log.Scroll(-100, visible);
    EXPECT_EQ(log.Offset(), 0u);
    log.Add("10:01", "B", "newer");
    EXPECT_EQ(log.Offset(), 0u) << "at the bottom, the newest line shows";

    ChatLog few;
    few.Add("10:00", "A", "only");
    // In size_t, 1 - 9 would wrap to a huge limit, so a log shorter than the view needs its own
    // bound of 0.
    few.Scroll(3, visible);
    EXPECT_EQ(few.Offset(), 0u) << "nothing to scroll when all lines fit";
}

}  // namespace
}  // namespace client
