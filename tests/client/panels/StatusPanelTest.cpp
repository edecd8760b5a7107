#include "client/display/StatusPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace client {

namespace {

TEST(StatusPanel, StartsClosedWithTheDefaultLines) {
    StatusPanel panel;
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_STREQ(panel.GetLine(0), "NAME   :PIREL");
    EXPECT_STREQ(panel.GetLine(1), "Species:GWA");
    EXPECT_STREQ(panel.GetLine(2), "HP%     : 100");
    EXPECT_STREQ(panel.GetLine(3), "MP%     : 100");
    for (uint32_t line = 4; line < StatusPanel::kLineCount; ++line) {
        EXPECT_STREQ(panel.GetLine(line), "") << line;
    }
}

TEST(StatusPanel, LineNineteenIsTheLast) {
    StatusPanel panel;
    EXPECT_TRUE(panel.SetLine("last", 19));
    EXPECT_STREQ(panel.GetLine(19), "last");
    EXPECT_FALSE(panel.SetLine("beyond", 20));
    EXPECT_FALSE(panel.SetLine("beyond", 0xFFFFFFFFu));
    for (uint32_t line = 4; line < 19; ++line) {
        EXPECT_STREQ(panel.GetLine(line), "") << line;
    }
}

TEST(StatusPanel, LongLineIsCutWithoutSplittingATwoByteCharacter) {
    StatusPanel panel;
    // 62 single bytes and a two-byte character would end at byte 64: the
    // character does not fit and goes whole.
    const std::string twoByte = "\x83\x53";
    ASSERT_TRUE(panel.SetLine((std::string(62, 'a') + twoByte).c_str(), 4));
    EXPECT_EQ(std::string(panel.GetLine(4)), std::string(62, 'a'));
    // 61 single bytes and the character end exactly at byte 63.
    ASSERT_TRUE(panel.SetLine((std::string(61, 'a') + twoByte + "zz").c_str(), 5));
    EXPECT_EQ(std::string(panel.GetLine(5)), std::string(61, 'a') + twoByte);
    // A name of 63 characters behind "NAME: " gives 69 bytes.
    ASSERT_TRUE(panel.SetLine(("NAME: " + std::string(63, 'n')).c_str(), 0));
    EXPECT_EQ(std::string(panel.GetLine(0)).size(), StatusPanel::kMaxLineLength);
}

TEST(StatusPanel, OpenedPanelsListMostRecentFirstAndOpenOnlyOnce) {
    StatusPanel first;
    StatusPanel second;
    StatusPanel third;
    const uint32_t before = StatusPanel::GetOpenPanelCount();
    EXPECT_TRUE(first.Open());
    EXPECT_TRUE(second.Open());
    EXPECT_TRUE(third.Open());
    EXPECT_FALSE(second.Open());
    EXPECT_TRUE(second.IsOpen());
    ASSERT_EQ(StatusPanel::GetOpenPanelCount(), before + 3);
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), &third);
    EXPECT_EQ(StatusPanel::GetOpenPanel(1), &second);
    EXPECT_EQ(StatusPanel::GetOpenPanel(2), &first);
    EXPECT_EQ(StatusPanel::GetOpenPanel(before + 3), nullptr);
}

TEST(StatusPanel, PlaceAtCentresThePanelOnTheMouse) {
    StatusPanel panel;
    EXPECT_TRUE(panel.PlaceAt(300, 200));
    EXPECT_EQ(panel.GetX(), 204);
    EXPECT_EQ(panel.GetY(), 72);
    EXPECT_TRUE(panel.IsDragging());
    EXPECT_EQ(StatusPanel::GetGrabOffsetX(), 96);
    EXPECT_EQ(StatusPanel::GetGrabOffsetY(), 128);
}

}  // namespace

}  // namespace client
