#include "tests/client/end_to_end/VirtualDisplay.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace client_e2e {
namespace {

constexpr uint32_t kTapMs = 120;

bool Run(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string text;
    std::array<char, 4096> chunk;
    size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        text.append(chunk.data(), count);
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    return status == 0;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

}  // namespace

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool VirtualDisplay::ToolsPresent() {
    return Run("command -v Xvfb && command -v xdotool", nullptr);
}

VirtualDisplay::~VirtualDisplay() {
    server_.Terminate();
    int ignored = 0;
    if (!server_.WaitForExit(kTimeoutMs, ignored)) {
        server_.Kill();
        server_.WaitForExit(kTimeoutMs, ignored);
    }
}

bool VirtualDisplay::Start(const std::string& screen) {
    // Xvfb picks a free display and writes its number on descriptor 1. An X
    // server resets itself whenever its last client leaves and drops the
    // connections that arrive meanwhile; the tests' short-lived xdotool
    // calls would make every start of the client a race with such a reset.
    if (!server_.Start("/usr/bin/env", {"Xvfb", "-displayfd", "1", "-screen", "0", screen,
                                        "-nolisten", "tcp", "-noreset"})) {
        return false;
    }
    std::string output;
    std::string errors;
    const bool named = WaitUntil(kTimeoutMs, [&] {
        server_.ReadOutput(output, errors, 20);
        return output.find('\n') != std::string::npos;
    });
    if (!named) {
        return false;
    }
    name_ = ":" + output.substr(0, output.find('\n'));
    return true;
}

bool VirtualDisplay::XdoTool(const std::string& arguments, std::string* output) const {
    return Run("DISPLAY=" + name_ + " xdotool " + arguments + " 2>/dev/null", output);
}

std::vector<std::string> VirtualDisplay::VisibleWindows() const {
    // Windows whose names xdotool cannot read (a message box names itself
    // in UTF-8 only) still match an empty class pattern. So does the root:
    // without its identifier nothing can be told apart, which counts as no
    // window yet rather than taking the root for one.
    std::string all;
    std::string root;
    XdoTool("search --onlyvisible --maxdepth 1 --class ''", &all);
    const std::vector<std::string> rootWords =
        XdoTool("search --maxdepth 0 --class ''", &root) ? Words(root) : std::vector<std::string>();
    std::vector<std::string> windows;
    if (rootWords.empty()) {
        return windows;
    }
    for (const std::string& id : Words(all)) {
        if (id != rootWords[0]) {
            windows.push_back(id);
        }
    }
    return windows;
}

bool VirtualDisplay::WaitForWindow(const std::string& name, std::string& id) const {
    return WaitUntil(kTimeoutMs, [&] {
        std::string found;
        if (!XdoTool("search --onlyvisible --name '^" + name + "$'", &found) ||
            Words(found).empty()) {
            return false;
        }
        id = Words(found)[0];
        return true;
    });
}

bool VirtualDisplay::Focus(const std::string& id) const {
    return WaitUntil(kTimeoutMs, [&] {
        XdoTool("windowfocus " + id);
        std::string focused;
        return XdoTool("getwindowfocus", &focused) && !Words(focused).empty() &&
               Words(focused)[0] == id;
    });
}

bool VirtualDisplay::FocusWindowNamed(const std::string& name, std::string& id) const {
    return WaitUntil(kTimeoutMs, [&] {
        std::string found;
        if (!XdoTool("search --onlyvisible --name '^" + name + "$'", &found) ||
            Words(found).empty()) {
            return false;
        }
        for (const std::string& candidate : Words(found)) {
            XdoTool("windowfocus " + candidate);
        }
        std::string focused;
        if (!XdoTool("getwindowfocus", &focused) || Words(focused).empty()) {
            return false;
        }
        for (const std::string& candidate : Words(found)) {
            if (candidate == Words(focused)[0]) {
                id = candidate;
                return true;
            }
        }
        return false;
    });
}

bool VirtualDisplay::Tap(const std::string& key) const {
    const bool down = XdoTool("keydown " + key);
    SleepMs(kTapMs);
    return XdoTool("keyup " + key) && down;
}

bool VirtualDisplay::CaptureScreen(std::string& rgb) const {
    return Run("DISPLAY=" + name_ + " import -window root -depth 8 rgb:- 2>/dev/null", &rgb);
}

bool VirtualDisplay::Type(const std::string& text) const {
    return XdoTool("type --delay 60 '" + text + "'");
}

}  // namespace client_e2e
