// The keyboard and mouse of a headless application, the same on every
// system: what the tests set is what the devices read.
#include <cstring>
#include <deque>
#include <utility>

#include "platform/display/InputDevices.h"

namespace platform {
namespace {

// One instance serves every static method below, so input outlasts any device that reads it until
// a read or Reset clears it.
struct HeadlessState {
    uint8_t keys[256] = {};
    // What went down since the last read.
    uint8_t keysPressed[256] = {};
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons[4] = {};
    uint8_t buttonsPressed[4] = {};
    int32_t wheel = 0;
    bool focused = true;
    bool quit = false;
    std::deque<HeadlessInput::Editing> editing;
};
HeadlessState headless;

}  // namespace

void HeadlessInput::SetKey(uint8_t code, bool down) {
    if (down && headless.keys[code] == 0) {
        // Only the change from up to down is marked: repeating down on a held key adds no press,
        // and a release leaves the mark for the next ReadKeys.
        headless.keysPressed[code] = 0x80;
    }
    headless.keys[code] = down ? 0x80 : 0;
}

void HeadlessInput::MoveMouse(int32_t dx, int32_t dy) {
    // Moves add up until ReadMouse: 3 then -1 reads as 2.
    headless.dx += dx;
    headless.dy += dy;
}

void HeadlessInput::TurnWheel(int32_t notches) {
    headless.wheel += notches;
}

int32_t HeadlessInput::TakeWheel() {
    const int32_t notches = headless.wheel;
    headless.wheel = 0;
    return notches;
}

void HeadlessInput::SetButton(int button, bool down) {
    // Any other index would write outside the four-byte arrays, so it is ignored.
    if (button >= 0 && button < 4) {
        if (down && headless.buttons[button] == 0) {
            headless.buttonsPressed[button] = 0x80;
        }
        headless.buttons[button] = down ? 0x80 : 0;
    }
}

void HeadlessInput::SetFocus(bool focused) {
    headless.focused = focused;
    if (!focused) {
        // Motion not yet read is dropped with the focus; held keys, buttons, press marks and the
        // wheel stay.
        headless.dx = 0;
        headless.dy = 0;
    }
}

void HeadlessInput::RequestQuit() {
    headless.quit = true;
}

void HeadlessInput::EditText(const std::string& text, int start, int length) {
    headless.editing.push_back({text, start, length});
}

// Hands out the oldest report first; when none waits, *editing is left untouched.
bool HeadlessInput::TakeEditing(Editing* editing) {
    if (headless.editing.empty()) {
        return false;
    }
    *editing = std::move(headless.editing.front());
    headless.editing.pop_front();
    return true;
}

void HeadlessInput::Reset() {
    // Relies on the member initialisers, and also empties the wheel, the press marks and the
    // queued compositions.
    headless = HeadlessState{};
}

bool HeadlessInput::HasFocus() {
    return headless.focused;
}

bool HeadlessInput::TakeQuit() {
    const bool quit = headless.quit;
    // Requests made before this call collapse into one quit.
    headless.quit = false;
    return quit;
}

void HeadlessInput::ReadKeys(uint8_t keys[256], uint8_t pressed[256]) {
    std::memcpy(keys, headless.keys, 256);
    std::memcpy(pressed, headless.keysPressed, 256);
    // Held keys stay set, so a key held over two reads counts as pressed only in the first.
    std::memset(headless.keysPressed, 0, 256);
}

// z stays 0, as the wheel's notches wait for TakeWheel, and absolute stays false.
void HeadlessInput::ReadMouse(MouseState* state) {
    *state = MouseState{};
    state->x = headless.dx;
    state->y = headless.dy;
    std::memcpy(state->buttons, headless.buttons, 4);
    std::memcpy(state->pressed, headless.buttonsPressed, 4);
    std::memset(headless.buttonsPressed, 0, 4);
    headless.dx = 0;
    headless.dy = 0;
}

}  // namespace platform
