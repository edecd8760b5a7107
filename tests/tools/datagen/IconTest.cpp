// The desktop icon as a PNG reader sees it: libpng decodes the file that
// `datagen --icon` writes into the picture it was drawn from.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Palette.h"
#include "tools/datagen/Pictures.h"

namespace {

using namespace datagen;

TEST(Icon, DecodesToTheDrawnPictureWithTheKeyTransparent) {
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / "datagen_icon_test.png";
    // Removes a file left by an earlier run, so that the picture read below must come from this
    // run of the program.
    std::filesystem::remove(path);
    const char* folder = std::getenv("GWA_BIN_DIR");
    platform::ChildProcess datagen;
    ASSERT_TRUE(
        datagen.Start(std::string(folder ? folder : ".") + "/datagen", {"--icon", path.string()}));
    int exitCode = -1;
    ASSERT_TRUE(datagen.WaitForExit(10000, exitCode));
    ASSERT_EQ(exitCode, 0);

    // libpng's simplified reader wants the structure zeroed with only the version set. The first
    // call reads the header; the format chosen after it decides how large the buffer must be and
    // makes the second call deliver four bytes per pixel.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.string().c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0)
        << image.message;
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 64u);

    const Palette palette = Palette::Game();
    // Drawn again in this process, giving palette indices to compare with the decoded colours.
    const Image drawn = DrawIcon(palette);
    int transparent = 0;
    int wrong = 0;
    for (int y = 0; y < drawn.Height(); ++y) {
        for (int x = 0; x < drawn.Width(); ++x) {
            // Four bytes per pixel, row by row: pixel (1, 1) starts at (64 + 1) * 4 = 260.
            const png_byte* at = &pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            const uint8_t index = drawn.Get(x, y);
            if (index == kSpriteKey) {
                ++transparent;
                // Only alpha counts for a key pixel, since its colour is never seen.
                wrong += at[3] != 0 ? 1 : 0;
                continue;
            }
            const Rgb color = palette.Color(index);
            wrong +=
                at[0] != color.r || at[1] != color.g || at[2] != color.b || at[3] != 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // An icon with a shape: some of it clear, most of it not.
    EXPECT_GT(transparent, 0);
    // Fewer than 2048 of the 4096 pixels may be clear.
    EXPECT_LT(transparent, 64 * 64 / 2);
    std::filesystem::remove(path);
}

}  // namespace
