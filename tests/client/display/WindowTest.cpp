// The display layer on a real window. Runs under xvfb-run; skips without a
// display.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/display/Display.h"
#include "platform/display/Window.h"

namespace client {

namespace {

// True only for exit status 0, so a missing tool and a failed command look the same.
bool Shell(const char* command) {
    return std::system(command) == 0;
}

TEST(RealWindow, ShowsFramesAndReadsKeysOfTheFocusedWindow) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    // mkdtemp fills in the X's in place. The new folder is empty, so the layer finds no palette
    // file and the first frame must be black.
    char pattern[] = "/tmp/display_window_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    char arg0[] = "client", arg1[] = "--window", arg2[] = "1";
    char* argv[] = {arg0, arg1, arg2};
    platform::Application* application =
        platform::Application::Create(platform::ParseDisplayOptions(3, argv));
    ASSERT_TRUE(application->HasVideo());
    platform::Window* window = platform::Window::Create(application, "Window");
    ASSERT_NE(window, nullptr);
    Graphics::SetWindow(application, window);
    // Made after SetWindow, so the constructor itself sets the layer up; the primary in slot 0
    // shows that it worked.
    Graphics graphics;
    ASSERT_FALSE(graphics.IsSurfaceSlotFree(0)) << "set-up failed";
    Input input;
    ASSERT_TRUE(input.Setup());

    graphics.SetPresentMethod(PresentFlip);
    graphics.FillSurface({BackBuffer, 0}, 0);
    ASSERT_TRUE(graphics.Present());
    // Starts at 1 so that 0 can only come from ShownColor.
    uint32_t rgb = 1;
    ASSERT_TRUE(platform::Display::Current()->ShownColor(320, 240, &rgb));
    EXPECT_EQ(rgb, 0u);  // no palette file: black

    // A few frames so that the window is mapped and has the focus.
    for (int frame = 0; frame < 10; ++frame) {
        while (window->PumpOneEvent() != platform::WindowEvent::None) {
        }
        graphics.Present();
    }
    const bool xdotool = Shell("command -v xdotool >/dev/null");
    // Without xdotool no key is sent: the loop below still runs its 60 frames, but nothing is
    // expected of the key.
    if (xdotool) {
        Shell("xdotool search --name '^Window$' windowfocus >/dev/null 2>&1");
        ASSERT_TRUE(Shell("xdotool keydown F12 >/dev/null 2>&1"));
    }
    uint8_t now[256], released[256], pressed[256];
    bool held = false;
    // Stops at the first read that sees the key. One more read would clear the pressed edge that
    // is checked afterwards.
    for (int frame = 0; frame < 60 && !held; ++frame) {
        while (window->PumpOneEvent() != platform::WindowEvent::None) {
        }
        input.ReadKeyboard(now, released, pressed);
        held = now[DIK_F12] == 0x80;
        graphics.Present();
    }
    if (xdotool) {
        Shell("xdotool keyup F12 >/dev/null 2>&1");
        EXPECT_TRUE(held);
        EXPECT_EQ(pressed[DIK_F12], 0x80);
    }
    // Taken down in reverse order: the devices and the layer before the window they use, and the
    // window before the application it was created from.
    input.Shutdown();
    Graphics::ResetLayer();
    delete window;
    delete application;
}

}  // namespace

}  // namespace client
