#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/display/Composition.h"

namespace platform {

// How the client shows itself. Full-screen by default: the desktop's own mode
// with the 640 x 480 picture scaled by the largest whole factor and centred.
// "--window [SCALE]" opens a window instead; a headless application has no
// window at all but the same surfaces, palette, text and input.
struct DisplayOptions {
    bool windowed = false;
    int scale = 2;
    bool headless = false;
};

// Reads "--window [SCALE]" from the command line (SCALE 1 to 8, default 2)
// and headless mode from the environment variable GWA_HEADLESS (set and not
// "0") or the option "--headless".
DisplayOptions ParseDisplayOptions(int argc, char** argv);

// The process's display and input system: the instance that windows, the
// screen and the input devices belong to.
class Application {
  public:
    static Application* Create(const DisplayOptions& options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const DisplayOptions& Options() const { return options_; }
    bool IsHeadless() const { return options_.headless; }
    // False when there is no display to show a window on.
    bool HasVideo() const { return video_; }

  private:
    explicit Application(const DisplayOptions& options);
    DisplayOptions options_;
    bool video_ = false;
};

enum class WindowEvent {
    None,     // nothing was waiting
    Quit,     // the window was closed
    Handled,  // one event was taken and handled
};

// Text typed while text input is on, already in code page 932 bytes.
struct TextInputEvent {
    enum Kind { Commit, Composition, Backspace, Enter };
    Kind kind = Commit;
    std::string text;
};

// The game window, titled by its creator. It stays hidden until the screen
// takes it over; a headless application's window has no system window.
class Window {
  public:
    static Window* Create(Application* application, const char* title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Application* GetApplication() const { return application_; }
    // The system window's identifier, 0 for a headless window.
    uint32_t NativeId() const { return nativeId_; }

    // Takes one waiting event, if any, and handles it.
    WindowEvent PumpOneEvent();
    // True while the window has the keyboard (always true when headless,
    // unless a test takes the focus away).
    bool HasFocus() const;
    void ShowSystemCursor(bool show);

    // Text input for an edit line: committed text, the input method's
    // composition, and the editing keys, in the order they came.
    void StartTextInput();
    void StopTextInput();
    void QueueTextInput(const TextInputEvent& event);
    bool TakeTextInput(TextInputEvent* event);
    // What the input method reports of its composition (UTF-8): the whole
    // of it, or a piece at a character offset (see Composition::Apply).
    // Queues the whole composition so far as one composition event.
    void ReceiveComposition(const char* text, size_t bytes, int start, int pieceLength);
    // The mouse wheel's notches since the last call, away from the player
    // positive (the mouse reads them with its state).
    int32_t TakeWheel();

  private:
    Window(Application* application, uint32_t nativeId);
    // What a headless window's events are: what the tests queued.
    WindowEvent PumpHeadlessEvent();
    Application* application_;
    uint32_t nativeId_;
    bool textInput_ = false;
    int32_t wheel_ = 0;
    std::deque<TextInputEvent> textEvents_;
    Composition composition_;
};

// A plain message box with an OK button; standard error when there is no
// display. Texts are code page 932 bytes.
void ShowMessageBox(Window* owner, const char* text, const char* caption);

}  // namespace platform
