#pragma once

namespace platform {
class Application;
class Window;
}  // namespace platform

namespace testsupport {

// One headless application and its window for the whole test program, made
// at first use: display tests set the display layer up on them.
platform::Application* HeadlessApplication();
platform::Window* HeadlessWindow();

}  // namespace testsupport
