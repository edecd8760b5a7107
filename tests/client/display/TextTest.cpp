/*
 * Checks text drawing and measuring by counting palette indices instead of comparing glyph shapes,
 * so the tests do not depend on exact letter forms. Text is drawn on a surface filled with index
 * 200, after which each pixel must be background, letter or outline. Histogram supplies the counts
 * by locking the surface, so the slot must not be locked already.
 */
#include <cstring>

#include "DisplayFixture.h"

namespace client {

namespace display_test {
namespace {

using TextTest = DisplayTest;

// Counts the pixels of each index in a surface.
std::array<int, 256> Histogram(Graphics& graphics, uint32_t slot) {
    std::array<int, 256> counts{};
    graphics.LockSurface(slot);
    const SurfaceDescription& d = Graphics::GetSurfaceDescription();
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            // Rows are pitch bytes apart, which can be more than the width.
            ++counts[d.pixels[y * d.pitch + x]];
        }
    }
    graphics.UnlockSurface(slot);
    return counts;
}

TEST_F(TextTest, LettersAreBlueWithAPaleOutlineAndNothingElseChanges) {
    SetUpLayer();
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&s, 40, 20));
    graphics_.FillSurface(s, 200);
    ASSERT_TRUE(graphics_.DrawText(s, 10, 3, "Hi"));

    const std::array<int, 256> counts = Histogram(graphics_, 2);
    EXPECT_GT(counts[kLetters], 10);
    EXPECT_GT(counts[kOutline], counts[kLetters] / 2);
    // The three counts fill the whole surface, so there are no blended edge colours in between.
    EXPECT_EQ(counts[200] + counts[kLetters] + counts[kOutline], 40 * 20);

    // Every letter pixel with background beside it has outline there, never
    // bare background: the outline lies one pixel around each letter pixel.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (PixelAt(2, x, y) != kLetters) {
                continue;
            }
            // Letters start at or after the given position, which also keeps the left and upper
            // neighbours below inside the surface.
            EXPECT_GE(x, 10);
            EXPECT_GE(y, 3);
            const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& p : around) {
                EXPECT_NE(PixelAt(2, p[0], p[1]), 200) << p[0] << "," << p[1];
            }
        }
    }
}

TEST_F(TextTest, EmptyTextDrawsNothingAndMeasuresZeroWide) {
    SetUpLayer();
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&s, 20, 20));
    graphics_.FillSurface(s, 200);
    EXPECT_TRUE(graphics_.DrawText(s, 5, 5, ""));
    EXPECT_EQ(Histogram(graphics_, 2)[200], 400);
    // Starts at -1 so that a width of 0 proves the call wrote it; the height is the full 14 even
    // without letters.
    TextSize size{-1, -1};
    EXPECT_TRUE(graphics_.MeasureText("", &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 14);
}

TEST_F(TextTest, MeasuresOnThePrimaryWhateverTheTarget) {
    TextSize size{-1, -1};
    EXPECT_FALSE(graphics_.MeasureText("abc", &size));  // no primary yet
    EXPECT_EQ(size.cx, -1);
    SetUpLayer();
    TextSize one, two, japanese;
    ASSERT_TRUE(graphics_.MeasureText("HP: 97/ 97", &one));
    ASSERT_TRUE(graphics_.MeasureText("HP: 97/ 97HP: 97/ 97", &two));
    EXPECT_GT(one.cx, 30);
    EXPECT_EQ(one.cy, 14);
    // Twice the text is about twice as wide; 2 pixels are allowed for the join.
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    // "ﾊﾟｹｯﾄ受信" in code page 932 is drawn, not dropped.
    ASSERT_TRUE(graphics_.MeasureText("\xca\xdf\xb9\xaf\xc4\x8e\xf3\x90\x4d", &japanese));
    EXPECT_GT(japanese.cx, 20);
    // Measuring does not disturb the screen.
    EXPECT_EQ(Histogram(graphics_, 0)[0], 640 * 480);
}

TEST_F(TextTest, TextIsCutAtTheEdgesAndKeepsNoColoursBetweenCalls) {
    SetUpLayer();
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&s, 30, 20));
    graphics_.FillSurface(s, 200);
    EXPECT_TRUE(graphics_.DrawText(s, 0, 0, "MM"));
    // Only 5 columns and 5 rows are left here on the 30 x 20 surface. Text cut off, or wholly
    // outside as in the next call, still counts as success.
    EXPECT_TRUE(graphics_.DrawText(s, 25, 15, "MM"));
    EXPECT_TRUE(graphics_.DrawText(s, -100, -100, "MM"));
    const std::array<int, 256> counts = Histogram(graphics_, 2);
    EXPECT_EQ(counts[200] + counts[kLetters] + counts[kOutline], 30 * 20);
    EXPECT_GT(counts[kLetters], 0);

    // Text drawn on the primary is on screen at once.
    ASSERT_TRUE(graphics_.DrawText({Primary, 0}, 200, 220, "Now Loading Game..wait pleae!"));
    int blue = 0;
    for (int x = 200; x < 400; ++x) {
        for (int y = 218; y < 238; ++y) {
            // 0x4242FF is the kLetters colour {66, 66, 255}. No Present comes before this, so the
            // text must reach the screen by itself.
            blue += Shown(x, y) == 0x4242FFu;
        }
    }
    EXPECT_GT(blue, 50);
}

}  // namespace
}  // namespace display_test

}  // namespace client
