/*
 * Runs a small frame loop of its own that asks for a server address, checks the answer and can
 * write it to a file. Ask polls the window, the keyboard and the chat line and passes an entered
 * line to Answer; the reason for a refusal stays on screen through Draw while the loop goes on.
 * Save is a separate step that Ask does not call.
 */
#include "client/app/ServerPrompt.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/app/NamePrompt.h"
#include "client/app/Scene.h"
#include "client/app/ServerConnection.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "client/panels/ChatInput.h"
#include "platform/Thread.h"
#include "platform/display/Window.h"

namespace client {

namespace {

constexpr SurfaceHandle kBackBuffer{BackBuffer, 0};
constexpr uint32_t kFrameSleepMs = 1;

bool Pressed(const uint8_t pressed[256], uint8_t key) {
    return (pressed[key] & 0x80) != 0;
}

}  // namespace

bool ServerPrompt::Ask(platform::Window* window, std::string* address) {
    Graphics graphics;
    Input input;
    input.Setup();
    ChatInput chatInput;
    std::string error;
    bool answered = false;
    bool ended = false;
    while (!answered && !ended) {
        // One event is handled a turn and the continue goes back for the next, so a frame is drawn
        // only once no event waits.
        switch (window->PumpOneEvent()) {
            case platform::WindowEvent::Quit:
                ended = true;
                continue;
            case platform::WindowEvent::Handled:
                continue;
            case platform::WindowEvent::None:
                break;
        }
        uint8_t now[256];
        uint8_t released[256];
        uint8_t pressed[256];
        input.ReadKeyboard(now, released, pressed);
        char typed[ChatInput::kBufferSize];
        char composition[ChatInput::kBufferSize];
        chatInput.GetText(typed, composition);
        char line[ChatInput::kBufferSize];
        // The chat line hands out no empty line: Enter on an empty one is
        // read from the keyboard.
        if (chatInput.TakeLine(line)) {
            answered = Answer(line, address, &error);
        } else if (Pressed(pressed, DIK_RETURN) && typed[0] == '\0' && composition[0] == '\0') {
            // The composition must be empty too, so that an Enter pressed while one is under way
            // is not taken as the default answer.
            answered = Answer("", address, &error);
        }
        // Escape is read after the answer and wins over one given in the same frame: Ask then
        // returns false, although *address may already be written.
        ended = Pressed(pressed, DIK_ESCAPE);
        Draw(graphics, typed, composition, error);
        graphics.Present();
        platform::SleepMs(kFrameSleepMs);
    }
    input.Shutdown();
    return answered && !ended;
}

bool ServerPrompt::Answer(const std::string& typed, std::string* address, std::string* error) {
    const size_t first = typed.find_first_not_of(" \t");
    const size_t last = typed.find_last_not_of(" \t");
    const std::string text =
        first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
    if (text.empty()) {
        *address = kDefaultAnswer;
        return true;
    }
    // ParseServerAddress reads just the first word and would take "my host" as "my", so a space
    // inside is refused first. The parsed host and port are dropped; the text itself is kept.
    std::string host;
    uint16_t port = 0;
    if (text.find_first_of(" \t") != std::string::npos ||
        !ServerConnection::ParseServerAddress(text, host, port)) {
        *error = "Not a server: give HOST or HOST:PORT";
        return false;
    }
    *address = text;
    return true;
}

bool ServerPrompt::Save(const std::string& file, const std::string& address) {
    if (file.empty()) {
        return false;
    }
    // A folder that could not be made shows up below, when the file fails to open and the stream
    // turns false.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    std::ofstream out(file, std::ios::trunc);
    out << address << '\n';
    return static_cast<bool>(out);
}

void ServerPrompt::Draw(Graphics& graphics, const char* typed, const char* composition,
                        const std::string& error) {
    graphics.Clear(kBackBuffer);
    graphics.DrawText(kBackBuffer, Scene::kLoadingX, Scene::kLoadingY, Scene::kLoadingText);
    NamePrompt::DrawQuestion(graphics, kPromptText, typed, composition, error);
}

}  // namespace client
