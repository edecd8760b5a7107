#pragma once

#include <cstdint>
#include <vector>

namespace client {

class WorldMap;

// The shortest walk to one goal cell from every cell a character may stand
// on: steps of one cell up, right, down or left onto cells the map finds
// walkable, within the movement range. Found once, at the first question, by
// a search outward from the goal, so every later question is a look-up.
class Route {
  public:
    static constexpr int32_t kUnreachable = -1;

    // The map must outlive the route and be loaded before the first
    // question.
    Route(WorldMap& worldMap, uint16_t goalX, uint16_t goalY);

    // The steps from the cell to the goal; kUnreachable when no walk leads
    // there (or the cell is outside the movement range or blocked).
    int32_t StepsFrom(uint16_t x, uint16_t y);
    // The neighbour one step nearer the goal (tried up, right, down, left);
    // false at the goal and where no walk leads there.
    bool NextCell(uint16_t x, uint16_t y, uint16_t* nextX, uint16_t* nextY);

  private:
    void Search();

    WorldMap& worldMap_;
    uint16_t goalX_;
    uint16_t goalY_;
    // Steps per cell, indexed [y * 1000 + x]; empty until the first
    // question.
    std::vector<int32_t> steps_;
};

}  // namespace client
