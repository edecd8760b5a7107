/*
 * These tests write a map file and a tile sheet whose bytes follow from the coordinates, draw
 * views on a headless screen, and work out from the back buffer which cell landed where. The suite
 * shares one map, built after the files are written and the display is up, since construction is
 * what loads the data. View positions are in map pixels, 32 to a cell, and the player's cell has
 * its corner at screen (224, 224).
 */
#include "client/world/WorldMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "MapFixture.h"

namespace client {

namespace {

constexpr int32_t kScreenWidth = Graphics::kScreenWidth;

// The fixture map: cell (x, y) shows sheet column x % 33, row y % 32, except
// one cell whose row byte, 200, reads as a negative row.
constexpr int32_t kOddCell = 500;

// The fixture sheet: the top half of tile (u, v) is index u, the bottom half
// index 100 + v, so a screen pixel tells which tile it belongs to.
uint8_t SheetPixel(int32_t x, int32_t y) {
    const int32_t inTile = y % WorldMap::kTileSize;
    return static_cast<uint8_t>(inTile < 16 ? x / WorldMap::kTileSize
                                            : 100 + y / WorldMap::kTileSize);
}

class WorldMapTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = map_fixture::EnterFreshFolder("world_map_test").release();
        // Two bytes a cell, row by row: the sheet column, then the sheet row. Cell (23, 13) holds
        // 23 and 13, which is tile 13 * 33 + 23 = 452.
        std::vector<uint8_t> data(WorldMap::kMapCells * WorldMap::kMapCells * 2);
        for (int32_t y = 0; y < WorldMap::kMapCells; ++y) {
            for (int32_t x = 0; x < WorldMap::kMapCells; ++x) {
                data[(y * WorldMap::kMapCells + x) * 2] = static_cast<uint8_t>(x % 33);
                data[(y * WorldMap::kMapCells + x) * 2 + 1] = static_cast<uint8_t>(y % 32);
            }
        }
        // Only the row byte changes; the column byte stays 500 % 33 = 5.
        data[(kOddCell * WorldMap::kMapCells + kOddCell) * 2 + 1] = 200;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the map is built.
        std::ofstream(WorldMap::kWorldDataPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));

        ASSERT_TRUE(map_fixture::WriteTileSheet(SheetPixel));
        ASSERT_TRUE(map_fixture::StartHeadlessDisplay());
        map_ = new WorldMap;
    }

    // The cell whose top-left corner is at screen (sx, sy) shows tile
    // (cellX % 33, cellY % 32).
    static void ExpectCellAt(const std::vector<uint8_t>& screen, int32_t sx, int32_t sy,
                             int32_t cellX, int32_t cellY) {
        EXPECT_EQ(screen[sy * kScreenWidth + sx], cellX % 33)
            << "cell " << cellX << "," << cellY << " at " << sx << "," << sy;
        // Sixteen rows below the corner the tile's bottom half begins, which gives the sheet row.
        EXPECT_EQ(screen[(sy + 16) * kScreenWidth + sx], 100 + cellY % 32)
            << "cell " << cellX << "," << cellY << " at " << sx << "," << sy;
    }

    static void TearDownTestSuite() { delete folder_; }

    static WorldMap* map_;
    static testsupport::ScratchFolder* folder_;
};

WorldMap* WorldMapTest::map_ = nullptr;
testsupport::ScratchFolder* WorldMapTest::folder_ = nullptr;

TEST_F(WorldMapTest, BlockingTilesAndCellsOutsideTheMapBlock) {
    struct Case {
        uint16_t x;
        uint16_t y;
        uint16_t tile;
        bool walkable;
    };
    // Several walkable tiles are direct neighbours of blocked ones (451 and 452, 324 and 325, 1033
    // and 1034), so a table shifted by one fails.
    const Case cases[] = {
        {31, 0, 31, false},   {0, 31, 1023, false}, {23, 13, 452, false},
        {22, 13, 451, true},  {30, 0, 30, true},    {10, 31, 1033, false},
        {11, 31, 1034, true}, {28, 9, 325, false},  {27, 9, 324, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorldMap::GetTileNumber(c.x, c.y), c.tile);
        EXPECT_EQ(WorldMap::IsBlockedTile(c.tile), c.walkable ? 0 : 1) << c.tile;
        EXPECT_EQ(map_->IsWalkable(c.x, c.y), c.walkable) << c.x << "," << c.y;
    }
    EXPECT_FALSE(map_->IsWalkable(1000, 5));
    EXPECT_FALSE(map_->IsWalkable(5, 1000));
    EXPECT_FALSE(map_->IsWalkable(65535, 65535));
}

TEST_F(WorldMapTest, ViewAtPixel480ShowsCells9To21AroundThePlayer) {
    // The player starts at pixel (480, 480), cell (15, 15).
    ASSERT_TRUE(map_->Draw());
    const std::vector<uint8_t> screen = map_fixture::BackBufferPixels();
    for (int32_t k = 0; k < 13; ++k) {
        for (int32_t m = 0; m < 13; ++m) {
            ExpectCellAt(screen, 32 + 32 * k, 32 + 32 * m, 9 + k, 9 + m);
        }
    }
    ExpectCellAt(screen, 224, 224, 15, 15);
    // Nothing is drawn outside the 416 x 416 square.
    EXPECT_EQ(screen[40 * kScreenWidth + 31], 0);
    // Columns 32 to 447 are the view. A cell drawn past either side would leave 8 or 22 here, not
    // 0.
    EXPECT_EQ(screen[40 * kScreenWidth + 448], 0);
}

TEST_F(WorldMapTest, ViewAtPixel487IsDrawnSevenPixelsFurtherLeft) {
    ASSERT_TRUE(map_->DrawTiles(487, 480));
    ASSERT_TRUE(map_->ShowView(487, 480));
    const std::vector<uint8_t> screen = map_fixture::BackBufferPixels();
    // Cell 9 shows only its last 25 columns, then cells 10 to 22 follow.
    EXPECT_EQ(screen[40 * kScreenWidth + 32], 9);
    EXPECT_EQ(screen[40 * kScreenWidth + 56], 9);
    // Cell 22 has its corner at 25 + 32 * 13 = 441, so just its first 7 columns fit before the
    // edge at 448.
    for (int32_t k = 1; k <= 13; ++k) {
        ExpectCellAt(screen, 25 + 32 * k, 32, 9 + k, 9);
    }
    EXPECT_EQ(screen[40 * kScreenWidth + 447], 22);
}

TEST_F(WorldMapTest, ViewWrapsAroundTheMapsEdges) {
    ASSERT_TRUE(map_->DrawTiles(998 * 32, 1 * 32));
    ASSERT_TRUE(map_->ShowView(998 * 32, 1 * 32));
    const std::vector<uint8_t> screen = map_fixture::BackBufferPixels();
    ExpectCellAt(screen, 224, 224, 998, 1);
    ExpectCellAt(screen, 256, 224, 999, 1);
    ExpectCellAt(screen, 288, 224, 0, 1);
    // Six cells right of 998 is 1004, which wraps to 4; likewise six rows above 1 is -5, which
    // wraps to 995.
    ExpectCellAt(screen, 416, 224, 4, 1);
    ExpectCellAt(screen, 224, 32, 998, 995);
    ExpectCellAt(screen, 224, 192, 998, 0);
}

TEST_F(WorldMapTest, CellWithoutTileSurfaceIsDrawnAsTileZero) {
    EXPECT_GE(WorldMap::GetTileNumber(kOddCell, kOddCell), WorldMap::kTileCount);
    ASSERT_TRUE(map_->DrawTiles(kOddCell * 32, kOddCell * 32));
    ASSERT_TRUE(map_->ShowView(kOddCell * 32, kOddCell * 32));
    const std::vector<uint8_t> screen = map_fixture::BackBufferPixels();
    EXPECT_EQ(screen[224 * kScreenWidth + 224], 0);
    // Index 0 above could also be an undrawn pixel; 100 here shows that tile 0 was really drawn.
    EXPECT_EQ(screen[240 * kScreenWidth + 224], 100);
    ExpectCellAt(screen, 256, 224, kOddCell + 1, kOddCell);
}

TEST_F(WorldMapTest, SecondConstructionLoadsNothing) {
    WorldMap second;
    EXPECT_FALSE(second.Load());
    EXPECT_EQ(WorldMap::GetTileNumber(23, 13), 452);
    // A map without data calls every cell walkable, so a blocked cell shows that the second map
    // uses what the first one loaded.
    EXPECT_FALSE(second.IsWalkable(23, 13));
}

}  // namespace

}  // namespace client
