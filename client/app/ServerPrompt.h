#pragma once

#include <string>

namespace platform {
class Window;
}  // namespace platform

namespace client {

class Graphics;

// The question the loading screen asks on the first start where nothing
// names the server: which one to play on. The chat line takes the answer,
// "host" or "host:port"; Enter on an empty line takes localhost. It is asked
// before connecting, and before the player's name, in the same place.
class ServerPrompt {
  public:
    static constexpr const char* kPromptText = "Server (Enter: localhost):";
    static constexpr const char* kDefaultAnswer = "localhost";

    // Asks on the screen of the window that Graphics::SetWindow recorded,
    // frame after frame, until an answer is taken: true with it. False when
    // Escape is pressed or the window is closed, and the game ends.
    static bool Ask(platform::Window* window, std::string* address);
    // What a typed line means: spaces at both ends go, an empty line is
    // localhost. False, with a one-line reason, for a line that names no
    // server.
    static bool Answer(const std::string& typed, std::string* address, std::string* error);
    // Keeps the answer as the connection file's one line, making its
    // folder if needed. False when it cannot be written.
    static bool Save(const std::string& file, const std::string& address);

  private:
    static void Draw(Graphics& graphics, const char* typed, const char* composition,
                     const std::string& error);
};

}  // namespace client
