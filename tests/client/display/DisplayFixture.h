#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/display/Display.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"
#include "tests/support/BmpFile.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SurfacePixels.h"

namespace client {

namespace display_test {

using testsupport::Bytes;
using testsupport::Get32;
using testsupport::MakeBmp;
using testsupport::MakePaletteFile;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Rgb;
using testsupport::WriteFile;

inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(file);
    return bytes;
}

// The colours the tests' screen palette starts with: a few exact colours at
// known indices, the text colours among them, and grey levels elsewhere.
constexpr uint8_t kRed = 5;
constexpr uint8_t kOutline = 10;
constexpr uint8_t kLetters = 20;
inline std::vector<Rgb> TestColors() {
    std::vector<Rgb> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    }
    colors[kRed] = {255, 0, 0};
    colors[kOutline] = {220, 255, 240};
    colors[kLetters] = {66, 66, 255};
    colors[254] = {0, 255, 0};
    return colors;
}

// Each test runs in a fresh folder of its own, with a freshly set up headless
// display layer and input state. The palette file "dat/0000" holds
// TestColors unless a test writes its own before calling SetUpLayer.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::HeadlessInput::Reset();
        folder_ = std::make_unique<testsupport::ScratchFolder>("display_test");
        ASSERT_TRUE(folder_->IsReady());
        ASSERT_EQ(system("mkdir dat"), 0);
        Input::ResetInputState();
        Graphics::ResetLayer();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
    }

    void TearDown() override {
        Input::ResetInputState();
        Graphics::ResetLayer();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    // Writes the default palette file (unless told not to) and sets up.
    void SetUpLayer(bool writePalette = true) {
        if (writePalette) {
            WriteFile("dat/0000", MakePaletteFile(TestColors()));
        }
        ASSERT_TRUE(graphics_.Initialize());
    }

    uint8_t PixelAt(uint32_t slot, int x, int y) {
        return testsupport::PixelAt(graphics_, slot, x, y);
    }
    void Paint(uint32_t slot, uint8_t background, const std::vector<std::array<int, 3>>& dots) {
        testsupport::Paint(graphics_, slot, background, dots);
    }

    static uint32_t Shown(int x, int y) {
        uint32_t rgb = 0;
        EXPECT_TRUE(platform::Display::Current()->ShownColor(x, y, &rgb));
        return rgb;
    }

    // Made while no window is recorded, so its construction sets nothing up:
    // the tests set the layer up themselves with SetUpLayer.
    Graphics graphics_;
    std::unique_ptr<testsupport::ScratchFolder> folder_;
};

}  // namespace display_test

}  // namespace client
