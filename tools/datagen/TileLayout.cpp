/*
 * Translates between tile numbers and what a tile shows. PatchTile turns a patch kind and a mask
 * of its eight neighbours into a tile number, and DescribeTile goes the other way. Both read one
 * table, built on first use, that numbers the neighbour masks which differ visibly, so the two
 * directions agree on the numbering.
 */
#include "tools/datagen/TileLayout.h"

#include <array>
#include <cstddef>

#include "tools/datagen/DataFormat.h"

namespace datagen {

namespace {

constexpr int kPatchFirstTile[] = {33, 99, 165};  // path, sand, floor: two sheet rows each

struct PatchTable {
    std::array<uint8_t, kPatchVariants> masks{};
    std::array<int, 256> variantOf{};
};

const PatchTable& Table() {
    static const PatchTable table = [] {
        PatchTable t;
        int count = 0;
        for (int mask = 0; mask < 256; ++mask) {
            // A mask that reduction leaves unchanged stands for its whole group. There are 47 of
            // them, numbered in ascending order, and kPatchVariants must have room for them
            // because the array is filled unchecked.
            if (ReduceNeighbours(static_cast<uint8_t>(mask)) == mask) {
                t.masks[static_cast<size_t>(count++)] = static_cast<uint8_t>(mask);
            }
        }
        for (int mask = 0; mask < 256; ++mask) {
            uint8_t reduced = ReduceNeighbours(static_cast<uint8_t>(mask));
            for (int v = 0; v < count; ++v) {
                if (t.masks[static_cast<size_t>(v)] == reduced) {
                    t.variantOf[static_cast<size_t>(mask)] = v;
                }
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

uint8_t ReduceNeighbours(uint8_t n) {
    struct Corner {
        uint8_t diagonal, a, b;
    };
    const Corner corners[] = {{kNorthEast, kNorth, kEast},
                              {kSouthEast, kSouth, kEast},
                              {kSouthWest, kSouth, kWest},
                              {kNorthWest, kNorth, kWest}};
    // A diagonal neighbour counts only if both sides next to it are set. North-east alone reduces
    // to 0, but together with north and east it stays.
    for (const Corner& c : corners) {
        if ((n & c.diagonal) && !((n & c.a) && (n & c.b))) {
            n = static_cast<uint8_t>(n & ~c.diagonal);
        }
    }
    return n;
}

int PatchTile(Patch patch, uint8_t neighbours) {
    return kPatchFirstTile[static_cast<int>(patch)] +
           Table().variantOf[static_cast<size_t>(neighbours)];
}

bool IsObstacleArt(int tile) {
    return DescribeTile(tile).art == TileArt::kObstacle;
}

TileInfo DescribeTile(int tile) {
    TileInfo info;
    // Blocking is tested first and therefore wins over the number ranges below.
    if (IsBlockingTile(tile)) {
        info.art = TileArt::kObstacle;
        return info;
    }
    for (int p = 0; p < 3; ++p) {
        int offset = tile - kPatchFirstTile[p];
        if (offset >= 0 && offset < kPatchVariants) {
            info.art = TileArt::kPatch;
            info.patch = static_cast<Patch>(p);
            info.neighbours = Table().masks[static_cast<size_t>(offset)];
            return info;
        }
    }
    // Before :: the compiler looks up only namespaces and types, so tile:: still names the
    // namespace despite the parameter called tile.
    if (tile >= tile::kFirstFlowers && tile < tile::kFirstFlowers + kFlowerVariants) {
        info.art = TileArt::kFlowers;
        info.variant = tile - tile::kFirstFlowers;
    } else if (tile == tile::kBridgeAcross) {
        info.art = TileArt::kBridgeAcross;
    } else if (tile == tile::kBridgeAlong) {
        info.art = TileArt::kBridgeAlong;
    } else if (tile == tile::kField) {
        info.art = TileArt::kField;
    } else if (tile >= tile::kFirstGrass && tile < tile::kFirstGrass + kGrassVariants) {
        info.variant = tile - tile::kFirstGrass;
    }
    // Every other free place shows plain grass.
    return info;
}

}  // namespace datagen
