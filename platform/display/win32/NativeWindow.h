#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/display/PicturePlace.h"
#include "platform/win32/WideText.h"

namespace platform {

class Window;

// What the window procedure learns from the messages of one system window,
// read by the display and the input devices: the keys and buttons held, the
// pointer, the focus and a close asked for.
struct NativeWindow {
    HWND handle = nullptr;
    Window* owner = nullptr;
    bool windowed = false;
    int scale = 1;
    // Keys by the standard layout's codes (0x80 while down).
    uint8_t keys[256] = {};
    // Left, right, middle, fourth (0x80 while down).
    uint8_t buttons[4] = {};
    // The keys and buttons that went down since the devices last read them
    // (0x80), so that a tap between two reads is not lost.
    uint8_t keysPressed[256] = {};
    uint8_t buttonsPressed[4] = {};
    // The pointer in the window's client pixels.
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    // The wheel's turn since the last read, in the system's units (120 a
    // notch), away from the player positive.
    int32_t wheelUnits = 0;
    bool focused = false;
    bool closeAsked = false;
    bool cursorShown = true;
    bool textInput = false;
    // The pointer is held in the window's middle and its motion counted
    // (full screen, while the mouse is acquired).
    bool pointerHeld = false;
    // Where the system put the cursor when it was last sent to the middle,
    // in screen pixels: motion counts from there, so a warp that the system
    // did not carry out (or not yet) is not taken for the player's motion.
    POINT heldAt{};
    // When the cursor was first held after the focus came (GetTickCount64).
    uint64_t heldSinceMs = 0;
    // UTF-16 half of a character typed in two pieces.
    wchar_t highSurrogate = 0;
    // A composition is shown, and whether a result ended it.
    bool composing = false;
};

// The system window behind a Window's identifier; null for none.
NativeWindow* FindNativeWindow(uint32_t nativeId);

// Where the picture stands in the window's client area.
PicturePlace PlacePicture(HWND handle);

}  // namespace platform
