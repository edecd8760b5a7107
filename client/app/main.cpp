#include <cstdio>
#include <cstring>

#include "client/app/FrameLoop.h"
#include "platform/display/Window.h"

namespace {

constexpr const char* kUsage =
    "Usage: client [--window [SCALE]]\n"
    "Plays on the server named by the first word of the file \"connection\" in\n"
    "the current folder: \"host\" or \"host:port\" (port 18070 unless given).\n"
    "The game data is read from the folder \"dat\" beside it.\n"
    "  --window [SCALE]  a window instead of the full screen, the picture\n"
    "                    enlarged SCALE times (1 to 8, default 2)\n"
    "  --help            this text\n";

// True when every argument is one the client knows: --window with its
// optional number, and --headless (no screen at all, for tests).
bool ArgumentsKnown(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
                ++i;
            }
        } else if (std::strcmp(argv[i], "--headless") != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (!ArgumentsKnown(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    platform::Application* application =
        platform::Application::Create(platform::ParseDisplayOptions(argc, argv));
    platform::Window* window = platform::Window::Create(application, "Window");
    if (window == nullptr) {
        delete application;
        return 0;
    }
    {
        client::FrameLoop loop(application, window);
        loop.Run();
    }
    delete window;
    delete application;
    return 0;
}
