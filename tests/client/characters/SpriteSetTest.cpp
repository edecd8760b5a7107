/*
 * Checks which sprite sheet a character gets for its type and appearance, which frame and row of
 * it are used, and what the pixel effects leave on it. A SpriteSet is built from the files under
 * dat, then surface handles are compared to see which appearances share a sheet, and single pixels
 * are read back to see what was drawn. The sheets are shared between SpriteSet objects, so a test
 * that needs other data has to change the files before the first object is constructed. Palette
 * index 254 is the colour key, so a pixel of 254 counts as empty.
 */
#include <fstream>
#include <iterator>
#include <string>

#include "CharacterFixture.h"

namespace client {

namespace characters_test {
namespace {

class SpriteSetTest : public CharacterTest {
  protected:
    // The odd starting handle makes a failed lookup show up: if GetSheet leaves its output alone,
    // the caller gets Primary 12345 back, which is no sheet. The expectation is not fatal, so the
    // test goes on with that handle.
    SurfaceHandle Sheet(uint16_t type, uint16_t appearance) {
        SurfaceHandle sheet{Primary, 12345};
        EXPECT_TRUE(sprites_->GetSheet(type, appearance, &sheet)) << type << " " << appearance;
        return sheet;
    }

    // A small keyed surface for the pixel effects.
    SurfaceHandle Canvas(int32_t width, int32_t height) {
        SurfaceHandle canvas;
        EXPECT_TRUE(graphics_.CreateBlankSurface(&canvas, width, height));
        EXPECT_TRUE(graphics_.SetColorKey(canvas, SpriteSet::kSheetKey));
        return canvas;
    }

    // Constructing the set is what makes the sheets, so files must be in place before this call.
    void Build() { sprites_ = std::make_unique<SpriteSet>(); }

    std::unique_ptr<SpriteSet> sprites_;
};

bool Same(SurfaceHandle a, SurfaceHandle b) {
    return a.kind == b.kind && a.number == b.number;
}

TEST_F(SpriteSetTest, WalkingFrameStepsOncePerCellAndWrapsBackwards) {
    Build();
    struct Call {
        int32_t x, y;
        uint32_t frameX;
    };
    // Each expected value is x + y as an unsigned 32-bit number, divided by 32, modulo 3, times
    // 32. For (64, 0) that is frame 2, so 64; for (96, 0) it is frame 3, which wraps to 0. For
    // (-32, 0) the quotient is 134217727, which leaves 1 modulo 3, so 32.
    const std::vector<std::vector<Call>> runs = {
        {{32, 0, 32}, {64, 0, 64}, {96, 0, 0}},
        {{480, 480, 0}},           // 960 pixels: frame 30 mod 3
        {{-32, 0, 32}},            // the counter wraps to 2^32 - 32: frame 1
        {{31, 0, 0}, {32, 0, 32}}  // a frame is 32 pixels of travel
    };
    for (const auto& run : runs) {
        // Each run gets an object of its own, so its first call is not preceded by the positions
        // of the run before.
        SpriteSet fresh;
        for (const Call& call : run) {
            uint32_t frameX = 99;
            EXPECT_TRUE(fresh.GetFrameX(call.x, call.y, &frameX));
            EXPECT_EQ(frameX, call.frameX) << call.x << "," << call.y;
        }
    }
}

TEST_F(SpriteSetTest, RowsByDirection) {
    Build();
    // Only the even directions 2, 4 and 6 have a row other than the first: direction / 2 * 32, so
    // 6 gives 96. Odd directions and 8 are accepted but fall back to row 0.
    const uint32_t rows[] = {0, 0, 32, 0, 64, 0, 96, 0, 0};
    for (uint16_t direction = 0; direction < 9; ++direction) {
        uint32_t row = 99;
        EXPECT_TRUE(sprites_->GetRowY(direction, &row));
        EXPECT_EQ(row, rows[direction]) << direction;
    }
    // Direction 9 is the first one refused, and a refusal must leave the caller's value as it was.
    uint32_t row = 99;
    EXPECT_FALSE(sprites_->GetRowY(9, &row));
    EXPECT_EQ(row, 99u);
}

TEST_F(SpriteSetTest, AppearanceSelectsVariantAndSometimesAnotherType) {
    Build();
    // Appearance 5 is one sheet for both types asked, 7 and 8 lead to type 2's sheets 0 and 2, and
    // 1 is the same surface as 2. That leaves 0, 2, 3, 4 and 6 as the variants compared below.
    EXPECT_TRUE(Same(Sheet(9, 5), Sheet(0, 5)));
    EXPECT_TRUE(Same(Sheet(9, 7), Sheet(2, 0)));
    EXPECT_TRUE(Same(Sheet(9, 8), Sheet(2, 2)));
    EXPECT_TRUE(Same(Sheet(9, 1), Sheet(9, 2)));
    // The five variants of one type are five surfaces.
    const SurfaceHandle variants[] = {Sheet(9, 0), Sheet(9, 2), Sheet(9, 3), Sheet(9, 4),
                                      Sheet(9, 6)};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(variants[i].kind, Offscreen);
        for (size_t j = i + 1; j < 5; ++j) {
            EXPECT_FALSE(Same(variants[i], variants[j])) << i << " " << j;
        }
    }
    // With 17 regions the last type is 16, and the last appearance is 8. One past either end fails
    // without touching the output.
    SurfaceHandle untouched{Primary, 777};
    EXPECT_FALSE(sprites_->GetSheet(17, 0, &untouched));
    EXPECT_FALSE(sprites_->GetSheet(0, 9, &untouched));
    EXPECT_EQ(untouched.number, 777u);
}

// Game data with an 18th region gives the dead a figure of their own, which
// no living type shares; data of 17 (above) gives them type 2's.
TEST_F(SpriteSetTest, TheDeadLookLikeTheEighteenthRegionWhenThereIsOne) {
    std::ifstream in("dat/characterfile");
    std::string list{std::istreambuf_iterator<char>(in), {}};
    in.close();
    // This has to come before Build, because sheets that exist are not made again from a changed
    // list. The new line becomes region 17, counted from 0.
    WriteText("dat/characterfile", list + "dead 480 0\n");  // type 5's pixels
    Build();
    const SurfaceHandle dead = Sheet(9, SpriteSet::kDead);
    EXPECT_FALSE(Same(dead, Sheet(2, SpriteSet::kNormal)));
    EXPECT_FALSE(Same(dead, Sheet(5, SpriteSet::kNormal))) << "a sheet of its own";
    EXPECT_EQ(PixelAt(dead, 12, 12), TypeColor(5));
    const SurfaceHandle hidden = Sheet(2, SpriteSet::kDeadAndHidden);
    // The hidden dead no longer borrow type 2's marked sheet either, but they are drawn by the
    // same rule: 134 ^ 254 = 120 on even rows and the key on odd ones.
    EXPECT_FALSE(Same(hidden, Sheet(2, SpriteSet::kMarked)));
    EXPECT_EQ(PixelAt(hidden, 12, 12), 134 ^ 254);
    EXPECT_EQ(PixelAt(hidden, 12, 13), 254) << "every other row, as a living silhouette";
}

TEST_F(SpriteSetTest, VariantsShowTheCharactersStates) {
    Build();
    const uint8_t color = TypeColor(3);
    // Pixels of frame (0, 0): the square spans (8..23, 8..23); (9, 8) lies on
    // its top row, (9, 9) on the next, (12, 12) inside, (0, 0) outside.
    struct Expect {
        uint16_t appearance;
        uint8_t top, second, inside, outside;
    };
    // A stripe keeps even rows, with their index XORed with the key, and clears odd ones. So 75
    // becomes 181 and 89 becomes 167 on rows 8 and 12, while row 9 shows the key in appearance 2
    // and the character's own colour in 3 and 6. For the outline, (9, 9) is already one pixel in
    // from the edge and keeps its colour.
    const Expect expects[] = {
        {0, color, color, color, 254},
        {2, 134 ^ 254, 254, 134 ^ 254, 254},  // every other row of the shape
        {3, 75 ^ 254, color, 75 ^ 254, 254},  // stripes over the character
        {4, 167, color, color, 254},          // the edge only
        {6, 89 ^ 254, color, 89 ^ 254, 254},
    };
    for (const Expect& e : expects) {
        const SurfaceHandle sheet = Sheet(3, e.appearance);
        EXPECT_EQ(PixelAt(sheet, 9, 8), e.top) << e.appearance;
        EXPECT_EQ(PixelAt(sheet, 9, 9), e.second) << e.appearance;
        EXPECT_EQ(PixelAt(sheet, 12, 12), e.inside) << e.appearance;
        EXPECT_EQ(PixelAt(sheet, 0, 0), e.outside) << e.appearance;
    }
    const SurfaceHandle invisible = Sheet(0, 5);
    // The point (40, 70) lies in another frame, column 1 of row 2, so the check reaches beyond the
    // first frame.
    for (const auto& at : std::vector<std::array<int, 2>>{{9, 9}, {12, 12}, {40, 70}}) {
        EXPECT_EQ(PixelAt(invisible, at[0], at[1]), 254);
    }
    uint8_t key = 0;
    EXPECT_TRUE(graphics_.GetColorKey(Sheet(3, 0), &key));
    EXPECT_EQ(key, 254);
}

TEST_F(SpriteSetTest, StripeOnAOnePixelColumn) {
    Build();
    const uint8_t q = 77;
    const SurfaceHandle canvas = Canvas(3, 8);
    std::vector<std::array<int, 3>> column;
    for (int y = 0; y < 8; ++y) {
        column.push_back({1, y, q});
    }
    Paint(canvas, 254, column);
    EXPECT_TRUE(sprites_->Stripe(canvas));
    for (int y = 0; y < 8; ++y) {
        // Row 0 is left as painted, although it is even. Below it odd rows are cleared and even
        // rows become 77 ^ 254 = 179, while the empty columns on both sides stay empty.
        const uint8_t expected = y == 0 ? q : (y % 2 == 1 ? 254 : (q ^ 254));
        EXPECT_EQ(PixelAt(canvas, 1, y), expected) << y;
        EXPECT_EQ(PixelAt(canvas, 0, y), 254) << y;
        EXPECT_EQ(PixelAt(canvas, 2, y), 254) << y;
    }
}

TEST_F(SpriteSetTest, OutlineOfASquareKeepsItsCentre) {
    Build();
    const uint8_t q = 50;
    const SurfaceHandle canvas = Canvas(5, 5);
    std::vector<std::array<int, 3>> square;
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            square.push_back({x, y, q});
        }
    }
    Paint(canvas, 254, square);
    EXPECT_TRUE(sprites_->Outline(canvas, 167));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inSquare = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            // In a 3 x 3 square only (2, 2) has no empty neighbour, so the other eight pixels take
            // the outline colour. The outline is drawn on the shape itself and does not spread to
            // the empty pixels around it.
            const uint8_t expected = !inSquare ? 254 : (x == 2 && y == 2 ? q : 167);
            EXPECT_EQ(PixelAt(canvas, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(SpriteSetTest, EffectsRefuseASurfaceThatDoesNotExist) {
    Build();
    const SurfaceHandle missing{Offscreen, 60000};
    EXPECT_FALSE(sprites_->Recolor(missing, 1));
    EXPECT_FALSE(sprites_->Stripe(missing));
    EXPECT_FALSE(sprites_->Outline(missing, 1));
    EXPECT_FALSE(sprites_->FillWithKey(missing));
}

TEST_F(SpriteSetTest, SheetsAreBuiltOnce) {
    Build();
    const SurfaceHandle first = Sheet(16, 6);
    SpriteSet second;
    // By now the sheets exist, so BuildAll reports false and must not replace them: the handle
    // fetched earlier still has to name the same surface.
    EXPECT_FALSE(second.BuildAll());
    EXPECT_TRUE(Same(Sheet(16, 6), first));
}

TEST_F(SpriteSetTest, MissingFilesAreToldOnceAndGiveNoSheets) {
    for (const char* missing : {"dat/characterfile", "dat/sprites.bmp"}) {
        SCOPED_TRACE(missing);
        // Sheets are shared between objects, so each pass starts from a reset, then sets up the
        // display layer again and rewrites both files, including the one removed in the pass
        // before.
        ResetAll();
        Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
        ASSERT_TRUE(graphics_.Initialize());
        WriteSpriteFiles();
        std::remove(missing);
        // The message is printed while a SpriteSet is constructed, so capturing has to begin
        // before the first. The two objects together must print one line.
        testing::internal::CaptureStderr();
        SpriteSet first;
        SpriteSet second;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("missing data file: ") + missing + "\n");
        SurfaceHandle sheet{Primary, 4242};
        EXPECT_FALSE(first.GetSheet(0, 0, &sheet));
        EXPECT_FALSE(first.GetSheet(16, 7, &sheet));
        EXPECT_EQ(sheet.number, 4242u);
        uint32_t row = 0;
        // Rows depend on the direction alone, so they are still answered when there are no sheets.
        EXPECT_TRUE(first.GetRowY(6, &row));
        EXPECT_EQ(row, 96u);
    }
}

}  // namespace
}  // namespace characters_test

}  // namespace client
