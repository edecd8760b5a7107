/*
 * Starts SDL's video, creates the window and turns its events into text input, wheel counts and a
 * quit signal. Application::Create decides whether there is a display at all; if not,
 * Window::Create makes a window with native id 0, and its methods then turn to HeadlessInput or
 * leave SDL alone. PumpOneEvent drives the rest: it moves SDL's queue on, which also refreshes the
 * state the input devices read, and gathers the wheel turns that TakeWheel hands out. The
 * Application has to outlive its windows, as its destructor shuts video down.
 */
#include "platform/display/Window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/TextCodec.h"
#include "platform/display/InputDevices.h"

namespace platform {

Application::Application(const DisplayOptions& options) : options_(options) {}

// Does not report a missing display as an error: the application is returned with video_ false and
// its windows are headless.
Application* Application::Create(const DisplayOptions& options) {
    auto* application = new Application(options);
    if (!options.headless) {
        // The window stays up when another program gets the focus, and the
        // picture is scaled by whole pixels without smoothing.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // A long composition comes whole in one extended editing event
        // rather than cut into pieces of 31 bytes.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        application->video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Without a display SDL falls back to drivers that show nothing; that
        // counts as no display unless someone chose such a driver on purpose.
        const char* driver = application->video_ ? SDL_GetCurrentVideoDriver() : nullptr;
        // A null driver also covers a failed start.
        const bool showsNothing = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                                  std::strcmp(driver, "dummy") == 0;
        if (application->video_ && showsNothing && std::getenv("SDL_VIDEODRIVER") == nullptr) {
            // Clearing video_ along with this keeps the destructor from shutting down the same
            // start twice.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            application->video_ = false;
        }
    } else {
        HeadlessInput::Reset();
    }
    return application;
}

Application::~Application() {
    if (video_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

Window::Window(Application* application, uint32_t nativeId)
    : application_(application), nativeId_(nativeId) {}

// Null means there was no application or SDL refused the window. Having no video is not a failure
// and gives a window with id 0.
Window* Window::Create(Application* application, const char* title) {
    if (application == nullptr) {
        return nullptr;
    }
    uint32_t id = 0;
    if (application->HasVideo()) {
        const int scale = application->Options().scale;
        // The client area is the picture at its whole scale: a scale of 2 gives 1280 by 960.
        SDL_Window* native = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                              640 * scale, 480 * scale, SDL_WINDOW_HIDDEN);
        if (native == nullptr) {
            return nullptr;
        }
        // Only the id is kept; whoever needs the SDL window looks it up again and gets null if it
        // is gone.
        id = SDL_GetWindowID(native);
    }
    return new Window(application, id);
}

Window::~Window() {
    if (nativeId_ != 0) {
        // The lookup keeps a window that SDL has already destroyed from being destroyed again.
        if (SDL_Window* native = SDL_GetWindowFromID(nativeId_)) {
            SDL_DestroyWindow(native);
        }
    }
}

// Takes at most one event. Handled also covers events that are ignored here, so only None says the
// queue is empty and a caller draining it should loop until then.
WindowEvent Window::PumpOneEvent() {
    if (nativeId_ == 0) {
        return PumpHeadlessEvent();
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) {
        return WindowEvent::None;
    }
    switch (event.type) {
        case SDL_QUIT:
            return WindowEvent::Quit;
        case SDL_TEXTINPUT:
            if (textInput_) {
                const char* text = event.text.text;
                // Committed text ends the composition it came from, so the unfinished text is
                // cleared.
                composition_.Clear();
                QueueTextInput({TextInputEvent::Commit, Utf8ToCp932(text, std::strlen(text))});
            }
            break;
        case SDL_TEXTEDITING:
            if (textInput_) {
                const char* text = event.edit.text;
                ReceiveComposition(text, std::strlen(text), event.edit.start, event.edit.length);
            }
            break;
        case SDL_TEXTEDITING_EXT:
            if (textInput_ && event.editExt.text != nullptr) {
                const char* text = event.editExt.text;
                ReceiveComposition(text, std::strlen(text), 0, -1);
            }
            // The receiver owns the text of an extended event, so it is freed even when text input
            // is off; otherwise it would leak.
            SDL_free(event.editExt.text);
            break;
        case SDL_MOUSEWHEEL:
            // Turns add up until TakeWheel. Flipped scrolling arrives with its sign reversed and
            // is turned back: a flipped -1 counts as 1.
            wheel_ +=
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            break;
        case SDL_KEYDOWN:
            // Backspace and Enter produce no SDL text event, so they are picked out of the key
            // events. Repeats are let through, so holding Backspace goes on deleting.
            if (textInput_ && event.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) {
                QueueTextInput({TextInputEvent::Backspace, {}});
            } else if (textInput_ && (event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                                      event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
                QueueTextInput({TextInputEvent::Enter, {}});
            }
            break;
        default:
            break;
    }
    return WindowEvent::Handled;
}

// Reading empties the count: a second call gives 0 until the wheel turns again.
int32_t Window::TakeWheel() {
    const int32_t notches = nativeId_ == 0 ? HeadlessInput::TakeWheel() : wheel_;
    wheel_ = 0;
    return notches;
}

bool Window::HasFocus() const {
    if (nativeId_ == 0) {
        return HeadlessInput::HasFocus();
    }
    SDL_Window* focus = SDL_GetKeyboardFocus();
    // Focus on another SDL window, such as a message box, does not count.
    return focus != nullptr && SDL_GetWindowID(focus) == nativeId_;
}

void Window::ShowSystemCursor(bool show) {
    if (nativeId_ != 0) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

void Window::StartTextInput() {
    // PumpOneEvent checks this flag before it queues any text, so it is set with or without a
    // native window.
    textInput_ = true;
    if (nativeId_ != 0) {
        SDL_StartTextInput();
    }
}

void Window::StopTextInput() {
    // Text events still waiting in SDL's queue are dropped from here on.
    textInput_ = false;
    if (nativeId_ != 0) {
        SDL_StopTextInput();
    }
}

// Blocks until the box is closed. The owner may be null; a headless owner sends the message to
// stderr even while video is running. SDL wants UTF-8, so the strings are converted for the box,
// while stderr gets the caller's bytes unchanged.
void ShowMessageBox(Window* owner, const char* text, const char* caption) {
    const bool onDisplay =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 && (owner == nullptr || owner->NativeId() != 0);
    if (onDisplay) {
        const std::string message = Cp932ToUtf8(text, std::strlen(text));
        const std::string title = Cp932ToUtf8(caption, std::strlen(caption));
        SDL_Window* native = owner != nullptr ? SDL_GetWindowFromID(owner->NativeId()) : nullptr;
        // A busy display server can refuse the box's window for a moment;
        // the message matters enough to ask again before falling back.
        constexpr int kAttempts = 3;
        constexpr Uint32 kPauseMs = 200;
        // Each refusal is followed by a pause, the last one included, so a box that never opens
        // costs about 600 ms before the message is printed.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (SDL_ShowSimpleMessageBox(0, title.c_str(), message.c_str(), native) == 0) {
                return;
            }
            SDL_Delay(kPauseMs);
        }
        // Gives the reason for the failure; the message itself follows below, so it is not lost.
        std::fprintf(stderr, "message box: %s\n", SDL_GetError());
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
