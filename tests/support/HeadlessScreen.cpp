/*
 * Makes one headless application and one window on it, each kept in a function-local static, so
 * asking for the window first creates the application too.
 */
#include "tests/support/HeadlessScreen.h"

#include "platform/display/Window.h"

namespace testsupport {

platform::Application* HeadlessApplication() {
    static platform::Application* application = [] {
        platform::DisplayOptions options;
        options.headless = true;
        return platform::Application::Create(options);
    }();
    return application;
}

platform::Window* HeadlessWindow() {
    static platform::Window* window = platform::Window::Create(HeadlessApplication(), "Window");
    return window;
}

}  // namespace testsupport
