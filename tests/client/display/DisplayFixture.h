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
#include "tests/support/HeadlessScreen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SurfacePixels.h"

namespace client {

namespace display_test {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

inline uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// An uncompressed BMP file. `pixels` are given top row first, one byte per
// pixel for 8 bits, three (blue, green, red) for 24 bits; `colors` is the
// colour table of an 8-bit file.
inline Bytes MakeBmp(int32_t width, int32_t height, int bits, const Bytes& pixels,
                     const std::vector<Rgb>& colors = {}, bool topDown = false) {
    const size_t table = bits == 8 ? 1024 : 0;
    const size_t bytesPerPixel = static_cast<size_t>(bits / 8);
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    const size_t offset = 54 + table;
    Bytes b(offset + stride * static_cast<size_t>(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    for (size_t i = 0; i < colors.size(); ++i) {
        b[54 + 4 * i] = colors[i][2];
        b[54 + 4 * i + 1] = colors[i][1];
        b[54 + 4 * i + 2] = colors[i][0];
    }
    for (int32_t y = 0; y < height; ++y) {
        const int32_t fileRow = topDown ? y : height - 1 - y;
        for (size_t i = 0; i < static_cast<size_t>(width) * bytesPerPixel; ++i) {
            b[offset + static_cast<size_t>(fileRow) * stride + i] =
                pixels[static_cast<size_t>(y) * width * bytesPerPixel + i];
        }
    }
    return b;
}

// A palette file: a BMP whose colour table holds `colors`, the rest black.
inline Bytes MakePaletteFile(const std::vector<Rgb>& colors) {
    return MakeBmp(1, 1, 8, Bytes{0}, colors);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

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
