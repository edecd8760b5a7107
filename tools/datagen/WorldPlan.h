#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"

namespace datagen {

// What stands on a cell of the world, before it is turned into tiles.
enum class Ground : uint8_t {
    kGrass,
    kFlowers,
    kSand,
    kPath,
    kFloor,
    kBridgeAcross,  // the way over it runs east-west
    kBridgeAlong,   // the way over it runs north-south
    kField,
    kWater,
    kTree,
    kRock,
    kBush,
    kHedge,
    kHouse,
    kStoneWall,
    kStatue,
    kWell,
    kFountain,
    kLantern,
    kHaystack,
    kCrates,
};

// The part of a house a house cell shows; also the kind of tree or rock.
enum class HousePart : uint8_t {
    kRoofTopLeft,
    kRoofTop,
    kRoofTopRight,
    kRoofLeft,
    kRoof,
    kRoofRight,
    kWallLeft,
    kWallWindow,
    kWallDoor,
    kWallRight,
};

struct Cell {
    Ground ground = Ground::kGrass;
    uint8_t part = 0;  // HousePart for houses, the kind for trees and rocks
};

bool IsWalkableGround(Ground ground);

// The world laid out: coasts, lakes, rivers, forests and rocks from noise;
// the home village around the start cell, the shrine around the revival
// cell and the road between them; hamlets elsewhere joined by roads with
// bridges. Walkable cells that cannot be reached from the start are filled
// (with trees, or water where they were shore), so every walkable cell is
// reachable.
class WorldPlan {
  public:
    explicit WorldPlan(uint64_t seed);

    const Cell& At(int x, int y) const { return cells_[Index(x, y)]; }
    bool IsWalkable(int x, int y) const { return IsWalkableGround(At(x, y).ground); }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < kWorldSize && y < kWorldSize; }

  private:
    struct Point {
        int x, y;
    };

    static size_t Index(int x, int y) { return static_cast<size_t>(y) * kWorldSize + x; }
    Cell& Mutable(int x, int y) { return cells_[Index(x, y)]; }
    void Put(int x, int y, Ground ground, uint8_t part = 0);
    bool IsBuilt(int x, int y) const;

    void LayNature();
    void Clear(int x0, int y0, int x1, int y1);
    void DrawRiver(Point from, Point to, uint64_t seed);
    void BuildVillage();
    void BuildShrine();
    void BuildHouse(int x0, int y0, int width, int height, int door);
    std::vector<Point> BuildHamlets();
    void BuildHamlet(Point centre);
    void DrawRoad(Point from, Point to);
    void JoinHamlets(const std::vector<Point>& entrances);
    void LayBeaches();
    void FillUnreachable();

    uint64_t seed_;
    Rng rng_;
    std::vector<Cell> cells_;
};

}  // namespace datagen
