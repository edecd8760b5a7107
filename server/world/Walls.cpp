/*
 * Keeps one bit for each block of the world, set by Load from the map's blocking tiles and read by
 * IsWall, all through one function-local bitset that starts out with every block open.
 */
#include "server/world/Walls.h"

#include <bitset>

#include "protocol/Terrain.h"
#include "server/world/WorldBlock.h"

namespace world {
namespace {

static_assert(kWorldSize == protocol::kWorldCells, "the map has a cell for every block");

constexpr size_t kBlocks = static_cast<size_t>(kWorldSize) * kWorldSize;

// One bit per block, y * kWorldSize + x: 125 kB, read by every step.
std::bitset<kBlocks>& Bits() {
    static std::bitset<kBlocks> bits;
    return bits;
}

}  // namespace

void Walls::Load(const std::vector<uint16_t>& tiles) {
    Clear();
    // A map with too few tiles leaves the blocks past its end open; surplus tiles are ignored.
    const size_t cells = tiles.size() < kBlocks ? tiles.size() : kBlocks;
    for (size_t i = 0; i < cells; ++i) {
        if (protocol::IsBlockingTile(tiles[i])) {
            Bits().set(i);
        }
    }
}

void Walls::Clear() {
    Bits().reset();
}

bool Walls::IsWall(int x, int y) {
    if (x < 0 || x >= kWorldSize || y < 0 || y >= kWorldSize) {
        return false;
    }
    return Bits().test(static_cast<size_t>(y) * kWorldSize + static_cast<size_t>(x));
}

}  // namespace world
