#include "client/display/Input.h"

#include <cstring>

#include "platform/display/InputDevices.h"

namespace client {

namespace {

struct InputState {
    bool resetDone = false;
    platform::InputSystem* system = nullptr;
    platform::KeyboardDevice* keyboard = nullptr;
    platform::MouseDevice* mouse = nullptr;
    uint8_t keysNow[256] = {};
    uint8_t keysBefore[256] = {};
    uint8_t keysReleased[256] = {};
    uint8_t keysPressed[256] = {};
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    uint8_t buttons = 0;
    uint8_t buttonsBefore = 0;
    uint8_t buttonsReleased = 0;
    uint8_t buttonsPressed = 0;
    int32_t wheel = 0;
};

InputState state;

// The cursor moves one pixel per unit of motion and stays within 0..highest
// (one past the last pixel is reachable). The sum is taken in 64 bits so that
// no motion can wrap around past the clamp.
int32_t MoveClamped(int32_t position, int32_t motion, int32_t highest) {
    const int64_t moved = int64_t{position} + motion;
    return moved <= 0 ? 0 : (moved >= highest ? highest : static_cast<int32_t>(moved));
}

// The devices go before the system that created them, and each pointer is cleared so that a second
// call does nothing. Keyboard and mouse are created only from a live system, so a null system
// means there is nothing to free.
void ReleaseDevices() {
    if (state.system == nullptr) {
        return;
    }
    if (state.keyboard != nullptr) {
        state.keyboard->Unacquire();
        delete state.keyboard;
        state.keyboard = nullptr;
    }
    if (state.mouse != nullptr) {
        state.mouse->Unacquire();
        delete state.mouse;
        state.mouse = nullptr;
    }
    delete state.system;
    state.system = nullptr;
}

}  // namespace

Input::Input() {
    if (!state.resetDone) {
        state = InputState{};
        // Set after the assignment, which puts the flag back to false; otherwise each construction
        // would wipe the state again.
        state.resetDone = true;
    }
}

Input::~Input() = default;

void Input::ResetInputState() {
    // Comes first because overwriting the record would drop the device pointers without freeing
    // them.
    ReleaseDevices();
    state = InputState{};
}

bool Input::Setup() {
    // A second set-up starts from nothing instead of losing the devices of
    // the first.
    ReleaseDevices();
    state.system = platform::InputSystem::Create(GetInstanceHandle());
    if (state.system == nullptr) {
        return false;
    }
    platform::Window* window = GetWindowHandle();
    state.keyboard = state.system->CreateKeyboard(window);
    if (state.keyboard != nullptr) {
        state.mouse = state.system->CreateMouse(window);
    }
    // If either device is missing or cannot be acquired, the whole set-up fails and whatever was
    // already created is released.
    if (state.keyboard == nullptr || state.mouse == nullptr || !state.keyboard->Acquire() ||
        !state.mouse->Acquire()) {
        ReleaseDevices();
        return false;
    }
    // A cursor moved by relative motion starts where the device says (the
    // middle of a full screen); one that follows the pointer needs no start.
    state.mouse->StartPosition(&state.cursorX, &state.cursorY);
    return true;
}

void Input::Shutdown() {
    ReleaseDevices();
}

bool Input::ReadKeyboard(uint8_t now[256], uint8_t released[256], uint8_t pressed[256]) {
    uint8_t read[256] = {};
    uint8_t wentDown[256] = {};
    if (state.keyboard != nullptr && !state.keyboard->GetState(read, wentDown)) {
        std::memset(read, 0, sizeof read);
        std::memset(wentDown, 0, sizeof wentDown);
    }
    // A key that went down since the read before counts as down in this
    // read, and as pressed, even when it is up again: a tap between two
    // frames is seen once, as a key held for one frame.
    for (int k = 0; k < 256; ++k) {
        state.keysBefore[k] = state.keysNow[k];
        state.keysNow[k] = read[k] | wentDown[k];
        now[k] = state.keysNow[k];
    }
    for (int k = 0; k < 256; ++k) {
        const uint8_t changed = state.keysBefore[k] ^ state.keysNow[k];
        state.keysReleased[k] = state.keysBefore[k] & changed;
        state.keysPressed[k] = (state.keysNow[k] & changed) | wentDown[k];
        released[k] = state.keysReleased[k];
        pressed[k] = state.keysPressed[k];
    }
    return true;
}

bool Input::ReadMouse(uint8_t* buttons, uint8_t* released, uint8_t* pressed) {
    platform::MouseState read;
    if (state.mouse != nullptr && !state.mouse->GetState(&read)) {
        read = platform::MouseState{};
    }
    state.buttonsBefore = state.buttons;
    if (read.absolute) {
        state.cursorX = MoveClamped(0, read.x, kCursorMaxX);
        state.cursorY = MoveClamped(0, read.y, kCursorMaxY);
    } else {
        state.cursorX = MoveClamped(state.cursorX, read.x, kCursorMaxX);
        state.cursorY = MoveClamped(state.cursorY, read.y, kCursorMaxY);
    }
    // A button that went down since the read before counts as down in this
    // read, as a key does: a click between two frames lasts one frame.
    const uint8_t wentDown = (read.pressed[0] & 0x80) | ((read.pressed[1] & 0x80) >> 1);
    state.buttons = (read.buttons[0] & 0x80) | ((read.buttons[1] & 0x80) >> 1) | wentDown;
    state.wheel = read.z;
    *buttons = state.buttons;
    const uint8_t changed = state.buttonsBefore ^ state.buttons;
    state.buttonsPressed = (state.buttons & changed) | wentDown;
    state.buttonsReleased = state.buttonsBefore & changed;
    *pressed = state.buttonsPressed;
    *released = state.buttonsReleased;
    return true;
}

bool Input::GetMousePosition(int32_t* x, int32_t* y) {
    *x = state.cursorX;
    *y = state.cursorY;
    return true;
}

bool Input::GetMouseState(uint8_t* buttons, uint8_t* released, uint8_t* pressed, int32_t* x,
                          int32_t* y) {
    *buttons = state.buttons;
    *released = state.buttonsReleased;
    *pressed = state.buttonsPressed;
    *x = state.cursorX;
    *y = state.cursorY;
    return true;
}

bool Input::GetMouseState(MouseSnapshot* mouse) {
    return GetMouseState(&mouse->buttons, &mouse->released, &mouse->pressed, &mouse->x, &mouse->y);
}

int32_t Input::GetWheel() {
    return state.wheel;
}

void Input::ClaimLeftPress() {
    // The held view keeps the button; only the press view loses it. A press of both buttons, 0xC0,
    // becomes 0x40.
    state.buttonsPressed = static_cast<uint8_t>(state.buttonsPressed & ~kLeftButton);
}

}  // namespace client
