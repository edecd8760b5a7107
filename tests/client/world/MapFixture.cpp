/*
 * Prepares what map tests stand on: a scratch folder with its data directory, bitmaps and a tile
 * sheet written into it, and a headless display whose back buffer can be read back. The files go
 * to relative paths, so the folder is entered first and kept by the caller while they are needed.
 * The display has to be started before pixels are read.
 */
#include "MapFixture.h"

#include <algorithm>
#include <filesystem>

#include "client/display/Graphics.h"
#include "client/world/WorldMap.h"
#include "tests/support/BmpFile.h"
#include "tests/support/HeadlessScreen.h"

namespace client {

namespace map_fixture {

// The folder object comes first because "dat" is created relative to it. The error_code overload
// reports a failure without throwing.
std::unique_ptr<testsupport::ScratchFolder> EnterFreshFolder(const std::string& name) {
    auto folder = std::make_unique<testsupport::ScratchFolder>(name);
    std::error_code error;
    std::filesystem::create_directory("dat", error);
    return folder;
}

bool WriteBitmap(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint8_t>& pixels) {
    // Palette entry n is the grey (n, n, n), so a pixel's index can be told from its colour.
    std::vector<testsupport::Rgb> greyRamp(256);
    for (size_t index = 0; index < greyRamp.size(); ++index) {
        const auto level = static_cast<uint8_t>(index);
        greyRamp[index] = {level, level, level};
    }
    return testsupport::WriteFile(path, testsupport::MakeBmp(width, height, 8, pixels, greyRamp));
}

// The callback gets coordinates on the whole sheet, not within a tile: x equal to kTileSize is the
// left edge of the second column.
bool WriteTileSheet(uint8_t (*pixel)(int32_t x, int32_t y)) {
    const int32_t width = WorldMap::kSheetColumns * WorldMap::kTileSize;
    const int32_t height = WorldMap::kSheetRows * WorldMap::kTileSize;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            sheet[static_cast<size_t>(y) * width + x] = pixel(x, y);
        }
    }
    return WriteBitmap(WorldMap::kTileSheetPath, width, height, sheet);
}

bool StartHeadlessDisplay() {
    platform::Application* application = testsupport::HeadlessApplication();
    if (application == nullptr) {
        return false;
    }
    Graphics::SetWindow(application, testsupport::HeadlessWindow());
    Graphics graphics;  // the first construction sets the layer up
    // An occupied primary slot is the sign that the surfaces were made.
    return !graphics.IsSurfaceSlotFree(Graphics::kPrimarySlot);
}

std::vector<uint8_t> BackBufferPixels() {
    Graphics graphics;
    std::vector<uint8_t> screen(Graphics::kScreenWidth * Graphics::kScreenHeight, 0);
    // Without a lock the result is still a full screen, all zeros, so callers can index it either
    // way.
    if (!graphics.LockSurface(Graphics::kBackBufferSlot)) {
        return screen;
    }
    const SurfaceDescription& description = Graphics::GetSurfaceDescription();
    // Copied row by row because the pitch may be wider than the screen; in the result, pixel (x,
    // y) is at y * kScreenWidth + x.
    for (int32_t y = 0; y < Graphics::kScreenHeight; ++y) {
        std::copy(description.pixels + y * description.pitch,
                  description.pixels + y * description.pitch + Graphics::kScreenWidth,
                  screen.begin() + y * Graphics::kScreenWidth);
    }
    graphics.UnlockSurface(Graphics::kBackBufferSlot);
    return screen;
}

}  // namespace map_fixture

}  // namespace client
