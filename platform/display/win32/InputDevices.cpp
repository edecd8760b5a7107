#include "platform/display/InputDevices.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/display/PicturePlace.h"
#include "platform/display/Window.h"
#include "platform/display/win32/NativeWindow.h"

namespace platform {
namespace {

NativeWindow* NativeOf(const Window* window) {
    return FindNativeWindow(window->NativeId());
}

// How long after the cursor is first held its motion is not counted.
constexpr uint64_t kSettleMs = 300;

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

// The keys come from the window's key messages, by scan code, which is the
// standard layout's numbering itself.
bool KeyboardDevice::GetState(uint8_t keys[256], uint8_t pressed[256]) {
    if (!acquired_ || !window_->HasFocus()) {
        return false;
    }
    NativeWindow* native = NativeOf(window_);
    if (native == nullptr) {
        HeadlessInput::ReadKeys(keys, pressed);
        return true;
    }
    std::memcpy(keys, native->keys, 256);
    std::memcpy(pressed, native->keysPressed, 256);
    std::memset(native->keysPressed, 0, sizeof native->keysPressed);
    return true;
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
    std::memcpy(state->pressed, native->buttonsPressed, 4);
    std::memset(native->buttonsPressed, 0, sizeof native->buttonsPressed);
    return true;
}

}  // namespace platform
