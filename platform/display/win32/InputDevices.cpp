#include "platform/display/InputDevices.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/display/Window.h"
#include "platform/display/win32/NativeWindow.h"

namespace platform {
namespace {

struct HeadlessState {
    uint8_t keys[256] = {};
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons[4] = {};
    int32_t wheel = 0;
    bool focused = true;
    bool quit = false;
    std::deque<HeadlessInput::Editing> editing;
};
HeadlessState headless;

NativeWindow* NativeOf(const Window* window) {
    return FindNativeWindow(window->NativeId());
}

bool IsHeadless(const Window* window) {
    return NativeOf(window) == nullptr;
}

constexpr int kPictureWidth = 640;
// How long after the cursor is first held its motion is not counted.
constexpr uint64_t kSettleMs = 300;
constexpr int kPictureHeight = 480;

// Rounds towards minus infinity, so that the pixels left of the picture
// count as left of it.
int FloorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The middle of the window's client area, in screen pixels.
POINT Middle(HWND handle) {
    RECT client{};
    GetClientRect(handle, &client);
    POINT middle{(client.right - client.left) / 2, (client.bottom - client.top) / 2};
    ClientToScreen(handle, &middle);
    return middle;
}

// Holds the cursor in the window's middle while the window has the focus:
// each read counts how far it went from there and puts it back. The full
// screen window covers the whole monitor, so the cursor cannot leave it
// between two reads.
void HoldPointer(NativeWindow* native) {
    const POINT middle = Middle(native->handle);
    SetCursorPos(middle.x, middle.y);
    if (!GetCursorPos(&native->heldAt)) {
        native->heldAt = middle;
    }
    native->pointerHeld = true;
}

}  // namespace

InputSystem* InputSystem::Create(Application* application) {
    return application != nullptr ? new InputSystem(application) : nullptr;
}

KeyboardDevice* InputSystem::CreateKeyboard(Window* window) {
    return window != nullptr && window->GetApplication() == application_
               ? new KeyboardDevice(window)
               : nullptr;
}

MouseDevice* InputSystem::CreateMouse(Window* window) {
    return window != nullptr && window->GetApplication() == application_ ? new MouseDevice(window)
                                                                         : nullptr;
}

bool KeyboardDevice::Acquire() {
    acquired_ = true;
    return true;
}

void KeyboardDevice::Unacquire() {
    acquired_ = false;
}

// The keys come from the window's key messages, by scan code, which is the
// standard layout's numbering itself.
bool KeyboardDevice::GetState(uint8_t keys[256]) {
    if (!acquired_ || !window_->HasFocus()) {
        return false;
    }
    const NativeWindow* native = NativeOf(window_);
    if (native == nullptr) {
        HeadlessInput::ReadKeys(keys);
        return true;
    }
    std::memcpy(keys, native->keys, 256);
    return true;
}

bool MouseDevice::FollowsPointer() const {
    return !IsHeadless(window_) && window_->GetApplication()->Options().windowed;
}

bool MouseDevice::Acquire() {
    acquired_ = true;
    return true;
}

void MouseDevice::Unacquire() {
    if (NativeWindow* native = NativeOf(window_); native != nullptr) {
        native->pointerHeld = false;
    }
    acquired_ = false;
}

bool MouseDevice::StartPosition(int32_t* x, int32_t* y) const {
    if (IsHeadless(window_) || FollowsPointer()) {
        return false;
    }
    *x = kPictureWidth / 2;
    *y = kPictureHeight / 2;
    return true;
}

bool MouseDevice::GetState(MouseState* state) {
    if (!acquired_) {
        return false;
    }
    NativeWindow* native = NativeOf(window_);
    if (native == nullptr) {
        if (!window_->HasFocus()) {
            return false;
        }
        HeadlessInput::ReadMouse(state);
        state->z = window_->TakeWheel();
        return true;
    }
    if (!window_->HasFocus()) {
        // Motion made while the window is in the background is dropped, not
        // saved up for the first read after the focus comes back.
        native->pointerHeld = false;
        return false;
    }
    *state = MouseState{};
    if (FollowsPointer()) {
        // The picture fills the window at the largest whole scale, centred.
        const PicturePlace place = PlacePicture(native->handle);
        state->absolute = true;
        state->x = FloorDivide(native->pointerX - place.left, place.scale);
        state->y = FloorDivide(native->pointerY - place.top, place.scale);
    } else if (!native->pointerHeld) {
        // The first read after the focus came: from here on motion counts.
        HoldPointer(native);
        native->heldSinceMs = GetTickCount64();
    } else if (GetTickCount64() - native->heldSinceMs < kSettleMs) {
        // The system may still carry out motion from before the hold (under
        // Wine the desktop's pointer reaches the middle a moment late); it
        // is not the player's.
        HoldPointer(native);
    } else {
        POINT where{};
        if (GetCursorPos(&where)) {
            state->x = where.x - native->heldAt.x;
            state->y = where.y - native->heldAt.y;
            if (state->x != 0 || state->y != 0) {
                HoldPointer(native);
            }
        }
    }
    state->z = window_->TakeWheel();
    std::memcpy(state->buttons, native->buttons, 4);
    return true;
}

void HeadlessInput::SetKey(uint8_t code, bool down) {
    headless.keys[code] = down ? 0x80 : 0;
}

void HeadlessInput::MoveMouse(int32_t dx, int32_t dy) {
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
    if (button >= 0 && button < 4) {
        headless.buttons[button] = down ? 0x80 : 0;
    }
}

void HeadlessInput::SetFocus(bool focused) {
    headless.focused = focused;
    if (!focused) {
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

bool HeadlessInput::TakeEditing(Editing* editing) {
    if (headless.editing.empty()) {
        return false;
    }
    *editing = std::move(headless.editing.front());
    headless.editing.pop_front();
    return true;
}

void HeadlessInput::Reset() {
    headless = HeadlessState{};
}

bool HeadlessInput::HasFocus() {
    return headless.focused;
}

bool HeadlessInput::TakeQuit() {
    const bool quit = headless.quit;
    headless.quit = false;
    return quit;
}

void HeadlessInput::ReadKeys(uint8_t keys[256]) {
    std::memcpy(keys, headless.keys, 256);
}

void HeadlessInput::ReadMouse(MouseState* state) {
    *state = MouseState{};
    state->x = headless.dx;
    state->y = headless.dy;
    std::memcpy(state->buttons, headless.buttons, 4);
    headless.dx = 0;
    headless.dy = 0;
}

}  // namespace platform
