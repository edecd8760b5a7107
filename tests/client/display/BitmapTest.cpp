/*
 * Loads small BMP files written by the tests and reads back the surfaces they make, through whole,
 * region and sized loads and through duplicates. Each test sets up the display layer before it
 * loads anything. Offscreen surfaces start at slot 2, so handle number 0 is slot 2 and number 1 is
 * slot 3. A failed LoadBitmap leaves the caller's handle as it was.
 */
#include "DisplayFixture.h"

namespace client {

namespace display_test {
namespace {

using BitmapTest = DisplayTest;

// A 3 x 2 picture, top row 1 2 3, bottom row 4 5 6.
const Bytes kPicture = {1, 2, 3, 4, 5, 6};

TEST_F(BitmapTest, EightBitFilesKeepTheirIndicesWithOrWithoutEnding) {
    SetUpLayer();
    // The file's own colours differ from the screen's: the indices still stay.
    std::vector<Rgb> otherColors(256, Rgb{9, 9, 9});
    // All 256 file colours are the same, so matching by colour would give one index for the whole
    // picture.
    WriteFile("dat/kabe", MakeBmp(3, 2, 8, kPicture, otherColors));
    SurfaceHandle s{7, 7};
    ASSERT_TRUE(graphics_.LoadBitmap(&s, "dat/kabe"));
    EXPECT_EQ(s.kind, Offscreen);
    EXPECT_EQ(s.number, 0u);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(graphics_.GetSurfaceSize(2, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PixelAt(2, i % 3, i / 3), kPicture[i]) << i;
    }
}

TEST_F(BitmapTest, OtherDepthsTakeTheNearestScreenColour) {
    SetUpLayer();
    // Blue, green, red per pixel: near red, exactly the letter blue, grey 100.
    const Bytes pixels = {10, 0, 250, 255, 66, 66, 100, 100, 100};
    WriteFile("true.bmp", MakeBmp(3, 1, 24, pixels));
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.LoadBitmap(&s, "true.bmp"));
    EXPECT_EQ(PixelAt(2, 0, 0), kRed);
    EXPECT_EQ(PixelAt(2, 1, 0), kLetters);
    EXPECT_EQ(PixelAt(2, 2, 0), 100);
}

TEST_F(BitmapTest, TopDownFilesGetNoWholeSurfaceButTheirRegionsLoad) {
    SetUpLayer();
    WriteFile("down.bmp", MakeBmp(3, 2, 8, kPicture, TestColors(), true));
    SurfaceHandle s{7, 7};
    EXPECT_FALSE(graphics_.LoadBitmap(&s, "down.bmp"));
    EXPECT_EQ(s.kind, 7u);
    EXPECT_TRUE(graphics_.IsSurfaceSlotFree(2));

    // Left 1, top 0, width 2 and height 2 leave out the first column, the pixels 1 and 4.
    ASSERT_TRUE(graphics_.LoadBitmapRegion(&s, "down.bmp", 1, 0, 2, 2));
    EXPECT_EQ(PixelAt(2, 0, 0), 2);
    EXPECT_EQ(PixelAt(2, 1, 0), 3);
    EXPECT_EQ(PixelAt(2, 0, 1), 5);
    EXPECT_EQ(PixelAt(2, 1, 1), 6);
}

TEST_F(BitmapTest, MissingOrShortFilesMakeNothing) {
    SetUpLayer();
    Bytes shortFile = MakeBmp(3, 2, 8, kPicture, TestColors());
    // A BMP's two headers take 14 + 40 = 54 bytes, so 25 bytes end inside them. The 60 bytes kept
    // further down reach past the headers but stop in the colour table.
    shortFile.resize(25);
    WriteFile("short.bmp", shortFile);
    for (const char* path : {"none.bmp", "short.bmp"}) {
        SurfaceHandle s{7, 7};
        EXPECT_FALSE(graphics_.LoadBitmap(&s, path)) << path;
        EXPECT_EQ(s.kind, 7u);
    }
    EXPECT_TRUE(graphics_.IsSurfaceSlotFree(2));

    // A header that can be read but a picture that cannot: a surface of the
    // header's size, and success.
    Bytes broken = MakeBmp(3, 2, 8, kPicture, TestColors());
    broken.resize(60);
    WriteFile("broken.bmp", broken);
    SurfaceHandle s;
    EXPECT_TRUE(graphics_.LoadBitmap(&s, "broken.bmp"));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(graphics_.GetSurfaceSize(2, &w, &h));
    EXPECT_EQ(w, 3);
}

TEST_F(BitmapTest, SizedLoadsCutTheSizeTo16Bits) {
    SetUpLayer();
    // Only the header matters here: 70,000 is 4,464 in 16 bits.
    Bytes b = MakeBmp(1, 1, 8, Bytes{0}, TestColors());
    // Offsets 18 and 22 of a BMP hold its width and height.
    Put32(b, 18, 70000);
    Put32(b, 22, 3);
    WriteFile("wide.bmp", b);
    uint16_t w = 0, h = 0;
    SurfaceHandle s;
    graphics_.LoadBitmapSized(&s, "wide.bmp", &w, &h);
    EXPECT_EQ(w, 4464);
    EXPECT_EQ(h, 3);

    // Still stored when the surface cannot be made.
    Put32(b, 22, static_cast<uint32_t>(-5));
    WriteFile("wide.bmp", b);
    // A negative height marks a top-down file, which gets no whole surface. Cut to 16 bits, -5 is
    // 65,536 - 5 = 65,531.
    EXPECT_FALSE(graphics_.LoadBitmapSized(&s, "wide.bmp", &w, &h));
    EXPECT_EQ(h, 65531);
}

TEST_F(BitmapTest, DuplicatesCopyThePicturesButNotTheKey) {
    SetUpLayer();
    WriteFile("p.bmp", MakeBmp(3, 2, 8, kPicture, TestColors()));
    SurfaceHandle original, copy;
    ASSERT_TRUE(graphics_.LoadBitmap(&original, "p.bmp"));
    ASSERT_TRUE(graphics_.SetColorKey(original, 254));
    ASSERT_TRUE(graphics_.DuplicateSurface(original.kind, original.number, &copy));
    EXPECT_EQ(copy.number, 1u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PixelAt(3, i % 3, i / 3), kPicture[i]);
    }
    // The copy starts without a colour key, so a caller who wants transparency has to set one on
    // the copy too.
    uint8_t key = 0;
    EXPECT_FALSE(graphics_.GetColorKey(copy, &key));
    EXPECT_FALSE(graphics_.DuplicateSurface(Offscreen, 9, &copy));
}

}  // namespace
}  // namespace display_test

}  // namespace client
