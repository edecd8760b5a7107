#pragma once

#include <cstdint>

namespace datagen {

// Where each picture sits in the tile sheet. The obstacles take exactly the
// blocking tile numbers; the ground tiles fill the rows above them.

// Neighbour bits of a cell, for tiles that join their neighbours.
enum NeighbourBit : uint8_t {
    kNorth = 1,
    kEast = 2,
    kSouth = 4,
    kWest = 8,
    kNorthEast = 16,
    kSouthEast = 32,
    kSouthWest = 64,
    kNorthWest = 128,
};

// Ground that forms patches on grass: each patch cell picks one of 47 tiles
// by which of its eight neighbours belong to the patch too.
enum class Patch { kPath, kSand, kFloor };
inline constexpr int kPatchVariants = 47;

inline constexpr int kGrassVariants = 8;
inline constexpr int kFlowerVariants = 8;

// Obstacles (all blocking).
namespace tile {
inline constexpr int kWell = 31;
inline constexpr int kFountain = 32;
inline constexpr int kRoofTopLeft = 325;
inline constexpr int kRoofTop = 326;
inline constexpr int kRoofTopRight = 327;
inline constexpr int kWallLeft = 328;
inline constexpr int kWallWindow = 329;
inline constexpr int kRoofLeft = 358;
inline constexpr int kRoof = 359;
inline constexpr int kRoofRight = 360;
inline constexpr int kWallDoor = 361;
inline constexpr int kWallRight = 362;
inline constexpr int kOak = 393;
inline constexpr int kOakDark = 394;
inline constexpr int kPine = 395;
inline constexpr int kPineDark = 426;
inline constexpr int kFruitTree = 427;
inline constexpr int kBirch = 428;
inline constexpr int kStatue = 452;
inline constexpr int kWater = 1023;
inline constexpr int kWaterRipples = 1024;
inline constexpr int kWaterLilies = 1025;
inline constexpr int kBoulder = 1026;
inline constexpr int kRocks = 1027;
inline constexpr int kStoneWall = 1028;
inline constexpr int kLantern = 1029;
inline constexpr int kBush = 1030;
inline constexpr int kHedge = 1031;
inline constexpr int kHaystack = 1032;
inline constexpr int kCrates = 1033;

// Walkable ground beyond the patches.
inline constexpr int kFirstGrass = 0;      // kGrassVariants tiles
inline constexpr int kFirstFlowers = 8;    // kFlowerVariants tiles
inline constexpr int kBridgeAcross = 231;  // the way runs east-west
inline constexpr int kBridgeAlong = 232;   // the way runs north-south
inline constexpr int kField = 233;
}  // namespace tile

// What the sheet draws at a tile number.
enum class TileArt {
    kGrass,
    kFlowers,
    kPatch,
    kBridgeAcross,
    kBridgeAlong,
    kField,
    kObstacle,
};

struct TileInfo {
    TileArt art = TileArt::kGrass;
    int variant = 0;  // grass or flower variant
    Patch patch = Patch::kPath;
    uint8_t neighbours = 0;  // patch tiles: the neighbour bits they were drawn for
};

TileInfo DescribeTile(int tile);
bool IsObstacleArt(int tile);

// Tile for a patch cell whose neighbours in the patch are `neighbours`
// (NeighbourBit flags). Diagonals count only where both sides they touch
// are in the patch too.
int PatchTile(Patch patch, uint8_t neighbours);
uint8_t ReduceNeighbours(uint8_t neighbours);

}  // namespace datagen
