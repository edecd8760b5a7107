#include "DisplayFixture.h"

namespace client {

namespace display_test {
namespace {

using ScreenshotTest = DisplayTest;

TEST_F(ScreenshotTest, FileHoldsHeadersColourTableAndBottomRowFirst) {
    SetUpLayer();
    Paint(1, 7, {{0, 0, 1}, {639, 0, 2}, {0, 479, 3}, {639, 479, 4}});
    graphics_.Present();
    // Any colours read since set-up go into the file, the last ones read.
    std::vector<Rgb> later = TestColors();
    later[7] = {1, 2, 3};
    WriteFile("dat/Gwcha01", MakePaletteFile(later));
    graphics_.LoadScreenPalette("dat/Gwcha01");

    // A longer file from before is written over completely.
    WriteFile("Screen_5.bmp", Bytes(400000, 0xEE));
    ASSERT_TRUE(graphics_.SaveScreenshot("Screen_5.bmp"));
    const Bytes file = ReadFile("Screen_5.bmp");
    ASSERT_EQ(file.size(), 308278u);

    Bytes header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, 308278);
    Put32(header, 10, 1078);
    Put32(header, 14, 40);
    Put32(header, 18, 640);
    Put32(header, 22, 480);
    Put16(header, 26, 1);
    Put16(header, 28, 8);
    Put32(header, 34, 307200);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), header);

    const Bytes palette = MakePaletteFile(later);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 1078),
              Bytes(palette.begin() + 54, palette.begin() + 1078));

    const size_t pixels = 1078;
    EXPECT_EQ(file[pixels], 3);              // bottom left
    EXPECT_EQ(file[pixels + 639], 4);        // bottom right
    EXPECT_EQ(file[pixels + 479 * 640], 1);  // top left
    EXPECT_EQ(file[file.size() - 1], 2);     // top right
    EXPECT_EQ(file[pixels + 100 * 640 + 100], 7);
}

TEST_F(ScreenshotTest, NoScreenNoFile) {
    SetUpLayer();
    ASSERT_TRUE(graphics_.LockSurface(0));
    EXPECT_FALSE(graphics_.SaveScreenshot("locked.bmp"));
    graphics_.UnlockSurface(0);
    graphics_.ReleaseAll();
    EXPECT_FALSE(graphics_.SaveScreenshot("gone.bmp"));
    EXPECT_TRUE(ReadFile("locked.bmp").empty());
    EXPECT_TRUE(ReadFile("gone.bmp").empty());
    // A folder that does not exist gets no file, and nobody is told.
    Graphics::ResetLayer();
    SetUpLayer();
    EXPECT_TRUE(graphics_.SaveScreenshot("no/such/folder.bmp"));
}

}  // namespace
}  // namespace display_test

}  // namespace client
