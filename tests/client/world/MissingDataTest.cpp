#include <gtest/gtest.h>

#include <string>

#include "MapFixture.h"
#include "client/world/WorldMap.h"

namespace client {

namespace {

// Without data files the map reports the missing file once, every cell shows
// tile 0 and is walkable, and nothing is drawn.
TEST(WorldMapWithoutData, ReportsOnceAndDrawsNothing) {
    const auto folder = map_fixture::EnterFreshFolder("world_map_missing_test");
    ASSERT_TRUE(map_fixture::StartHeadlessDisplay());
    testing::internal::CaptureStderr();
    WorldMap first;
    WorldMap second;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "missing data file: dat/worlddata\n");
    EXPECT_TRUE(first.IsWalkable(31, 0));
    EXPECT_EQ(WorldMap::GetTileNumber(500, 500), 0);
    EXPECT_FALSE(second.Draw());
}

}  // namespace

}  // namespace client
