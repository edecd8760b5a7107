/*
 * Builds the world as one grid of cells, in layers that overwrite each other: nature from noise
 * first, then the home corner, the hamlets and the roads, and at the end the beaches and the
 * filling of cut-off ground. The constructor runs all of it, and each step reads what earlier
 * steps left in the grid, so their order matters. Two sources of chance are in use. Hashes and
 * noise depend on the seed and a position, while rng_ is a single running sequence, so one more
 * draw from it changes everything drawn later.
 */
#include "tools/datagen/WorldPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace datagen {

namespace {

// Tree kinds kept in Cell::part.
constexpr uint8_t kOak = 0, kOakDark = 1, kPine = 2, kPineDark = 3, kFruit = 4, kBirch = 5;

// The home corner of the world: the village, the shrine and the road
// between them; nature is cleared here and laid out by hand.
constexpr int kHomeRight = 45;
// Clear takes this edge and kHomeRight as inclusive.
constexpr int kHomeBottom = 76;

// An upper limit: BuildHamlets stops after 2000 attempts even if fewer have found room.
constexpr int kHamletCount = 16;
// Least distance in cells between hamlet centres, and from each centre to the start cell; exactly
// 120 is still too close.
constexpr int kHamletSpacing = 120;

}  // namespace

// The default makes any ground not listed here blocking, so a new walkable kind must be added to
// the list.
bool IsWalkableGround(Ground g) {
    switch (g) {
        case Ground::kGrass:
        case Ground::kFlowers:
        case Ground::kSand:
        case Ground::kPath:
        case Ground::kFloor:
        case Ground::kBridgeAcross:
        case Ground::kBridgeAlong:
        case Ground::kField:
            return true;
        default:
            return false;
    }
}

WorldPlan::WorldPlan(uint64_t seed)
    : seed_(seed), rng_(seed), cells_(static_cast<size_t>(kWorldSize) * kWorldSize) {
    // Nature also draws rivers that can run through the home corner. Clear wipes them there, so
    // the home river has to come after it and before the roads that bridge it.
    LayNature();
    Clear(protocol::kMoveMin, protocol::kMoveMin, kHomeRight, kHomeBottom);
    // A river from the east hills down to the west coast, crossing the home road.
    DrawRiver({80, 36}, {2, 43}, seed_ + 500);
    BuildVillage();
    BuildShrine();
    std::vector<Point> entrances = BuildHamlets();
    JoinHamlets(entrances);
    // Beaches turn bushes into walkable sand, so they must be laid before the unreachable cells
    // are looked for. FillUnreachable stays last because any later change could cut off or open up
    // cells again.
    LayBeaches();
    FillUnreachable();
}

// Cells off the map are dropped, so callers may draw across its edge. The whole cell is replaced,
// and the part falls back to 0 unless given.
void WorldPlan::Put(int x, int y, Ground ground, uint8_t part) {
    if (Inside(x, y)) {
        Mutable(x, y) = {ground, part};
    }
}

// Tells DrawRoad what to walk around. Trees, rocks and bushes are not in the list, so a road cuts
// through them; floor and path are not either, so roads can join them.
bool WorldPlan::IsBuilt(int x, int y) const {
    switch (At(x, y).ground) {
        case Ground::kHouse:
        case Ground::kStoneWall:
        case Ground::kStatue:
        case Ground::kWell:
        case Ground::kFountain:
        case Ground::kLantern:
        case Ground::kField:
        case Ground::kHaystack:
        case Ground::kCrates:
        case Ground::kHedge:
            return true;
        default:
            return false;
    }
}

// Each cell takes the first test it passes, so the order of the tests is part of the result. The
// same h serves them all: with e = 0.7, an h of 0.1 gives rock kind 0 and 0.3 gives kind 1, while
// 0.6 falls through to the moisture tests.
void WorldPlan::LayNature() {
    ValueNoise elevation(seed_ + 1);
    ValueNoise moisture(seed_ + 2);
    ValueNoise coast(seed_ + 3);
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            double e = elevation.Fractal(x / 70.0, y / 70.0, 4);
            double m = moisture.Fractal(x / 45.0, y / 45.0, 3);
            double h = HashUnit(seed_ + 4, x, y);
            // Distance to the nearest border, 0 on the border itself.
            int edge = std::min(std::min(x, y), std::min(kWorldSize - 1 - x, kWorldSize - 1 - y));
            double coastline = protocol::kMoveMin + 8.0 * coast.At(x / 16.0, y / 16.0);
            Cell& c = Mutable(x, y);
            // Water comes from three causes: the fixed margin that may not be walked on, a ragged
            // coast just inside it, and low ground anywhere. Being tested first, it wins over
            // everything else.
            if (edge < protocol::kMoveMin || edge < coastline - 2.0 || e < 0.31) {
                c = {Ground::kWater, 0};
            } else if (e > 0.69 && h < 0.55) {
                c = {Ground::kRock, static_cast<uint8_t>(h < 0.2 ? 0 : 1)};
            } else if (m > 0.57 && h < 0.93) {
                // Two shades of each kind, mixed, so a forest is not a grid of one tree.
                bool dark = HashUnit(seed_ + 6, x, y) < (m > 0.64 ? 0.7 : 0.35);
                // Height picks the kind, with pines above 0.56 and oaks below; a lowest slice of h
                // then replaces either with a birch.
                uint8_t kind = e > 0.56 ? (dark ? kPineDark : kPine) : (dark ? kOakDark : kOak);
                if (h < 0.04) {
                    kind = kBirch;
                }
                c = {Ground::kTree, kind};
                // Flowers on a band of moisture and, rarely, anywhere: the
                // tests between the two decide what wins, so they stay apart.
                // NOLINTNEXTLINE(bugprone-branch-clone)
            } else if (m > 0.36 && m < 0.44 && h < 0.5) {
                c = {Ground::kFlowers, 0};
            } else if (h > 0.994) {
                // The rare things are tested from the top of h downwards, so each gets a thin
                // slice: above 0.994 a bush, down to 0.991 a rock, down to 0.988 a fruit tree.
                c = {Ground::kBush, 0};
            } else if (h > 0.991) {
                c = {Ground::kRock, 0};
            } else if (h > 0.988) {
                c = {Ground::kTree, kFruit};
            } else if (h < 0.015) {
                c = {Ground::kFlowers, 0};
            } else {
                c = {Ground::kGrass, 0};
            }
        }
    }
    for (int i = 0; i < 9; ++i) {
        // Braces evaluate their values from left to right, so x is always drawn before y.
        // Parentheses would leave that order open, and the world could differ between compilers.
        Point from{rng_.Between(100, 900), rng_.Between(100, 900)};
        double angle = rng_.Unit() * 6.2831853;
        int length = rng_.Between(250, 500);
        // The target is clamped to the map, so a river near the border can be shorter than its
        // drawn length.
        Point to{
            std::clamp(from.x + static_cast<int>(std::cos(angle) * length), 0, kWorldSize - 1),
            std::clamp(from.y + static_cast<int>(std::sin(angle) * length), 0, kWorldSize - 1)};
        DrawRiver(from, to, seed_ + 600 + static_cast<uint64_t>(i));
    }
}

// Both corners are inclusive. Flowers depend only on seed and position, so clearing a cell twice
// gives the same result.
void WorldPlan::Clear(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (Inside(x, y)) {
                bool flowers = HashUnit(seed_ + 5, x, y) < 0.04;
                Mutable(x, y) = {flowers ? Ground::kFlowers : Ground::kGrass, 0};
            }
        }
    }
}

void WorldPlan::DrawRiver(Point from, Point to, uint64_t seed) {
    // A walker that heads for the target and swings to and fro around that
    // heading; every cell it passes gets a 2 x 2 patch of water.
    ValueNoise swing(seed);
    double x = from.x;
    double y = from.y;
    int cx = from.x;
    int cy = from.y;
    // The swing can lengthen the way, so the walker gets three times the straight step count and
    // some spare. From {80, 36} to {2, 43} that is 3 * (78 + 7) + 50 = 305 steps; after them the
    // river ends wherever it is.
    int limit = 3 * (std::abs(to.x - from.x) + std::abs(to.y - from.y)) + 50;
    for (int step = 0; step < limit; ++step) {
        double dx = to.x - x;
        double dy = to.y - y;
        if (std::abs(dx) + std::abs(dy) < 2.0) {
            break;
        }
        // Noise of 0.5 keeps the heading; 0.75 turns it by 1.6 * 0.25 = 0.4 radians. Dividing the
        // step by 40 makes the turn change slowly, which gives long bends. The heading is aimed
        // anew each step, so the swing does not add up.
        double heading = std::atan2(dy, dx) + 1.6 * (swing.Fractal(step / 40.0, 0.5, 2) - 0.5);
        x += std::cos(heading);
        y += std::sin(heading);
        int nx = static_cast<int>(std::lround(x));
        int ny = static_cast<int>(std::lround(y));
        // Move cell by cell so the river never breaks on a diagonal.
        while (cx != nx || cy != ny) {
            // One axis at a time: going from (10, 10) to (11, 11) passes (11, 10), so the cells
            // always touch by a side.
            if (cx != nx) {
                cx += nx > cx ? 1 : -1;
            } else {
                cy += ny > cy ? 1 : -1;
            }
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    Put(cx + i, cy + j, Ground::kWater);
                }
            }
        }
    }
}

// (x0, y0) is the top left cell and `door` counts from the left. The bottom row is wall, the top
// row roof edge, and rows between are plain roof, so a height of 2 has none of those.
// BuildHouse(11, 9, 4, 3, 2) puts its walls on y = 11 and its door at x = 13. The door is only a
// look: its cell is kHouse and blocks like the others.
void WorldPlan::BuildHouse(int x0, int y0, int width, int height, int door) {
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            // 0 for the left column, 1 for the middle, 2 for the right, as an index into the
            // tables below.
            int side = i == 0 ? 0 : (i == width - 1 ? 2 : 1);
            HousePart part;
            if (j == height - 1) {
                static constexpr HousePart walls[] = {HousePart::kWallLeft, HousePart::kWallWindow,
                                                      HousePart::kWallRight};
                // The door is tested before the side, so it would also replace a corner piece.
                part = i == door ? HousePart::kWallDoor : walls[side];
            } else if (j == 0) {
                static constexpr HousePart tops[] = {HousePart::kRoofTopLeft, HousePart::kRoofTop,
                                                     HousePart::kRoofTopRight};
                part = tops[side];
            } else {
                static constexpr HousePart roofs[] = {HousePart::kRoofLeft, HousePart::kRoof,
                                                      HousePart::kRoofRight};
                part = roofs[side];
            }
            Put(x0 + i, y0 + j, Ground::kHouse, static_cast<uint8_t>(part));
        }
    }
}

// All positions are fixed cells of the home corner, which must be cleared first. Each house ends
// one row above paving, so that its door opens onto it: the first two on y = 11 above the square,
// the others on y = 20 or 26 above the two streets.
void WorldPlan::BuildVillage() {
    // The square in front of the start cell, with a fountain.
    for (int y = 12; y <= 18; ++y) {
        for (int x = 11; x <= 20; ++x) {
            Put(x, y, Ground::kFloor);
        }
    }
    Put(18, 14, Ground::kFountain);
    // Houses facing the square and the streets.
    BuildHouse(11, 9, 4, 3, 2);
    BuildHouse(16, 8, 4, 4, 1);
    BuildHouse(23, 17, 4, 4, 1);
    BuildHouse(29, 18, 3, 3, 1);
    BuildHouse(7, 18, 3, 3, 1);
    BuildHouse(9, 24, 4, 3, 2);
    BuildHouse(18, 23, 4, 4, 1);
    BuildHouse(24, 24, 3, 3, 1);
    // The main street from the coast to the east road, and a lane behind it.
    for (int x = 8; x <= 40; ++x) {
        Put(x, 21, Ground::kPath);
    }
    for (int x = 8; x <= 30; ++x) {
        Put(x, 27, Ground::kPath);
    }
    // Links the square, the main street and the lane, and ends at (15, 30), where BuildShrine
    // starts its road.
    for (int y = 19; y <= 30; ++y) {
        Put(15, y, Ground::kPath);
    }
    for (int y = 13; y <= 20; ++y) {
        Put(22, y, Ground::kPath);
    }
    // Joins the street at x = 22 to the square, whose last column is x = 20.
    Put(21, 13, Ground::kPath);
    // A well, gardens and a farm at the edge of the village.
    Put(27, 14, Ground::kWell);
    for (int y = 29; y <= 32; ++y) {
        for (int x = 19; x <= 26; ++x) {
            Put(x, y, Ground::kField);
        }
    }
    Put(28, 30, Ground::kHaystack);
    Put(28, 31, Ground::kHaystack);
    Put(21, 19, Ground::kCrates);
    Put(12, 19, Ground::kBush);
    Put(13, 20, Ground::kFlowers);
    for (int x = 33; x <= 37; ++x) {
        Put(x, 19, Ground::kHedge);
    }
    // Pairs of x and y. The sum of the two picks the kind: {8, 13} gives 21, divisible by 3, and
    // so a fruit tree; {9, 10} gives 19 and an oak.
    const int trees[][2] = {{9, 10},  {8, 13}, {9, 15},  {33, 12}, {36, 14}, {35, 25}, {38, 27},
                            {12, 31}, {8, 30}, {31, 33}, {28, 9},  {32, 8},  {37, 9}};
    for (const auto& t : trees) {
        Put(t[0], t[1], Ground::kTree,
            static_cast<uint8_t>((t[0] + t[1]) % 3 == 0 ? kFruit : kOak));
    }
}

void WorldPlan::BuildShrine() {
    // A walled court with its gate to the north, where the road comes in,
    // and the crystal south of the revival cell.
    const int left = kRevivalX - 5, right = kRevivalX + 5;
    const int top = kRevivalY - 5, bottom = kRevivalY + 5;
    // A grove around the walls.
    for (int y = top - 5; y <= bottom + 5; ++y) {
        // Keeps the grove out of the margin west of kMoveMin, which LayNature has made water.
        for (int x = std::max(left - 5, protocol::kMoveMin); x <= right + 5; ++x) {
            bool road = x >= kRevivalX - 2 && x <= kRevivalX + 2 && y < top;
            if (!road && HashUnit(seed_ + 7, x, y) < 0.55) {
                Put(x, y, Ground::kTree, HashUnit(seed_ + 8, x, y) < 0.5 ? kPine : kPineDark);
            }
        }
    }
    // Goes one cell beyond the walls, so a ring of grass replaces the grove's trees there and
    // leaves a way around the court.
    for (int y = top - 1; y <= bottom + 1; ++y) {
        for (int x = left - 1; x <= right + 1; ++x) {
            bool wall = x == left || x == right || y == top || y == bottom;
            bool inside = x > left && x < right && y > top && y < bottom;
            if (wall) {
                Put(x, y, Ground::kStoneWall);
            } else if (inside) {
                Put(x, y, Ground::kFloor);
            } else {
                Put(x, y, Ground::kGrass);
            }
        }
    }
    // Must come after the walls, which would close it again. It is the one opening in the ring.
    Put(kRevivalX, top, Ground::kFloor);  // the gate
    Put(kRevivalX, kRevivalY + 2, Ground::kStatue);
    for (int dx : {-3, 3}) {
        for (int dy : {-2, 2}) {
            Put(kRevivalX + dx, kRevivalY + dy, Ground::kLantern);
        }
    }
    // The road from the village square to the gate.
    const Point way[] = {{15, 30}, {15, 33}, {19, 38}, {17, 45}, {15, 48}, {kRevivalX, top - 1}};
    // Each leg starts where the one before should end. The last stops just outside the gate, on
    // the cell north of it.
    for (size_t i = 0; i + 1 < std::size(way); ++i) {
        DrawRoad(way[i], way[i + 1]);
    }
}

// Draws random centres and keeps those that are far enough apart and not on water. Returns one
// entrance per hamlet, after the village's own at index 0, where JoinHamlets starts its network.
// Rejected attempts use up random numbers too.
std::vector<WorldPlan::Point> WorldPlan::BuildHamlets() {
    std::vector<Point> centres;
    std::vector<Point> entrances{{40, 21}};  // the village's east road
    for (int attempt = 0; attempt < 2000 && static_cast<int>(centres.size()) < kHamletCount;
         ++attempt) {
        Point c{rng_.Between(60, 930), rng_.Between(60, 930)};
        bool apart = std::hypot(c.x - kStartX, c.y - kStartY) > kHamletSpacing;
        for (const Point& other : centres) {
            apart = apart && std::hypot(c.x - other.x, c.y - other.y) > kHamletSpacing;
        }
        // Only the centre is tested for water. Water elsewhere on the site is removed when
        // BuildHamlet clears it.
        if (!apart || At(c.x, c.y).ground == Ground::kWater) {
            continue;
        }
        centres.push_back(c);
        BuildHamlet(c);
        // The row just below the hamlet's square, which covers c.y to c.y + 3.
        entrances.push_back({c.x, c.y + 4});
    }
    return entrances;
}

// Clearing comes first, as it would wipe anything already built within its box. The square, the
// houses to its north and the field to its south are then placed relative to the centre.
void WorldPlan::BuildHamlet(Point c) {
    Clear(c.x - 9, c.y - 7, c.x + 9, c.y + 9);
    for (int y = c.y; y <= c.y + 3; ++y) {
        for (int x = c.x - 4; x <= c.x + 4; ++x) {
            Put(x, y, Ground::kFloor);
        }
    }
    int houses = rng_.Between(2, 3);
    int x = c.x - 7;
    for (int i = 0; i < houses; ++i) {
        int width = rng_.Between(3, 4);
        int height = rng_.Between(2, 3);
        // Subtracting the height puts the wall row on c.y - 1 for low and high houses alike. Three
        // houses of width 4 with their gaps reach from c.x - 7 to c.x + 6, which leaves c.x + 7
        // free for the crates.
        BuildHouse(x, c.y - height, width, height, 1);
        x += width + 1;
    }
    Put(c.x + 2, c.y + 1, Ground::kWell);
    Put(c.x + 7, c.y - 2, Ground::kCrates);
    for (int y = c.y + 6; y <= c.y + 8; ++y) {
        for (int fx = c.x + 2; fx <= c.x + 7; ++fx) {
            Put(fx, y, Ground::kField);
        }
    }
    Put(c.x + 8, c.y + 6, Ground::kHaystack);
    Put(c.x - 8, c.y + 5, Ground::kTree, kFruit);
    Put(c.x - 6, c.y + 7, Ground::kTree, kFruit);
    Put(c.x - 8, c.y + 1, Ground::kBush);
}

// Both ends must lie inside the map, since At does not check. The road can end before `to`: at the
// map's edge, where a bridge meets something built, or when the step limit runs out.
void WorldPlan::DrawRoad(Point from, Point to) {
    // Straight runs of a few cells at a time towards the target. Built
    // things are walked around; water is crossed by a bridge, and once on a
    // bridge the road keeps straight until it reaches land.
    Point at = from;
    int runX = 0;  // steps left in the current run, with their direction
    int runY = 0;
    int detour = 1;
    int limit = 4 * (std::abs(to.x - from.x) + std::abs(to.y - from.y)) + 200;
    // Lays one cell by what is there: water becomes a bridge in the direction of the step, floor
    // and existing bridges stay as they are, and the rest becomes path.
    auto lay = [&](Point p, bool acrossStep) {
        Ground g = At(p.x, p.y).ground;
        if (g == Ground::kWater) {
            Put(p.x, p.y, acrossStep ? Ground::kBridgeAcross : Ground::kBridgeAlong);
        } else if (g != Ground::kFloor && g != Ground::kBridgeAcross && g != Ground::kBridgeAlong) {
            Put(p.x, p.y, Ground::kPath);
        }
    };
    lay(at, true);
    for (int step = 0; step < limit && (at.x != to.x || at.y != to.y); ++step) {
        int dx = to.x - at.x;
        int dy = to.y - at.y;
        bool onBridge = At(at.x, at.y).ground == Ground::kBridgeAcross ||
                        At(at.x, at.y).ground == Ground::kBridgeAlong;
        if (!onBridge && runX == 0 && runY == 0) {
            // The axis with more distance left is the likelier one: dx = 30 and dy = 10 compare a
            // draw from Below(40) with 30.
            bool alongX =
                dy == 0 || (dx != 0 && rng_.Below(std::abs(dx) + std::abs(dy)) < std::abs(dx));
            int run = rng_.Between(4, 14);
            if (alongX) {
                // The run is capped at the distance left, so that it does not pass the target.
                runX = (dx > 0 ? 1 : -1) * std::min(run, std::abs(dx));
            } else {
                runY = (dy > 0 ? 1 : -1) * std::min(run, std::abs(dy));
            }
        }
        int sx = runX > 0 ? 1 : (runX < 0 ? -1 : 0);
        int sy = runY > 0 ? 1 : (runY < 0 ? -1 : 0);
        Point next{at.x + sx, at.y + sy};
        if (!Inside(next.x, next.y)) {
            return;
        }
        if (IsBuilt(next.x, next.y)) {
            if (onBridge) {
                return;
            }
            // Step sideways, keeping the same side until the way is free.
            runX = runY = 0;
            // The side step goes towards the target if there is distance left on that axis, else
            // to the side `detour` holds. Blocked on the way east with dy = -3, the road steps
            // north.
            Point side = sx != 0 ? Point{at.x, at.y + (dy != 0 ? (dy > 0 ? 1 : -1) : detour)}
                                 : Point{at.x + (dx != 0 ? (dx > 0 ? 1 : -1) : detour), at.y};
            if (!Inside(side.x, side.y) || IsBuilt(side.x, side.y)) {
                detour = -detour;
                continue;
            }
            // The side step is at right angles to the blocked one, so a blocked north-south step
            // means this one runs east-west.
            lay(side, sy != 0);
            at = side;
            continue;
        }
        runX -= sx;
        runY -= sy;
        // The run is reset on each water cell, so it still holds 2 at the last one and carries the
        // road onto land. If that passes the target, dx or dy changes sign and a later run comes
        // back.
        if (At(next.x, next.y).ground == Ground::kWater) {
            // Keep the bridge straight: extend the run until land comes.
            runX = sx * 2;
            runY = sy * 2;
        }
        lay(next, sx != 0);
        at = next;
    }
}

// Entry 0 must exist and counts as joined from the start. Each round adds one more, so 17
// entrances get 16 roads. Distances are straight lines, not the length of the road as drawn.
void WorldPlan::JoinHamlets(const std::vector<Point>& entrances) {
    // A spanning tree of shortest joins (Prim), so that every hamlet is on
    // the road network and roads stay short.
    std::vector<bool> joined(entrances.size(), false);
    joined[0] = true;
    for (size_t n = 1; n < entrances.size(); ++n) {
        double best = 1e18;
        size_t from = 0, to = 0;
        for (size_t a = 0; a < entrances.size(); ++a) {
            for (size_t b = 0; b < entrances.size(); ++b) {
                // Only pairs from the network to an entrance still outside it can be joined, which
                // rules out loops.
                if (!joined[a] || joined[b]) {
                    continue;
                }
                double d =
                    std::hypot(entrances[a].x - entrances[b].x, entrances[a].y - entrances[b].y);
                if (d < best) {
                    best = d;
                    from = a;
                    to = b;
                }
            }
        }
        joined[to] = true;
        DrawRoad(entrances[from], entrances[to]);
    }
}

// Turns open ground next to water, diagonals included, into sand. Sand does not count as water, so
// a beach is one cell wide. Roads, fields and trees on the shore stay as they are. The outermost
// cells are skipped because their neighbours would lie off the map.
void WorldPlan::LayBeaches() {
    std::vector<bool> shore(cells_.size(), false);
    for (int y = 1; y < kWorldSize - 1; ++y) {
        for (int x = 1; x < kWorldSize - 1; ++x) {
            Ground g = At(x, y).ground;
            if (g != Ground::kGrass && g != Ground::kFlowers && g != Ground::kBush) {
                continue;
            }
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    if (At(x + i, y + j).ground == Ground::kWater) {
                        shore[Index(x, y)] = true;
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (shore[i]) {
            cells_[i] = {Ground::kSand, 0};
        }
    }
}

// Floods outwards from the start cell by single steps along the axes, then blocks every walkable
// cell the flood missed. Two areas that touch only at a corner count as separate.
void WorldPlan::FillUnreachable() {
    std::vector<bool> reached(cells_.size(), false);
    std::deque<Point> queue;
    reached[Index(kStartX, kStartY)] = true;
    queue.push_back({kStartX, kStartY});
    while (!queue.empty()) {
        Point p = queue.front();
        queue.pop_front();
        const Point steps[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const Point& q : steps) {
            // The range tests come first, as they keep Index within the map for the tests after
            // them.
            if (q.x < protocol::kMoveMin || q.y < protocol::kMoveMin || q.x > protocol::kMoveMax ||
                q.y > protocol::kMoveMax || reached[Index(q.x, q.y)] || !IsWalkable(q.x, q.y)) {
                continue;
            }
            // Marked when queued, not when taken out, so that no cell is queued twice.
            reached[Index(q.x, q.y)] = true;
            queue.push_back(q);
        }
    }
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            if (IsWalkable(x, y) && !reached[Index(x, y)]) {
                Ground g = At(x, y).ground;
                // Sand and bridges lie by water, so they turn into water; other ground becomes a
                // tree. Both block.
                bool wet =
                    g == Ground::kSand || g == Ground::kBridgeAcross || g == Ground::kBridgeAlong;
                uint8_t kind = HashUnit(seed_ + 9, x, y) < 0.5 ? kOakDark : kOak;
                Mutable(x, y) = wet ? Cell{Ground::kWater, 0} : Cell{Ground::kTree, kind};
            }
        }
    }
}

}  // namespace datagen
