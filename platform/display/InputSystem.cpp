// The parts of the keyboard and mouse that are the same on every system;
// reading them is the system's (sdl/InputDevices.cpp,
// win32/InputDevices.cpp from the window's messages).
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"

namespace platform {
namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

bool IsHeadless(const Window* window) {
    return window->NativeId() == 0;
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

bool MouseDevice::FollowsPointer() const {
    return !IsHeadless(window_) && window_->GetApplication()->Options().windowed;
}

bool MouseDevice::StartPosition(int32_t* x, int32_t* y) const {
    if (IsHeadless(window_) || FollowsPointer()) {
        return false;
    }
    *x = kPictureWidth / 2;
    *y = kPictureHeight / 2;
    return true;
}

}  // namespace platform
