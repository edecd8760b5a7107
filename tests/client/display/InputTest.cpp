/*
 * Checks how keyboard and mouse state is turned into what is held, what was just pressed and what
 * was just let go. A test feeds events to HeadlessInput and then reads through Input. A read
 * stands for one frame: it takes in what happened since the read before and works out the changes
 * against it, so the number and order of reads matter as much as the events. Mouse motion and
 * wheel turns likewise reach the getters only through a mouse read.
 */
#include "DisplayFixture.h"

namespace client {

namespace display_test {
namespace {

using platform::HeadlessInput;

class InputTest : public DisplayTest {
  protected:
    struct Views {
        uint8_t now[256], released[256], pressed[256];
    };
    // Each call uses up one frame, so calling it twice to look at two fields would compare
    // different frames. The views are indexed by DIK_ key code, with 0x80 for set and 0 for not.
    Views ReadKeys() {
        Views v{};
        EXPECT_TRUE(input_->ReadKeyboard(v.now, v.released, v.pressed));
        return v;
    }
    // Returns held, released and pressed, in that order. Each is a bit mask with button 0 in 0x80
    // and button 1 in 0x40, so both together are 0xC0.
    std::array<uint8_t, 3> ReadButtons() {
        std::array<uint8_t, 3> b{};
        EXPECT_TRUE(input_->ReadMouse(&b[0], &b[1], &b[2]));
        return b;
    }
    // Gives the position as of the last mouse read; motion sent since then does not show until
    // ReadButtons is called.
    std::array<int32_t, 2> Cursor() {
        std::array<int32_t, 2> c{};
        input_->GetMousePosition(&c[0], &c[1]);
        return c;
    }
    void SetUpInput() {
        input_ = std::make_unique<Input>();
        ASSERT_TRUE(input_->Setup());
    }
    std::unique_ptr<Input> input_;
};

TEST_F(InputTest, KeyViewsOverSeveralFrames) {
    SetUpInput();
    // Each frame: is Up held, then what the three views say about it.
    struct Frame {
        bool held;
        uint8_t now, released, pressed;
    };
    // The press is reported only in the first of the three held frames and the release only in the
    // first frame after them.
    const Frame frames[] = {
        {false, 0, 0, 0},   {true, 0x80, 0, 0x80}, {true, 0x80, 0, 0},
        {true, 0x80, 0, 0}, {false, 0, 0x80, 0},   {false, 0, 0, 0},
    };
    for (const Frame& f : frames) {
        HeadlessInput::SetKey(DIK_UP, f.held);
        const Views v = ReadKeys();
        EXPECT_EQ(v.now[DIK_UP], f.now);
        EXPECT_EQ(v.released[DIK_UP], f.released);
        EXPECT_EQ(v.pressed[DIK_UP], f.pressed);
        EXPECT_EQ(v.now[DIK_DOWN], 0);
    }

    // Down and up again between two reads counts as held for one read:
    // pressed in it, let go in the next, then nothing. So does a key let
    // go and pressed again between two reads while it was held.
    HeadlessInput::SetKey(DIK_F12, true);
    HeadlessInput::SetKey(DIK_F12, false);
    Views v = ReadKeys();
    EXPECT_EQ(v.now[DIK_F12], 0x80);
    EXPECT_EQ(v.pressed[DIK_F12], 0x80);
    v = ReadKeys();
    EXPECT_EQ(v.now[DIK_F12], 0);
    EXPECT_EQ(v.released[DIK_F12], 0x80);
    EXPECT_EQ(v.pressed[DIK_F12], 0);
    v = ReadKeys();
    EXPECT_EQ(v.now[DIK_F12] | v.released[DIK_F12] | v.pressed[DIK_F12], 0);
    HeadlessInput::SetKey(DIK_TAB, true);
    // This read uses up the first press, so the one reported below can only come from the second.
    ReadKeys();
    HeadlessInput::SetKey(DIK_TAB, false);
    HeadlessInput::SetKey(DIK_TAB, true);
    EXPECT_EQ(ReadKeys().pressed[DIK_TAB], 0x80) << "pressed anew while held";
    EXPECT_EQ(ReadKeys().pressed[DIK_TAB], 0);
}

TEST_F(InputTest, FocusLossReleasesKeysOnceAndFocusComesBack) {
    SetUpInput();
    HeadlessInput::SetKey(DIK_ESCAPE, true);
    EXPECT_EQ(ReadKeys().pressed[DIK_ESCAPE], 0x80);
    HeadlessInput::SetFocus(false);
    HeadlessInput::MoveMouse(50, 50);
    Views v = ReadKeys();
    EXPECT_EQ(v.now[DIK_ESCAPE], 0);
    EXPECT_EQ(v.released[DIK_ESCAPE], 0x80);
    EXPECT_EQ(ReadKeys().released[DIK_ESCAPE], 0);
    // The motion sent without focus would be taken in here. Without this read the cursor would be
    // at (0, 0) whether or not that motion was dropped.
    ReadButtons();
    EXPECT_EQ(Cursor(), (std::array<int32_t, 2>{0, 0}));

    // Escape was never let go on the device, so once the focus is back it is held and counts as
    // pressed anew, with no new key event.
    HeadlessInput::SetFocus(true);
    v = ReadKeys();
    EXPECT_EQ(v.now[DIK_ESCAPE], 0x80);
    EXPECT_EQ(v.pressed[DIK_ESCAPE], 0x80);
}

TEST_F(InputTest, ButtonsAndTheClampedCursor) {
    SetUpInput();
    HeadlessInput::SetButton(0, true);
    HeadlessInput::SetButton(1, true);
    EXPECT_EQ(ReadButtons(), (std::array<uint8_t, 3>{0xC0, 0, 0xC0}));
    HeadlessInput::SetButton(0, false);
    EXPECT_EQ(ReadButtons(), (std::array<uint8_t, 3>{0x40, 0x80, 0}));
    uint8_t b = 0, r = 0, p = 0;
    int32_t x = -1, y = -1;
    // Repeats the result of the last read without making a new one; another read would already
    // have cleared the released mask.
    input_->GetMouseState(&b, &r, &p, &x, &y);
    EXPECT_EQ(b, 0x40);
    EXPECT_EQ(r, 0x80);
    EXPECT_EQ(p, 0);
    // A click between two reads: down for one read, let go in the next.
    HeadlessInput::SetButton(0, true);
    HeadlessInput::SetButton(0, false);
    EXPECT_EQ(ReadButtons(), (std::array<uint8_t, 3>{0xC0, 0, 0x80}));
    EXPECT_EQ(ReadButtons(), (std::array<uint8_t, 3>{0x40, 0x80, 0}));
    EXPECT_EQ(ReadButtons(), (std::array<uint8_t, 3>{0x40, 0, 0}));

    struct Move {
        int32_t dx, dy, x, y;
    };
    // Each move starts from where the one before left the cursor, and both edges are inclusive: 0
    // to 640 and 0 to 480. After (640, 470), the move (-1, 20) gives 639, and 490 is cut to 480.
    // In the sixth move 480 + INT32_MAX does not fit 32 bits, so the sum has to be kept from
    // wrapping before it is clamped.
    const Move moves[] = {
        {10, 20, 10, 20},
        {-15, -25, 0, 0},
        {700, 470, 640, 470},
        {-1, 20, 639, 480},
        {1, 0, 640, 480},
        {INT32_MIN, INT32_MAX, 0, 480},
        {INT32_MAX, INT32_MIN, 640, 0},
    };
    for (const Move& m : moves) {
        HeadlessInput::MoveMouse(m.dx, m.dy);
        ReadButtons();
        EXPECT_EQ(Cursor(), (std::array<int32_t, 2>{m.x, m.y})) << m.dx << "," << m.dy;
    }
}

TEST_F(InputTest, TheWheelsNotchesCountForOneReadEach) {
    SetUpInput();
    HeadlessInput::TurnWheel(2);
    HeadlessInput::TurnWheel(1);
    ReadButtons();
    EXPECT_EQ(input_->GetWheel(), 3);
    ReadButtons();
    EXPECT_EQ(input_->GetWheel(), 0) << "turned once, read once";
    HeadlessInput::TurnWheel(-4);
    ReadButtons();
    EXPECT_EQ(input_->GetWheel(), -4);
}

TEST_F(InputTest, StateSurvivesNewObjectsAndShutdownIsQuiet) {
    SetUpInput();
    HeadlessInput::MoveMouse(30, 40);
    HeadlessInput::SetKey(DIK_TAB, true);
    ReadButtons();
    ReadKeys();
    // Constructing another Input must not reset the cursor that is read through the first one.
    Input second;
    EXPECT_EQ(Cursor(), (std::array<int32_t, 2>{30, 40}));
    input_->Shutdown();
    input_->Shutdown();
    // Without devices every read reports nothing, and the held key goes up.
    HeadlessInput::MoveMouse(5, 5);
    // The read still succeeds after Shutdown, which is why the held key is seen to go up instead
    // of staying down.
    const Views v = ReadKeys();
    EXPECT_EQ(v.now[DIK_TAB], 0);
    EXPECT_EQ(v.released[DIK_TAB], 0x80);
    ReadButtons();
    EXPECT_EQ(Cursor(), (std::array<int32_t, 2>{30, 40}));
}

TEST_F(InputTest, SetupFailsWithoutAWindow) {
    Graphics::SetWindow(testsupport::HeadlessApplication(), nullptr);
    input_ = std::make_unique<Input>();
    EXPECT_FALSE(input_->Setup());
    // The key is down on the device, but without a successful Setup a read succeeds and reports
    // nothing held.
    HeadlessInput::SetKey(DIK_UP, true);
    EXPECT_EQ(ReadKeys().now[DIK_UP], 0);
}

}  // namespace
}  // namespace display_test

}  // namespace client
