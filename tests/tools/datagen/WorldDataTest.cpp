// The world data file against the blocking tiles: its format, what blocks,
// and that the world is one connected place with a road from the village to
// the shrine.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"
#include "tools/datagen/TileLayout.h"
#include "tools/datagen/WorldPlan.h"
#include "tools/datagen/WorldTiles.h"

namespace {

using namespace datagen;

// Builds the plan and its encoded bytes once for the whole suite; the tests only read them, so
// their order does not matter. The helpers look at the encoded bytes, not the plan, and so judge
// the world as a reader of the file would.
class WorldData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plan_ = new WorldPlan(kWorldSeed);
        data_ = new std::vector<uint8_t>(EncodeWorldData(*plan_));
    }
    static void TearDownTestSuite() {
        delete data_;
        delete plan_;
    }

    // A cell is two bytes, the tile's column on the sheet and then its row, with cells stored row
    // by row. Cell (3, 2) is at byte (2 * kWorldSize + 3) * 2, and the pair (5, 1) means tile
    // kSheetColumns + 5.
    static int Tile(int x, int y) {
        size_t at = (static_cast<size_t>(y) * kWorldSize + x) * 2;
        return (*data_)[at + 1] * kSheetColumns + (*data_)[at];
    }
    static bool Walkable(int x, int y) { return !IsBlockingTile(Tile(x, y)); }
    static bool OnStepGrid(int x, int y) {
        return x >= protocol::kMoveMin && y >= protocol::kMoveMin && x <= protocol::kMoveMax &&
               y <= protocol::kMoveMax;
    }

    // Cells reachable from the start in single steps through cells that `pass`.
    static std::vector<bool> Reach(const std::function<bool(int, int)>& pass) {
        std::vector<bool> reached(static_cast<size_t>(kWorldSize) * kWorldSize, false);
        std::deque<std::pair<int, int>> queue{{kStartX, kStartY}};
        // The start is marked without asking `pass`, so callers check that cell themselves. Cells
        // are marked when queued, not when taken out, so none enters the queue twice.
        reached[kStartY * kWorldSize + kStartX] = true;
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop_front();
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                int nx = x + s[0];
                int ny = y + s[1];
                // The step limits come first, before the coordinates are used as an index. Steps
                // go in four directions, so two cells that touch only at a corner are not joined.
                if (!OnStepGrid(nx, ny) || reached[ny * kWorldSize + nx] || !pass(nx, ny)) {
                    continue;
                }
                reached[ny * kWorldSize + nx] = true;
                queue.push_back({nx, ny});
            }
        }
        return reached;
    }

    static WorldPlan* plan_;
    static std::vector<uint8_t>* data_;
};

WorldPlan* WorldData::plan_ = nullptr;
std::vector<uint8_t>* WorldData::data_ = nullptr;

TEST_F(WorldData, HoldsTwoMillionBytesOfSheetPlaces) {
    // Fatal, since the loop reads bytes in pairs and the other checks rely on a full grid.
    ASSERT_EQ(data_->size(), static_cast<size_t>(kWorldDataSize));
    for (size_t i = 0; i < data_->size(); i += 2) {
        // Below 128 each byte reads the same signed or unsigned.
        ASSERT_LT((*data_)[i], kSheetColumns) << "cell " << i / 2;
        ASSERT_LT((*data_)[i + 1], kSheetRows) << "cell " << i / 2;
    }
}

TEST_F(WorldData, ExactlyTheBlockingTilesAreDrawnAsObstacles) {
    for (int tile = 0; tile < kTileCount; ++tile) {
        // Compares what a tile looks like with how it behaves: a blocking tile drawn as open
        // ground fails just as an open tile drawn as an obstacle does.
        EXPECT_EQ(IsObstacleArt(tile), IsBlockingTile(tile)) << "tile " << tile;
    }
}

TEST_F(WorldData, EveryCellBlocksExactlyWhenWhatStandsThereBlocks) {
    int wrong = 0;
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            if (plan_->IsWalkable(x, y) != Walkable(x, y)) {
                ADD_FAILURE_AT(__FILE__, __LINE__) << "cell " << x << "," << y;
                // Gives up at the 11th wrong cell, so that a wholly wrong world does not flood the
                // log.
                if (++wrong > 10) {
                    return;
                }
            }
        }
    }
}

TEST_F(WorldData, StartAndRevivalAreWalkableAndEveryWalkableCellIsReachable) {
    EXPECT_TRUE(Walkable(kStartX, kStartY));
    EXPECT_TRUE(Walkable(kRevivalX, kRevivalY));
    std::vector<bool> reached = Reach(Walkable);
    EXPECT_TRUE(reached[kRevivalY * kWorldSize + kRevivalX]);
    int unreachable = 0;
    int walkable = 0;
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            if (!Walkable(x, y)) {
                continue;
            }
            ++walkable;
            // Beyond the step limits nobody stands, so nothing walkable is shown there.
            EXPECT_TRUE(OnStepGrid(x, y)) << "walkable cell " << x << "," << y << " off the grid";
            // Unreachable cells are counted and reported as one number after the loop.
            unreachable += reached[y * kWorldSize + x] ? 0 : 1;
        }
    }
    EXPECT_EQ(unreachable, 0);
    // A world worth walking: most of it is open land.
    EXPECT_GT(walkable, kWorldSize * kWorldSize / 3);
}

TEST_F(WorldData, ARoadJoinsTheStartToTheRevivalCell) {
    // Road means a bridge or a patch that is not sand; sand is left out so that a way across it
    // does not count as a road.
    auto onRoad = [](int x, int y) {
        TileInfo info = DescribeTile(Tile(x, y));
        return (info.art == TileArt::kPatch && info.patch != Patch::kSand) ||
               info.art == TileArt::kBridgeAcross || info.art == TileArt::kBridgeAlong;
    };
    // Needed because the search takes its start as reached without testing it; otherwise a road
    // that begins beside the start would pass.
    ASSERT_TRUE(onRoad(kStartX, kStartY));
    EXPECT_TRUE(Reach(onRoad)[kRevivalY * kWorldSize + kRevivalX]);
}

}  // namespace
