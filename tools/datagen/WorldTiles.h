#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/WorldPlan.h"

namespace datagen {

// The tile number a cell of the plan shows, chosen from what stands on it
// and, for patches of path, sand and floor, from its neighbours.
int TileForCell(const WorldPlan& plan, int x, int y);

// The world data file: row after row, two bytes a cell (sheet column, sheet row).
std::vector<uint8_t> EncodeWorldData(const WorldPlan& plan);

}  // namespace datagen
