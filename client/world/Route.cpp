/*
 * Answers walking questions from a table of step counts that a breadth-first search fills.
 * StepsFrom runs Search when the table is still empty, and NextCell goes through StepsFrom, so
 * either may be called first. The table is not refreshed afterwards: a later change of the map
 * would go unnoticed.
 */
#include "client/world/Route.h"

#include <cstddef>

#include "client/world/WorldMap.h"
#include "protocol/Constants.h"

namespace client {

namespace {

constexpr int32_t kCells = WorldMap::kMapCells;

struct Offset {
    int32_t dx;
    int32_t dy;
};
// Up, right, down, left: the order steps are tested in.
constexpr Offset kNeighbours[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

bool InRange(int32_t x, int32_t y) {
    return x >= protocol::kMoveMin && x <= protocol::kMoveMax && y >= protocol::kMoveMin &&
           y <= protocol::kMoveMax;
}

size_t IndexOf(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * kCells + static_cast<size_t>(x);
}

}  // namespace

Route::Route(WorldMap& worldMap, uint16_t goalX, uint16_t goalY)
    : worldMap_(worldMap), goalX_(goalX), goalY_(goalY) {}

// Outward from the goal, one ring of equal steps after another; every cell
// a step can lead from (walkable, in range) gets its count once.
void Route::Search() {
    steps_.assign(static_cast<size_t>(kCells) * kCells, kUnreachable);
    // With a goal that cannot be stood on, the table stays unreachable throughout. It is no longer
    // empty, though, so the search is not repeated.
    if (!InRange(goalX_, goalY_) || !worldMap_.IsWalkable(goalX_, goalY_)) {
        return;
    }
    std::vector<size_t> queue;
    queue.reserve(static_cast<size_t>(kCells) * kCells);
    steps_[IndexOf(goalX_, goalY_)] = 0;
    queue.push_back(IndexOf(goalX_, goalY_));
    // The queue grows while it is walked, and cells are taken in the order they were added, so
    // those at 4 steps are all handled before those at 5.
    for (size_t next = 0; next < queue.size(); ++next) {
        const auto x = static_cast<int32_t>(queue[next] % kCells);
        const auto y = static_cast<int32_t>(queue[next] / kCells);
        const int32_t steps = steps_[queue[next]];
        for (const Offset& offset : kNeighbours) {
            const int32_t nx = x + offset.dx;
            const int32_t ny = y + offset.dy;
            // The range test comes first because it alone guards the index; the movement range
            // must therefore lie inside the map.
            if (!InRange(nx, ny) || steps_[IndexOf(nx, ny)] != kUnreachable ||
                !worldMap_.IsWalkable(static_cast<uint16_t>(nx), static_cast<uint16_t>(ny))) {
                continue;
            }
            // Setting the count on queueing, not on handling, keeps a cell from being queued
            // twice.
            steps_[IndexOf(nx, ny)] = steps + 1;
            queue.push_back(IndexOf(nx, ny));
        }
    }
}

int32_t Route::StepsFrom(uint16_t x, uint16_t y) {
    if (steps_.empty()) {
        Search();
    }
    if (x >= kCells || y >= kCells) {
        return kUnreachable;
    }
    return steps_[IndexOf(x, y)];
}

bool Route::NextCell(uint16_t x, uint16_t y, uint16_t* nextX, uint16_t* nextY) {
    const int32_t steps = StepsFrom(x, y);
    // This also stops the goal itself, with 0 steps, from looking for a neighbour at -1, which is
    // the mark for unreachable cells.
    if (steps <= 0) {
        return false;
    }
    for (const Offset& offset : kNeighbours) {
        const int32_t nx = x + offset.dx;
        const int32_t ny = y + offset.dy;
        // From a cell at 5 steps this finds a neighbour at 4. One exists, since the search gave
        // the cell its count from such a neighbour.
        if (InRange(nx, ny) && steps_[IndexOf(nx, ny)] == steps - 1) {
            *nextX = static_cast<uint16_t>(nx);
            *nextY = static_cast<uint16_t>(ny);
            return true;
        }
    }
    return false;
}

}  // namespace client
