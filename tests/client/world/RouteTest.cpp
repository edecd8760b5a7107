// The way to a goal cell and the scaled-down map, on a map of the test's
// own: open ground of tiles whose colour tells the cell's column, a wall
// across the top of it, and one cell walled in.

#include "client/world/Route.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "MapFixture.h"
#include "client/world/MiniMap.h"
#include "client/world/WorldMap.h"

namespace client {

namespace {

constexpr int32_t kCells = WorldMap::kMapCells;
constexpr int32_t kScreenWidth = Graphics::kScreenWidth;
// A wall at x = 20 from the top down to y = 30: a walk from one side to the
// other goes round its end at y = 31.
constexpr int32_t kWallX = 20;
constexpr int32_t kWallEnd = 30;
// A cell with walls on its four sides.
constexpr int32_t kPenX = 50;
constexpr int32_t kPenY = 50;
// Open ground shows tile (x % 30, 1); the wall tile (31, 0) blocks.
constexpr uint8_t kWallColumn = 31;
constexpr uint8_t kGroundRow = 1;

// The sheet: the top three quarters of tile (u, v) are index u + 1, the rest
// index 100 + v, so a tile's colour is u + 1.
uint8_t SheetPixel(int32_t x, int32_t y) {
    const int32_t inTile = y % WorldMap::kTileSize;
    return static_cast<uint8_t>(inTile < 24 ? x / WorldMap::kTileSize + 1
                                            : 100 + y / WorldMap::kTileSize);
}

bool IsWall(int32_t x, int32_t y) {
    const bool pen = (x == kPenX && (y == kPenY - 1 || y == kPenY + 1)) ||
                     (y == kPenY && (x == kPenX - 1 || x == kPenX + 1));
    return (x == kWallX && y <= kWallEnd) || pen;
}

class RouteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = map_fixture::EnterFreshFolder("route_test").release();
        std::vector<uint8_t> data(static_cast<size_t>(kCells) * kCells * 2);
        for (int32_t y = 0; y < kCells; ++y) {
            for (int32_t x = 0; x < kCells; ++x) {
                const size_t at = (static_cast<size_t>(y) * kCells + x) * 2;
                data[at] = IsWall(x, y) ? kWallColumn : static_cast<uint8_t>(x % 30);
                data[at + 1] = IsWall(x, y) ? 0 : kGroundRow;
            }
        }
        std::ofstream(WorldMap::kWorldDataPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        ASSERT_TRUE(map_fixture::WriteTileSheet(SheetPixel));
        ASSERT_TRUE(map_fixture::StartHeadlessDisplay());
        map_ = new WorldMap;
    }

    static void TearDownTestSuite() {
        delete map_;
        delete folder_;
    }

    static WorldMap* map_;
    static testsupport::ScratchFolder* folder_;
};

WorldMap* RouteTest::map_ = nullptr;
testsupport::ScratchFolder* RouteTest::folder_ = nullptr;

TEST_F(RouteTest, CountsTheStepsOfTheShortestWalk) {
    Route route(*map_, 10, 10);
    struct Case {
        uint16_t x, y;
        int32_t steps;
    };
    const Case cases[] = {
        {10, 10, 0},
        {10, 15, 5},
        {19, 10, 9},
        // Round the wall's end: down to y = 31, across, and up again.
        {25, 10, 15 + 2 * (kWallEnd + 1 - 10)},
        {25, 40, 15 + 30},
        {kPenX, kPenY, Route::kUnreachable},
        {kWallX, 10, Route::kUnreachable},
        // Outside the movement range, though the ground is open there.
        {3, 10, Route::kUnreachable},
        {10, 995, Route::kUnreachable},
        {1000, 10, Route::kUnreachable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route.StepsFrom(c.x, c.y), c.steps) << c.x << ", " << c.y;
    }
}

// Each next cell is a walkable neighbour one step nearer; the walk ends on
// the goal after as many steps as counted.
TEST_F(RouteTest, NextCellsLeadToTheGoal) {
    Route route(*map_, 10, 10);
    uint16_t x = 25;
    uint16_t y = 10;
    const int32_t steps = route.StepsFrom(x, y);
    int32_t taken = 0;
    uint16_t nextX = 0;
    uint16_t nextY = 0;
    while (route.NextCell(x, y, &nextX, &nextY) && taken <= steps) {
        EXPECT_EQ(std::abs(nextX - x) + std::abs(nextY - y), 1);
        EXPECT_TRUE(map_->IsWalkable(nextX, nextY));
        EXPECT_EQ(route.StepsFrom(nextX, nextY), route.StepsFrom(x, y) - 1);
        x = nextX;
        y = nextY;
        ++taken;
    }
    EXPECT_EQ(taken, steps);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_FALSE(route.NextCell(kPenX, kPenY, &nextX, &nextY));
}

TEST_F(RouteTest, AGoalOnAWallHasNoWay) {
    Route route(*map_, kWallX, 5);
    EXPECT_EQ(route.StepsFrom(25, 10), Route::kUnreachable);
    uint16_t nextX = 0;
    uint16_t nextY = 0;
    EXPECT_FALSE(route.NextCell(25, 10, &nextX, &nextY));
}

// Two pixels a cell in the tile's colour, over the view's square; near the
// map's edge the square stays inside the map.
TEST_F(RouteTest, TheScaledDownMapShowsEachCellInItsTilesColour) {
    MiniMap miniMap(*map_);
    struct Case {
        uint16_t centreX, centreY;
        int32_t firstX, firstY;
    };
    constexpr int32_t kLast = kCells - MiniMap::kCells;
    for (const Case c : {Case{15, 15, 0, 0}, Case{500, 300, 500 - MiniMap::kCells / 2, 196},
                         Case{990, 998, kLast, kLast}}) {
        EXPECT_EQ(MiniMap::FirstCell(c.centreX), c.firstX);
        EXPECT_EQ(MiniMap::FirstCell(c.centreY), c.firstY);
        ASSERT_TRUE(miniMap.Draw(c.centreX, c.centreY));
        const std::vector<uint8_t> screen = map_fixture::BackBufferPixels();
        for (int32_t i : {0, 1, 57, MiniMap::kCells - 1}) {
            const auto x = static_cast<uint16_t>(c.firstX + i);
            const auto y = static_cast<uint16_t>(c.firstY + i);
            int32_t sx = 0;
            int32_t sy = 0;
            ASSERT_TRUE(miniMap.ScreenPoint(x, y, &sx, &sy));
            EXPECT_EQ(sx, MiniMap::kShownAt + MiniMap::kCellPixels * i);
            EXPECT_EQ(sy, MiniMap::kShownAt + MiniMap::kCellPixels * i);
            const uint8_t color = IsWall(x, y) ? kWallColumn + 1 : x % 30 + 1;
            for (int32_t d = 0; d < MiniMap::kCellPixels * MiniMap::kCellPixels; ++d) {
                EXPECT_EQ(screen[(sy + d / 2) * kScreenWidth + sx + d % 2], color)
                    << x << ", " << y;
            }
        }
        int32_t sx = 0;
        int32_t sy = 0;
        EXPECT_FALSE(miniMap.ScreenPoint(static_cast<uint16_t>(c.firstX + MiniMap::kCells),
                                         static_cast<uint16_t>(c.firstY), &sx, &sy));
        EXPECT_FALSE(miniMap.ScreenPoint(static_cast<uint16_t>(c.firstX - 1),
                                         static_cast<uint16_t>(c.firstY), &sx, &sy));
    }
}

}  // namespace

}  // namespace client
