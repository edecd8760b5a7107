#include "client/panels/StatusPanel.h"

#include <gtest/gtest.h>

#include <string>

#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/display/InputDevices.h"
#include "tests/support/HeadlessScreen.h"

namespace client {

namespace {

using platform::HeadlessInput;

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
    panel.PlaceAt(300, 200);
    EXPECT_EQ(panel.GetX(), 204);
    EXPECT_EQ(panel.GetY(), 72);
    EXPECT_TRUE(panel.IsDragging());
    EXPECT_EQ(StatusPanel::GetGrabOffsetX(), 96);
    EXPECT_EQ(StatusPanel::GetGrabOffsetY(), 128);
}

// Open panels and the mouse that works them, read once a "frame" as the
// frame loop reads it, with the panels handling it before anything else.
class PanelMouse : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessInput::Reset();
        Input::ResetInputState();
        // The first construction after the reset resets the state; the
        // panels made later must find the devices set up.
        Input first;
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        ASSERT_TRUE(input_.Setup());
        while (StatusPanel::GetOpenPanelCount() > 0) {
            StatusPanel::GetOpenPanel(0)->Close();
        }
    }
    void TearDown() override {
        // The panels of a case close as they go.
        EXPECT_EQ(StatusPanel::GetOpenPanelCount(), 0u);
        Input::ResetInputState();
        Graphics::SetWindow(nullptr, nullptr);
    }

    // One frame: the cursor moved to (x, y), the left button as given.
    void Frame(int32_t x, int32_t y, bool left) {
        int32_t cx = 0;
        int32_t cy = 0;
        input_.GetMousePosition(&cx, &cy);
        HeadlessInput::MoveMouse(x - cx, y - cy);
        HeadlessInput::SetButton(0, left);
        uint8_t buttons = 0, released = 0, pressed = 0;
        input_.ReadMouse(&buttons, &released, &pressed);
        StatusPanel::HandleMouse();
    }
    void Click(int32_t x, int32_t y) {
        Frame(x, y, true);
        Frame(x, y, false);
    }
    bool PressSeenBelow() {
        uint8_t buttons = 0, released = 0, pressed = 0;
        int32_t x = 0, y = 0;
        input_.GetMouseState(&buttons, &released, &pressed, &x, &y);
        return (pressed & kLeftButton) != 0;
    }

    Input input_;
};

TEST_F(PanelMouse, ClickClosesThePanelOnTopAndThePressIsNotSeenBelow) {
    StatusPanel lower;
    StatusPanel upper;
    lower.Open();
    lower.MoveTo(100, 100);
    upper.Open();
    upper.MoveTo(200, 100);
    Frame(250, 150, true);
    EXPECT_FALSE(PressSeenBelow()) << "the press belongs to the panel";
    Frame(251, 151, false);
    EXPECT_FALSE(upper.IsOpen()) << "a click on the overlap closes the newest";
    EXPECT_TRUE(lower.IsOpen());
    ASSERT_EQ(StatusPanel::GetOpenPanelCount(), 1u);
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), &lower);
    // Beside every panel, a press is the game's.
    Frame(600, 450, true);
    EXPECT_TRUE(PressSeenBelow());
    Frame(600, 450, false);
    EXPECT_TRUE(lower.IsOpen());
    Click(150, 150);
    EXPECT_FALSE(lower.IsOpen());
    EXPECT_EQ(StatusPanel::GetOpenPanelCount(), 0u);
}

TEST_F(PanelMouse, PressAndDragMovesThePanelWithinTheScreen) {
    StatusPanel panel;
    panel.Open();
    panel.MoveTo(100, 100);
    Frame(110, 120, true);
    Frame(160, 140, true);
    EXPECT_EQ(panel.GetX(), 150);
    EXPECT_EQ(panel.GetY(), 120);
    // Dragged towards the corner, it stops where it still lies wholly on
    // the screen.
    Frame(640, 480, true);
    EXPECT_EQ(panel.GetX(), Graphics::kScreenWidth - StatusPanel::kWidth);
    EXPECT_EQ(panel.GetY(), Graphics::kScreenHeight - StatusPanel::kHeight);
    Frame(640, 480, false);
    EXPECT_TRUE(panel.IsOpen()) << "a drag is no click";
    EXPECT_FALSE(panel.IsDragging());
    Frame(0, 0, false);
    EXPECT_EQ(panel.GetX(), Graphics::kScreenWidth - StatusPanel::kWidth);
}

TEST_F(PanelMouse, PlacedPanelFollowsTheHeldButtonAndStaysOpenWhenLetGo) {
    StatusPanel panel;
    panel.Open();
    // Placed by the gesture that opened it, with the button still down.
    Frame(300, 200, true);
    panel.PlaceAt(300, 200);
    Frame(320, 210, true);
    EXPECT_EQ(panel.GetX(), 320 - StatusPanel::kWidth / 2);
    EXPECT_EQ(panel.GetY(), 210 - StatusPanel::kHeight / 2);
    Frame(320, 210, false);
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_FALSE(panel.IsDragging());
    // Placed at the edge, it lies on the screen all the same.
    panel.PlaceAt(10, 470);
    EXPECT_EQ(panel.GetX(), 0);
    EXPECT_EQ(panel.GetY(), Graphics::kScreenHeight - StatusPanel::kHeight);
}

TEST_F(PanelMouse, ClosingKeepsTheOthersInOrderAndAClosedPanelOpensAgain) {
    StatusPanel first;
    StatusPanel second;
    StatusPanel third;
    first.Open();
    second.Open();
    third.Open();
    EXPECT_TRUE(second.Close());
    EXPECT_FALSE(second.Close());
    ASSERT_EQ(StatusPanel::GetOpenPanelCount(), 2u);
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), &third);
    EXPECT_EQ(StatusPanel::GetOpenPanel(1), &first);
    EXPECT_TRUE(second.Open());
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), &second);
    {
        StatusPanel gone;
        gone.Open();
        EXPECT_EQ(StatusPanel::GetOpenPanelCount(), 4u);
    }
    EXPECT_EQ(StatusPanel::GetOpenPanelCount(), 3u) << "a panel that goes leaves the list";
    EXPECT_EQ(StatusPanel::GetOpenPanel(0), &second);
}

}  // namespace

}  // namespace client
