/*
 * Answers polled reads of the keyboard and mouse with two things: what is down now, from SDL's own
 * state, and what went down since the last read, from presses noted by an event watch. Both
 * devices share one record of presses, and the mouse's Acquire and Unacquire install and remove
 * the watch that fills it for the keyboard as well. SDL's state and the watch advance only as
 * events are pumped, so the window's events have to be pumped between reads. A window without a
 * native id takes its input from HeadlessInput instead.
 */
#include "platform/display/InputDevices.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/display/PicturePlace.h"
#include "platform/display/Window.h"

namespace platform {
namespace {

// Key codes of the standard layout (the keyboard's set 1 scan codes, with
// 0x80 added for the extended keys) and the keys SDL reports for them.
struct KeyMapping {
    uint8_t code;
    SDL_Scancode scancode;
};
// Keys without a row here are never reported. The extended keys are offset by 128: Enter is 28 and
// the keypad's Enter 156. The table is searched from end to end, so the order of rows does not
// matter.
const KeyMapping kKeyMap[] = {
    {1, SDL_SCANCODE_ESCAPE},
    {2, SDL_SCANCODE_1},
    {3, SDL_SCANCODE_2},
    {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4},
    {6, SDL_SCANCODE_5},
    {7, SDL_SCANCODE_6},
    {8, SDL_SCANCODE_7},
    {9, SDL_SCANCODE_8},
    {10, SDL_SCANCODE_9},
    {11, SDL_SCANCODE_0},
    {12, SDL_SCANCODE_MINUS},
    {13, SDL_SCANCODE_EQUALS},
    {14, SDL_SCANCODE_BACKSPACE},
    {15, SDL_SCANCODE_TAB},
    {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W},
    {18, SDL_SCANCODE_E},
    {19, SDL_SCANCODE_R},
    {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y},
    {22, SDL_SCANCODE_U},
    {23, SDL_SCANCODE_I},
    {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P},
    {26, SDL_SCANCODE_LEFTBRACKET},
    {27, SDL_SCANCODE_RIGHTBRACKET},
    {28, SDL_SCANCODE_RETURN},
    {29, SDL_SCANCODE_LCTRL},
    {30, SDL_SCANCODE_A},
    {31, SDL_SCANCODE_S},
    {32, SDL_SCANCODE_D},
    {33, SDL_SCANCODE_F},
    {34, SDL_SCANCODE_G},
    {35, SDL_SCANCODE_H},
    {36, SDL_SCANCODE_J},
    {37, SDL_SCANCODE_K},
    {38, SDL_SCANCODE_L},
    {39, SDL_SCANCODE_SEMICOLON},
    {40, SDL_SCANCODE_APOSTROPHE},
    {41, SDL_SCANCODE_GRAVE},
    {42, SDL_SCANCODE_LSHIFT},
    {43, SDL_SCANCODE_BACKSLASH},
    {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X},
    {46, SDL_SCANCODE_C},
    {47, SDL_SCANCODE_V},
    {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N},
    {50, SDL_SCANCODE_M},
    {51, SDL_SCANCODE_COMMA},
    {52, SDL_SCANCODE_PERIOD},
    {53, SDL_SCANCODE_SLASH},
    {54, SDL_SCANCODE_RSHIFT},
    {55, SDL_SCANCODE_KP_MULTIPLY},
    {56, SDL_SCANCODE_LALT},
    {57, SDL_SCANCODE_SPACE},
    {58, SDL_SCANCODE_CAPSLOCK},
    {59, SDL_SCANCODE_F1},
    {60, SDL_SCANCODE_F2},
    {61, SDL_SCANCODE_F3},
    {62, SDL_SCANCODE_F4},
    {63, SDL_SCANCODE_F5},
    {64, SDL_SCANCODE_F6},
    {65, SDL_SCANCODE_F7},
    {66, SDL_SCANCODE_F8},
    {67, SDL_SCANCODE_F9},
    {68, SDL_SCANCODE_F10},
    {69, SDL_SCANCODE_NUMLOCKCLEAR},
    {70, SDL_SCANCODE_SCROLLLOCK},
    {71, SDL_SCANCODE_KP_7},
    {72, SDL_SCANCODE_KP_8},
    {73, SDL_SCANCODE_KP_9},
    {74, SDL_SCANCODE_KP_MINUS},
    {75, SDL_SCANCODE_KP_4},
    {76, SDL_SCANCODE_KP_5},
    {77, SDL_SCANCODE_KP_6},
    {78, SDL_SCANCODE_KP_PLUS},
    {79, SDL_SCANCODE_KP_1},
    {80, SDL_SCANCODE_KP_2},
    {81, SDL_SCANCODE_KP_3},
    {82, SDL_SCANCODE_KP_0},
    {83, SDL_SCANCODE_KP_PERIOD},
    {86, SDL_SCANCODE_NONUSBACKSLASH},
    {87, SDL_SCANCODE_F11},
    {88, SDL_SCANCODE_F12},
    {100, SDL_SCANCODE_F13},
    {101, SDL_SCANCODE_F14},
    {102, SDL_SCANCODE_F15},
    {112, SDL_SCANCODE_INTERNATIONAL2},
    {115, SDL_SCANCODE_INTERNATIONAL1},
    {121, SDL_SCANCODE_INTERNATIONAL4},
    {123, SDL_SCANCODE_INTERNATIONAL5},
    {125, SDL_SCANCODE_INTERNATIONAL3},
    {141, SDL_SCANCODE_KP_EQUALS},
    {156, SDL_SCANCODE_KP_ENTER},
    {157, SDL_SCANCODE_RCTRL},
    {179, SDL_SCANCODE_KP_COMMA},
    {181, SDL_SCANCODE_KP_DIVIDE},
    {183, SDL_SCANCODE_PRINTSCREEN},
    {184, SDL_SCANCODE_RALT},
    {197, SDL_SCANCODE_PAUSE},
    {199, SDL_SCANCODE_HOME},
    {200, SDL_SCANCODE_UP},
    {201, SDL_SCANCODE_PAGEUP},
    {203, SDL_SCANCODE_LEFT},
    {205, SDL_SCANCODE_RIGHT},
    {207, SDL_SCANCODE_END},
    {208, SDL_SCANCODE_DOWN},
    {209, SDL_SCANCODE_PAGEDOWN},
    {210, SDL_SCANCODE_INSERT},
    {211, SDL_SCANCODE_DELETE},
    {219, SDL_SCANCODE_LGUI},
    {220, SDL_SCANCODE_RGUI},
    {221, SDL_SCANCODE_APPLICATION},
};

// SDL never gives a real window the id 0; Window::Create uses it when there is no video.
bool IsHeadless(const Window* window) {
    return window->NativeId() == 0;
}

// Used as the window size only when SDL no longer knows the window's id.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// The keys and buttons that went down since the devices last read them,
// noted as SDL takes in each event: the state SDL keeps shows only what is
// down when the game reads it, and a tap between two frames would leave no
// trace there.
struct Presses {
    // Indexed by the codes of kKeyMap; 0x80 marks a press, the same value the held state uses.
    uint8_t keys[256] = {};
    // Indexed by ButtonIndex.
    uint8_t buttons[4] = {};
};
Presses presses;

// SDL numbers the middle button before the right one, while the game's order is left, right,
// middle, so the numbers cannot be used directly. Buttons beyond the first side button give -1 and
// are ignored.
int ButtonIndex(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        default:
            return -1;
    }
}

// SDL calls this as an event enters its queue, before PumpOneEvent takes it out, so a press is
// noted even if the window makes no use of the event.
int SDLCALL NotePress(void* /*unused*/, SDL_Event* event) {
    // Repeats from a key held down are not new presses.
    if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
        for (const KeyMapping& key : kKeyMap) {
            if (key.scancode == event->key.keysym.scancode) {
                presses.keys[key.code] = 0x80;
            }
        }
    } else if (event->type == SDL_MOUSEBUTTONDOWN) {
        if (const int index = ButtonIndex(event->button.button); index >= 0) {
            presses.buttons[index] = 0x80;
        }
    }
    // SDL ignores what an event watch returns; the event stays in the queue either way.
    return 1;
}

}  // namespace

// On success keys holds what is down now and pressed what went down since the last successful
// read. On false both arrays are left as they were.
bool KeyboardDevice::GetState(uint8_t keys[256], uint8_t pressed[256]) {
    if (!acquired_ || !window_->HasFocus()) {
        // Presses gathered while the device may not read are thrown away, so they do not turn up
        // in the first read after the focus returns.
        std::memset(presses.keys, 0, sizeof presses.keys);
        return false;
    }
    if (IsHeadless(window_)) {
        HeadlessInput::ReadKeys(keys, pressed);
        return true;
    }
    int count = 0;
    // The array belongs to SDL and must not be freed; count is its length and bounds the lookup
    // below.
    const uint8_t* state = SDL_GetKeyboardState(&count);
    std::memset(keys, 0, 256);
    for (const KeyMapping& key : kKeyMap) {
        if (key.scancode < count && state[key.scancode] != 0) {
            keys[key.code] = 0x80;
        }
    }
    // Copying and then clearing reports each press once. If A is tapped and released between two
    // reads, keys[30] is 0 but pressed[30] is 0x80.
    std::memcpy(pressed, presses.keys, 256);
    std::memset(presses.keys, 0, sizeof presses.keys);
    return true;
}

// The mouse notes the presses of both devices from the events on, until
// it is let go.
bool MouseDevice::Acquire() {
    // This is the only step that can fail, and it comes first so that a failure leaves the device
    // without a watch and its state unchanged.
    if (!IsHeadless(window_) && !FollowsPointer() && SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
        return false;
    }
    // A repeated Acquire must not add a second watch or wipe presses not yet read. A first one
    // starts from an empty record, without leftovers from an earlier acquisition.
    if (!IsHeadless(window_) && !acquired_) {
        presses = Presses{};
        SDL_AddEventWatch(NotePress, nullptr);
    }
    acquired_ = true;
    return true;
}

// Does nothing to SDL when the mouse was not acquired, so it may be called twice. From here on the
// keyboard gets no new presses either, though its held keys still work.
void MouseDevice::Unacquire() {
    if (acquired_ && !IsHeadless(window_)) {
        // SDL finds the watch by function and argument together, so both must equal those given in
        // Acquire.
        SDL_DelEventWatch(NotePress, nullptr);
        if (!FollowsPointer()) {
            SDL_SetRelativeMouseMode(SDL_FALSE);
        }
    }
    acquired_ = false;
}

// On false the caller's state is left untouched. The wheel is taken only once the focus is
// certain, so a refused read does not use it up.
bool MouseDevice::GetState(MouseState* state) {
    if (!acquired_) {
        return false;
    }
    if (IsHeadless(window_)) {
        if (!window_->HasFocus()) {
            return false;
        }
        HeadlessInput::ReadMouse(state);
        // Set after ReadMouse, so the window's count is the one that stands.
        state->z = window_->TakeWheel();
        return true;
    }
    uint32_t buttons = 0;
    int x = 0;
    int y = 0;
    if (FollowsPointer()) {
        // The picture fills the window at the largest whole scale, centred.
        buttons = SDL_GetMouseState(&x, &y);
        if (!window_->HasFocus()) {
            std::memset(presses.buttons, 0, sizeof presses.buttons);
            return false;
        }
        SDL_Window* native = SDL_GetWindowFromID(window_->NativeId());
        int width = kPictureWidth;
        int height = kPictureHeight;
        if (native != nullptr) {
            SDL_GetWindowSize(native, &width, &height);
        }
        const PicturePlace place = PlacePicture(width, height);
        *state = MouseState{};
        // Tells the reader that x and y are a position in the picture, not a motion.
        state->absolute = true;
        // With the picture at left 160 and scale 2, pointer 164 is column 2. Left of the picture
        // the difference is negative, and plain division would round 159 - 160 toward zero, onto
        // column 0.
        state->x = FloorDivide(x - place.left, place.scale);
        state->y = FloorDivide(y - place.top, place.scale);
    } else {
        // Motion made while the window is in the background is dropped, not
        // saved up for the first read after the focus comes back.
        buttons = SDL_GetRelativeMouseState(&x, &y);
        if (!window_->HasFocus()) {
            std::memset(presses.buttons, 0, sizeof presses.buttons);
            return false;
        }
        *state = MouseState{};
        // SDL restarts its count at each relative read, so these are the motion since the previous
        // one.
        state->x = x;
        state->y = y;
    }
    state->z = window_->TakeWheel();
    state->buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0 ? 0x80 : 0;
    state->buttons[1] = (buttons & SDL_BUTTON_RMASK) != 0 ? 0x80 : 0;
    state->buttons[2] = (buttons & SDL_BUTTON_MMASK) != 0 ? 0x80 : 0;
    // A click shorter than the time between two reads shows here even though buttons reads 0.
    std::memcpy(state->pressed, presses.buttons, 4);
    std::memset(presses.buttons, 0, sizeof presses.buttons);
    return true;
}

}  // namespace platform
