#pragma once

#include <cstdint>
#include <vector>

namespace world {

// The blocks nobody may step onto: those whose tile in the world map blocks
// (protocol::IsBlockingTile), the same cells the client will not step into.
// Set once at start, before any player's thread runs, and only read after
// that, without a lock. Without a map every block is open.
class Walls {
  public:
    // Takes the blocking cells of a map, tiles[y * kWorldSize + x] for every
    // block (protocol::ReadWorldData).
    static void Load(const std::vector<uint16_t>& tiles);
    // Every block open again, as without a map.
    static void Clear();
    // Whether (x, y) holds a wall; false outside the world.
    static bool IsWall(int x, int y);
};

}  // namespace world
