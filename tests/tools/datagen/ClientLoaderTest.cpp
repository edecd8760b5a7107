// The generated pictures as the client's bitmap loader sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/display/Bitmap.h"
#include "tools/bmp/BmpCodec.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"

namespace {

using namespace datagen;

TEST(ClientLoader, LoadsEveryGeneratedPictureWithItsIndices) {
    // The clock value makes the folder name differ from run to run, so tests running side by side
    // do not overwrite each other's files.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto dir =
        std::filesystem::path(::testing::TempDir()) / ("datagen_loaded_" + std::to_string(stamp));
    auto files = MakeGameData();
    ASSERT_TRUE(WriteGameData(dir.string(), files));
    const char* pictures[] = {kSetupPaletteFile, kTileSheetFile, kSpriteBitmapFile,
                              kCursorFile,       kFrameFile,     kStatusPanelFile};
    for (const char* path : pictures) {
        // The expected picture is decoded from the bytes in memory, while the loader below reads
        // the written file, so the two sides share only the generated data.
        bmp::Picture expected;
        for (const GameFile& f : files) {
            if (f.path == path) {
                ASSERT_EQ(bmp::Decode(f.bytes, expected), "") << path;
            }
        }
        platform::BitmapImage loaded;
        ASSERT_TRUE(loaded.Load((dir / path).string().c_str(), nullptr)) << path;
        // The sizes have to match before the loop, which walks both pictures by the expected width
        // and height.
        ASSERT_EQ(loaded.Width(), expected.width) << path;
        ASSERT_EQ(loaded.Height(), expected.height) << path;
        // Differing pixels are counted and checked once, so a bad picture gives one failure and
        // not one for each pixel.
        int differing = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                differing += loaded.Row(y)[x] != expected.At(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << path;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
