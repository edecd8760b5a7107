// The parts of the application's window that are the same on every system:
// the command line's display options and the queue of typed text and input
// method compositions. The system's own calls are in sdl/Window.cpp and
// win32/Window.cpp.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/TextCodec.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"

namespace platform {

DisplayOptions ParseDisplayOptions(int argc, char** argv) {
    DisplayOptions options;
    const char* headless = std::getenv("GWA_HEADLESS");
    options.headless = headless != nullptr && std::strcmp(headless, "0") != 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(argv[i], "--window") == 0) {
            options.windowed = true;
            if (i + 1 < argc) {
                char* end = nullptr;
                const long scale = std::strtol(argv[i + 1], &end, 10);
                if (end != argv[i + 1] && *end == '\0') {
                    ++i;
                    if (scale >= 1 && scale <= 8) {
                        options.scale = static_cast<int>(scale);
                    }
                }
            }
        }
    }
    return options;
}

void Window::QueueTextInput(const TextInputEvent& event) {
    // An edit line that nobody reads must not grow without bound.
    constexpr size_t kMaxQueued = 1024;
    if (textEvents_.size() < kMaxQueued) {
        textEvents_.push_back(event);
    }
}

void Window::ReceiveComposition(const char* text, size_t bytes, int start, int pieceLength) {
    composition_.Apply(text, bytes, start, pieceLength);
    const std::string& whole = composition_.Text();
    QueueTextInput({TextInputEvent::Composition, Utf8ToCp932(whole.data(), whole.size())});
}

bool Window::TakeTextInput(TextInputEvent* event) {
    if (textEvents_.empty()) {
        return false;
    }
    *event = std::move(textEvents_.front());
    textEvents_.pop_front();
    return true;
}

// A headless window's events are what the tests queued: a quit, or a piece
// of a composition.
WindowEvent Window::PumpHeadlessEvent() {
    if (HeadlessInput::TakeQuit()) {
        return WindowEvent::Quit;
    }
    HeadlessInput::Editing piece;
    if (HeadlessInput::TakeEditing(&piece)) {
        if (textInput_) {
            ReceiveComposition(piece.text.data(), piece.text.size(), piece.start, piece.length);
        }
        return WindowEvent::Handled;
    }
    return WindowEvent::None;
}

}  // namespace platform
