#pragma once

#include <cstdint>

#include "client/display/Graphics.h"

namespace client {

// Key codes of the standard keyboard layout, as indices into the 256-byte
// keyboard views.
enum KeyCode : uint8_t {
    DIK_ESCAPE = 1,
    DIK_TAB = 15,
    DIK_RETURN = 28,
    DIK_SPACE = 57,
    DIK_F1 = 59,
    DIK_F2 = 60,
    DIK_F4 = 62,
    DIK_F12 = 88,
    DIK_UP = 200,
    DIK_LEFT = 203,
    DIK_RIGHT = 205,
    DIK_DOWN = 208,
};

// Button bits of the mouse views.
constexpr uint8_t kLeftButton = 0x80;
constexpr uint8_t kRightButton = 0x40;

// The mouse as a read left it: buttons held, let go and pressed (the bits
// above) and the cursor's screen position.
struct MouseSnapshot {
    uint8_t buttons = 0;
    uint8_t released = 0;
    uint8_t pressed = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// Keyboard and mouse, read once per frame. The state exists once per process
// and is reset by the first construction. Each read gives three views: held
// now, let go since the read before, pressed since the read before. A key or
// button that went down and up again between two reads counts as held in
// the one read and let go in the next, so no tap or click is lost.
class Input : public virtual Graphics {
  public:
    static constexpr int32_t kCursorMaxX = kScreenWidth;
    static constexpr int32_t kCursorMaxY = kScreenHeight;

    Input();
    ~Input() override;

    // Forgets every input state and device, so the next construction resets
    // them again (tests start each case afresh).
    static void ResetInputState();

    bool Setup();
    void Shutdown();
    bool ReadKeyboard(uint8_t now[256], uint8_t released[256], uint8_t pressed[256]);
    bool ReadMouse(uint8_t* buttons, uint8_t* released, uint8_t* pressed);
    bool GetMousePosition(int32_t* x, int32_t* y);
    // The wheel's notches of the last read, away from the player positive.
    int32_t GetWheel();
    bool GetMouseState(uint8_t* buttons, uint8_t* released, uint8_t* pressed, int32_t* x,
                       int32_t* y);
    bool GetMouseState(MouseSnapshot* mouse);
    // Takes the left button's press of this read for whatever lies on top
    // (an open status panel): until the next read, the press view shows
    // the left button as not pressed, so nothing beneath reacts to it.
    void ClaimLeftPress();
};

}  // namespace client
