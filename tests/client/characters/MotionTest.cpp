#include <string>

#include "CharacterFixture.h"
#include "client/characters/CharaMotion.h"
#include "client/characters/PlayerMotion.h"

namespace client {

namespace characters_test {
namespace {

struct Sample {
    uint32_t afterMs;
    int32_t x, y;
    uint16_t direction;
};

struct GlideCase {
    const char* name;
    // Glides run before the one under test, each stopped part-way after the
    // given time, to put the player mid-cell.
    std::vector<std::array<uint32_t, 3>> before;  // cell x, cell y, ms
    uint16_t cellX, cellY;
    std::vector<Sample> samples;
};

class MotionTest : public CharacterTest {
  protected:
    void SampleAt(PlayerMotion& motion, uint32_t atMs, int32_t* x, int32_t* y) {
        clock_.Set(atMs);
        motion.Tick();
        motion.Update(x, y);
    }
};

TEST_F(MotionTest, PlayerGlideTable) {
    const std::vector<GlideCase> cases = {
        {"one cell right",
         {},
         16,
         15,
         {{150, 496, 480, 2}, {300, 512, 480, 2}, {5000, 512, 480, 2}}},
        {"two right one down: x leg, then y",
         {},
         17,
         16,
         {{150, 528, 480, 2}, {240, 544, 492, 4}, {300, 544, 512, 4}}},
        {"from mid-cell on x: x leg first",
         {{16, 15, 150}},
         15,
         16,
         {{0, 496, 480, 2}, {100, 481, 480, 6}, {200, 480, 495, 4}, {300, 480, 512, 4}}},
        {"from mid-cell on y: y leg first",
         {{15, 14, 150}},
         16,
         15,
         {{0, 480, 464, 0}, {100, 480, 479, 4}, {200, 495, 480, 2}, {300, 512, 480, 2}}},
        {"to the cell already reached", {}, 15, 15, {{150, 480, 480, 4}, {300, 480, 480, 4}}},
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPoint::ResetViewPoint();
        clock_.Set(kStartMs);
        PlayerMotion motion;
        uint32_t now = kStartMs;
        int32_t x = 0;
        int32_t y = 0;
        for (const auto& step : c.before) {
            motion.MoveTo(static_cast<uint16_t>(step[0]), static_cast<uint16_t>(step[1]));
            now += step[2];
            SampleAt(motion, now, &x, &y);
        }
        motion.MoveTo(c.cellX, c.cellY);
        for (const auto& sample : c.samples) {
            SampleAt(motion, now + sample.afterMs, &x, &y);
            uint16_t direction = 99;
            motion.GetDirection(&direction);
            EXPECT_EQ(x, sample.x) << sample.afterMs;
            EXPECT_EQ(y, sample.y) << sample.afterMs;
            EXPECT_EQ(direction, sample.direction) << sample.afterMs;
            int32_t sharedX = 0;
            int32_t sharedY = 0;
            motion.GetPixel(&sharedX, &sharedY);
            EXPECT_EQ(sharedX, x);
            EXPECT_EQ(sharedY, y);
        }
        uint16_t cellX = 0;
        uint16_t cellY = 0;
        motion.GetCell(&cellX, &cellY);
        EXPECT_EQ(cellX, c.cellX);
        EXPECT_EQ(cellY, c.cellY);
    }
}

TEST_F(MotionTest, GlideFollowsTheFrameClockNotTheTime) {
    PlayerMotion motion;
    motion.MoveTo(16, 15);
    clock_.Advance(150);
    int32_t x = 0;
    int32_t y = 0;
    motion.Update(&x, &y);
    EXPECT_EQ(x, 480);
    motion.Tick();
    motion.Update(&x, &y);
    EXPECT_EQ(x, 496);
    uint32_t frameClock = 0;
    motion.GetClock(&frameClock);
    EXPECT_EQ(frameClock, kStartMs + 150);
}

TEST_F(MotionTest, NewGlideStartsWhereThePlayerIs) {
    PlayerMotion motion;
    int32_t x = 0;
    int32_t y = 0;
    motion.MoveTo(16, 15);
    clock_.Advance(150);
    motion.Tick();
    motion.Update(&x, &y);
    ASSERT_EQ(x, 496);
    // Back to the start cell: 16 pixels left in 300 ms.
    motion.MoveTo(15, 15);
    clock_.Advance(150);
    motion.Tick();
    motion.Update(&x, &y);
    EXPECT_EQ(x, 488);
    uint16_t direction = 0;
    motion.GetDirection(&direction);
    EXPECT_EQ(direction, 6);
}

// A character glides in its own fields, not the player's, from cell to
// neighbouring cell (diagonals included); a cell further away than that
// from the last one it was sent to is reached at once.
TEST_F(MotionTest, CharacterGlidesToANeighbourCellAndAppearsAtOnceOnAFarOne) {
    PlayerMotion player;
    CharaMotion chara;
    int32_t x = -1;
    int32_t y = -1;
    chara.MoveTo(500, 500);
    chara.Update(&x, &y);
    EXPECT_EQ(x, 16000);
    EXPECT_EQ(y, 16000);

    struct Move {
        uint16_t cellX, cellY;
        int32_t halfwayX, halfwayY;  // 150 ms later
    };
    const Move moves[] = {
        {501, 500, 16016, 16000},  // one cell: glides
        {502, 501, 16064, 16000},  // diagonal: glides, x then y
        {502, 503, 16064, 16096},  // two cells: at once
        {497, 503, 15904, 16096},  // five cells: at once
        {496, 503, 15888, 16096},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(std::to_string(move.cellX) + "," + std::to_string(move.cellY));
        chara.MoveTo(move.cellX, move.cellY);
        clock_.Advance(150);
        player.Tick();
        chara.Update(&x, &y);
        EXPECT_EQ(x, move.halfwayX);
        EXPECT_EQ(y, move.halfwayY);
        clock_.Advance(150);
        player.Tick();
        chara.Update(&x, &y);
        EXPECT_EQ(x, move.cellX * 32);
        EXPECT_EQ(y, move.cellY * 32);
    }
    // The player's own position is untouched.
    int32_t px = 0;
    int32_t py = 0;
    player.GetPixel(&px, &py);
    EXPECT_EQ(px, 480);
    EXPECT_EQ(py, 480);
}

TEST_F(MotionTest, RestingCharacterStaysPutForHours) {
    PlayerMotion player;
    CharaMotion chara;
    chara.MoveTo(20, 20);
    clock_.Advance(300);
    player.Tick();
    int32_t x = 0;
    int32_t y = 0;
    chara.Update(&x, &y);
    ASSERT_EQ(x, 640);
    // Six hours: elapsed time times 100 no longer fits 32 bits.
    clock_.Advance(6u * 3600u * 1000u);
    player.Tick();
    chara.Update(&x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 640);
}

}  // namespace
}  // namespace characters_test

}  // namespace client
