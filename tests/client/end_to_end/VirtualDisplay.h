#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/support/WaitUntil.h"

namespace client_e2e {

// A virtual X server (Xvfb) on a display number of its own choosing, and
// the keyboard of a person at it, through xdotool. Every wait is bounded.
class VirtualDisplay {
  public:
    static constexpr uint32_t kTimeoutMs = 10000;

    // True when Xvfb and xdotool can be run.
    static bool ToolsPresent();

    ~VirtualDisplay();

    // Starts the server with a screen of that size (width x height x depth)
    // and waits until it names its display.
    bool Start(const std::string& screen = "1024x768x24");
    // ":N", for the DISPLAY variable of the programs shown on it.
    const std::string& Name() const { return name_; }

    // Runs xdotool with the arguments on this display; its output.
    bool XdoTool(const std::string& arguments, std::string* output = nullptr) const;
    // The visible top-level windows, the root excluded.
    std::vector<std::string> VisibleWindows() const;
    // Waits until a visible window has the name; gives its identifier.
    bool WaitForWindow(const std::string& name, std::string& id) const;
    // Gives the window the keyboard and waits until it has it.
    bool Focus(const std::string& id) const;
    // Gives the input focus to the visible window with that name, looked up
    // again on every attempt (a window going full screen may be replaced);
    // gives the window focused in the end.
    bool FocusWindowNamed(const std::string& name, std::string& id) const;

    // A key held as long as a person holds it when tapping it (xdotool key
    // names: Right, Tab, Return, F12, Escape).
    bool Tap(const std::string& key) const;
    // The whole screen as it is shown: 8-bit red, green and blue per pixel,
    // top row first (ImageMagick's import).
    bool CaptureScreen(std::string& rgb) const;
    bool Type(const std::string& text) const;

  private:
    platform::ChildProcess server_;
    std::string name_;
};

using testsupport::WaitUntil;

void SleepMs(uint32_t ms);

}  // namespace client_e2e
