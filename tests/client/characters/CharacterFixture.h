#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/characters/ViewPoint.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "client/panels/StatusPanel.h"
#include "platform/Clock.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"
#include "tests/support/BmpFile.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SurfacePixels.h"

namespace client {

namespace characters_test {

using testsupport::Bytes;
using testsupport::WriteFile;

// The start of the driven clock: far from 0, so that "long ago" is defined.
constexpr uint32_t kStartMs = 1000000;

// The sprite bitmap of the fixture: sprite type t's sheet lies at (96 t, 0).
// Every 32 x 32 frame is transparent (254) but for a 16 x 16 square of
// colour 100 + t at (8, 8) and a corner pixel at (8, 8) that names the frame:
// 1 + 3 * row + column.
constexpr int32_t kSquareAt = 8;
constexpr int32_t kSquareSize = 16;
inline uint8_t TypeColor(int type) {
    return static_cast<uint8_t>(100 + type);
}
inline uint8_t FrameMark(int row, int column) {
    return static_cast<uint8_t>(1 + 3 * row + column);
}

// A palette in which every index has its own colour, so that bitmaps drawn
// in it keep their indices.
inline std::vector<testsupport::Rgb> IndexColors() {
    std::vector<testsupport::Rgb> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                     static_cast<uint8_t>((i * 7) & 0xff)};
    }
    return colors;
}

// An uncompressed bottom-up 8-bit BMP in that palette; `pixels` are given
// top row first.
inline Bytes MakeBmp(int32_t width, int32_t height, const Bytes& pixels) {
    return testsupport::MakeBmp(width, height, 8, pixels, IndexColors());
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

inline void WriteSpriteFiles() {
    constexpr int32_t width = SpriteSet::kSheetWidth * SpriteSet::kTypeCount;
    constexpr int32_t height = SpriteSet::kSheetHeight;
    Bytes pixels(static_cast<size_t>(width) * height, SpriteSet::kSheetKey);
    std::string list = "dat/sprites.bmp\n";
    for (int type = 0; type < SpriteSet::kTypeCount; ++type) {
        list += "type" + std::to_string(type) + " " + std::to_string(96 * type) + " 0\n";
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 3; ++column) {
                const int left = 96 * type + 32 * column + kSquareAt;
                const int top = 32 * row + kSquareAt;
                for (int y = top; y < top + kSquareSize; ++y) {
                    for (int x = left; x < left + kSquareSize; ++x) {
                        pixels[static_cast<size_t>(y) * width + x] = TypeColor(type);
                    }
                }
                pixels[static_cast<size_t>(top) * width + left] = FrameMark(row, column);
            }
        }
    }
    WriteFile("dat/sprites.bmp", MakeBmp(width, height, pixels));
    WriteText("dat/characterfile", list);
}

// Each test runs in a fresh folder with a "dat" folder holding the sprite
// files and the status panel's picture, a driven clock, and a freshly set up headless display layer
// and input state. The sheets are built by the test's first character.
class CharacterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::ScratchFolder>("characters_test");
        ASSERT_TRUE(folder_->IsReady());
        ASSERT_EQ(system("mkdir dat"), 0);
        WriteFile("dat/0000", testsupport::MakePaletteFile(IndexColors()));
        WriteSpriteFiles();
        WriteFile(StatusPanel::kBitmapPath,
                  MakeBmp(StatusPanel::kWidth, StatusPanel::kHeight,
                          Bytes(StatusPanel::kWidth * StatusPanel::kHeight, 254)));
        ResetAll();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        ASSERT_TRUE(graphics_.Initialize());
        // The first construction after the reset resets the input state;
        // the devices come after it.
        input_ = std::make_unique<Input>();
        ASSERT_TRUE(input_->Setup());
    }

    void TearDown() override {
        ResetAll();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    static void ResetAll() { testsupport::ResetClientClassState(); }

    // The palette index at (x, y) of a surface.
    uint8_t PixelAt(SurfaceHandle surface, int x, int y) {
        uint32_t slot = 0;
        EXPECT_TRUE(graphics_.HandleToSlot(surface, &slot));
        return testsupport::PixelAt(graphics_, slot, x, y);
    }

    // Fills a surface with one index and sets single pixels {x, y, index}.
    void Paint(SurfaceHandle surface, uint8_t background,
               const std::vector<std::array<int, 3>>& dots) {
        uint32_t slot = 0;
        ASSERT_TRUE(graphics_.HandleToSlot(surface, &slot));
        testsupport::Paint(graphics_, slot, background, dots);
    }

    static SurfaceHandle BackBufferHandle() { return SurfaceHandle{BackBuffer, 0}; }

    platform::DrivenClock clock_{kStartMs};
    // Made before the window is recorded, so its construction sets nothing
    // up; SetUp does that with Initialize.
    Graphics graphics_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<testsupport::ScratchFolder> folder_;
};

}  // namespace characters_test

}  // namespace client
