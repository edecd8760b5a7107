#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Application;
class Window;

// A mouse report: relative motion since the last report, the wheel's
// notches since then in z (away from the player positive), and four buttons
// (high bit set while down). A mouse that follows the desktop's pointer
// reports where the pointer is instead, in pixels of the 640 x 480 picture
// (outside 0..639 and 0..479 when the pointer is beside the picture).
// pressed marks the buttons that went down since the last report (high
// bit), even when they are up again by now: a click quicker than the reads
// is not lost.
struct MouseState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t buttons[4] = {};
    uint8_t pressed[4] = {};
    bool absolute = false;
};

// The keyboard as 256 bytes indexed by the key codes of the standard layout
// (Escape 1, Tab 15, F1 59, F12 88, Up 200, Left 203, Right 205, Down 208,
// ...), 0x80 while a key is down. Reads are refused while the window does not
// have the focus and work again once it has. Beside the keys held, a read
// gives the keys that went down since the read before (0x80), even those up
// again by now: a tap quicker than the reads is not lost.
class KeyboardDevice {
  public:
    explicit KeyboardDevice(Window* window) : window_(window) {}
    bool Acquire();
    void Unacquire();
    bool GetState(uint8_t keys[256], uint8_t pressed[256]);

  private:
    Window* window_;
    bool acquired_ = false;
};

// The mouse. In full screen (and headless) it reports relative motion, and
// the system cursor is held in the window while the mouse is acquired and
// the window has the focus. In a window it follows the desktop's pointer,
// which leaves and enters the window freely.
class MouseDevice {
  public:
    explicit MouseDevice(Window* window) : window_(window) {}
    bool Acquire();
    void Unacquire();
    bool GetState(MouseState* state);
    // Where a cursor moved by relative motion starts: the middle of the
    // screen in full screen. False when the device gives no start (headless,
    // or a pointer that reports its own position).
    bool StartPosition(int32_t* x, int32_t* y) const;

  private:
    bool FollowsPointer() const;
    Window* window_;
    bool acquired_ = false;
};

class InputSystem {
  public:
    // Null without an application.
    static InputSystem* Create(Application* application);
    // Null without a window.
    KeyboardDevice* CreateKeyboard(Window* window);
    MouseDevice* CreateMouse(Window* window);

  private:
    explicit InputSystem(Application* application) : application_(application) {}
    Application* application_;
};

// What the keyboard and mouse of a headless application report; tests drive
// the input through it.
class HeadlessInput {
  public:
    static void SetKey(uint8_t code, bool down);
    static void MoveMouse(int32_t dx, int32_t dy);
    static void SetButton(int button, bool down);
    static void TurnWheel(int32_t notches);
    static int32_t TakeWheel();
    static void SetFocus(bool focused);
    static void RequestQuit();
    // The input method's composition as the system reports it, in UTF-8:
    // the whole of it (length -1), or a piece of `length` characters at
    // character `start`. The window takes one such report per event.
    struct Editing {
        std::string text;
        int start = 0;
        int length = -1;
    };
    static void EditText(const std::string& text, int start, int length);
    static bool TakeEditing(Editing* editing);
    // All keys and buttons up, no motion, focused, no quit.
    static void Reset();

    static bool HasFocus();
    static bool TakeQuit();
    // The keys held, and those that went down since the last read.
    static void ReadKeys(uint8_t keys[256], uint8_t pressed[256]);
    static void ReadMouse(MouseState* state);
};

}  // namespace platform
