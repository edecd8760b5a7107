/*
 * Turns a finished world plan into tile numbers, and those into the bytes of the world data. Most
 * kinds of ground map straight to a tile; patches also look at their eight neighbours, and grass,
 * flowers and water vary by a hash of the position. Those hashes use fixed keys instead of the
 * world's seed, so a position gets the same variant in every world. Nothing here changes the plan.
 */
#include "tools/datagen/WorldTiles.h"

#include <iterator>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"
#include "tools/datagen/TileLayout.h"

namespace datagen {

namespace {

// Decides which neighbours a patch tile joins without an edge, which is wider than the patch's own
// ground. Sand counts water, so a beach shows no border towards the sea, and path and floor count
// each other, so a road runs into a square.
bool InPatch(Patch patch, Ground g) {
    switch (patch) {
        case Patch::kPath:
            return g == Ground::kPath || g == Ground::kFloor || g == Ground::kBridgeAcross ||
                   g == Ground::kBridgeAlong;
        case Patch::kSand:
            return g == Ground::kSand || g == Ground::kWater || g == Ground::kBridgeAcross ||
                   g == Ground::kBridgeAlong;
        case Patch::kFloor:
            // Things that stand on paving count as paving, so it runs up to them.
            return g == Ground::kFloor || g == Ground::kPath || g == Ground::kStatue ||
                   g == Ground::kFountain || g == Ground::kLantern || g == Ground::kStoneWall ||
                   g == Ground::kHouse;
    }
    return false;
}

// Collects one bit for each neighbour that belongs to the patch and lets PatchTile choose the
// drawing. A path cell with path only to its east and west gives 2 + 8 = 10.
int PatchTileAt(const WorldPlan& plan, Patch patch, int x, int y) {
    struct Neighbour {
        int dx, dy;
        uint8_t bit;
    };
    static constexpr Neighbour neighbours[] = {
        {0, -1, kNorth},     {1, 0, kEast},      {0, 1, kSouth},      {-1, 0, kWest},
        {1, -1, kNorthEast}, {1, 1, kSouthEast}, {-1, 1, kSouthWest}, {-1, -1, kNorthWest},
    };
    uint8_t bits = 0;
    for (const Neighbour& n : neighbours) {
        int nx = x + n.dx;
        int ny = y + n.dy;
        // Beyond the map's edge the same patch goes on, so edges stay plain.
        if (!plan.Inside(nx, ny) || InPatch(patch, plan.At(nx, ny).ground)) {
            bits |= n.bit;
        }
    }
    return PatchTile(patch, bits);
}

int GrassTile(int x, int y) {
    double h = HashUnit(0x6a55, x, y);
    // Upper bounds of each variant's share, adding up to 1. An h of 0.80 passes 0.50 and 0.74 but
    // not 0.82, so it picks variant 2, which gets 8 in 100. The loop stops at the last variant, so
    // the index stays in the table.
    static constexpr double kUpTo[kGrassVariants] = {0.50, 0.74, 0.82, 0.87, 0.91, 0.95, 0.97, 1.0};
    int variant = 0;
    while (variant < kGrassVariants - 1 && h >= kUpTo[variant]) {
        ++variant;
    }
    return tile::kFirstGrass + variant;
}

// The table follows the order of HousePart, as the part is used as its index: kWallDoor is 8 and
// finds tile::kWallDoor. A change to either needs the same change in the other. Parts past the end
// show plain roof.
int HouseTile(uint8_t part) {
    static constexpr int tiles[] = {tile::kRoofTopLeft, tile::kRoofTop,    tile::kRoofTopRight,
                                    tile::kRoofLeft,    tile::kRoof,       tile::kRoofRight,
                                    tile::kWallLeft,    tile::kWallWindow, tile::kWallDoor,
                                    tile::kWallRight};
    return part < std::size(tiles) ? tiles[part] : tile::kRoof;
}

// Indexed by the tree kinds that WorldPlan.cpp numbers from 0 to 5, so both lists must keep the
// same order.
int TreeTile(uint8_t kind) {
    static constexpr int tiles[] = {tile::kOak,      tile::kOakDark,   tile::kPine,
                                    tile::kPineDark, tile::kFruitTree, tile::kBirch};
    return kind < std::size(tiles) ? tiles[kind] : tile::kOak;
}

}  // namespace

int TileForCell(const WorldPlan& plan, int x, int y) {
    const Cell& cell = plan.At(x, y);
    switch (cell.ground) {
        case Ground::kGrass:
            return GrassTile(x, y);
        // Whole-number division makes blocks of 7 x 7 cells: x from 14 to 20 all give 2.
        case Ground::kFlowers:
            // Neighbouring flower cells share a kind, so meadows come in colours.
            return tile::kFirstFlowers +
                   static_cast<int>(HashPoint(0xf10, x / 7, y / 7) % kFlowerVariants);
        case Ground::kSand:
            return PatchTileAt(plan, Patch::kSand, x, y);
        case Ground::kPath:
            return PatchTileAt(plan, Patch::kPath, x, y);
        case Ground::kFloor:
            return PatchTileAt(plan, Patch::kFloor, x, y);
        case Ground::kBridgeAcross:
            return tile::kBridgeAcross;
        case Ground::kBridgeAlong:
            return tile::kBridgeAlong;
        case Ground::kField:
            return tile::kField;
        case Ground::kWater: {
            double h = HashUnit(0x3a7e, x, y);
            // Plain water below 0.92, ripples up to 0.985, lilies in the small rest.
            return h < 0.92 ? tile::kWater : (h < 0.985 ? tile::kWaterRipples : tile::kWaterLilies);
        }
        case Ground::kTree:
            return TreeTile(cell.part);
        case Ground::kRock:
            return cell.part == 0 ? tile::kBoulder : tile::kRocks;
        case Ground::kBush:
            return tile::kBush;
        case Ground::kHedge:
            return tile::kHedge;
        case Ground::kHouse:
            return HouseTile(cell.part);
        case Ground::kStoneWall:
            return tile::kStoneWall;
        case Ground::kStatue:
            return tile::kStatue;
        case Ground::kWell:
            return tile::kWell;
        case Ground::kFountain:
            return tile::kFountain;
        case Ground::kLantern:
            return tile::kLantern;
        case Ground::kHaystack:
            return tile::kHaystack;
        case Ground::kCrates:
            return tile::kCrates;
    }
    // Every kind of ground returns above; this serves only a value outside the enum.
    return tile::kFirstGrass;
}

// Writes two bytes per cell, row by row: the tile's column in the sheet, then its row. The cell
// (x, y) starts at byte 2 * (y * kWorldSize + x), and its tile is row * kSheetColumns + column,
// the same split that DrawTileSheet uses to place the pictures.
std::vector<uint8_t> EncodeWorldData(const WorldPlan& plan) {
    std::vector<uint8_t> data;
    data.reserve(kWorldDataSize);
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            int tile = TileForCell(plan, x, y);
            data.push_back(static_cast<uint8_t>(tile % kSheetColumns));
            data.push_back(static_cast<uint8_t>(tile / kSheetColumns));
        }
    }
    return data;
}

}  // namespace datagen
