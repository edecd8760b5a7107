#pragma once

#include <cstdint>

#include "client/display/Graphics.h"
#include "client/world/WorldMap.h"

namespace client {

// The world map scaled down: a square of cells around a centre cell, each
// cell a few pixels of its tile's colour, over the view's square on the back
// buffer. The square keeps inside the map, so near an edge the centre cell
// lies off the middle. The picture is made again only when the square moves.
class MiniMap : public virtual Graphics {
  public:
    static constexpr int32_t kCellPixels = 2;
    static constexpr int32_t kShownAt = WorldMap::kShownAt;
    static constexpr int32_t kPixels = WorldMap::kShownPixels;
    static constexpr int32_t kCells = kPixels / kCellPixels;

    // The map must outlive this object.
    explicit MiniMap(WorldMap& worldMap);
    ~MiniMap() override;
    MiniMap(const MiniMap&) = delete;
    MiniMap& operator=(const MiniMap&) = delete;

    // The square's first cell on one axis for a centre cell on it.
    static int32_t FirstCell(int32_t centre);

    // Draws the square around the cell onto the back buffer.
    bool Draw(uint16_t centreX, uint16_t centreY);
    // The screen pixel at the top-left of a cell of the square last drawn;
    // false for a cell outside it.
    bool ScreenPoint(uint16_t x, uint16_t y, int32_t* screenX, int32_t* screenY) const;

  private:
    bool Paint(int32_t firstX, int32_t firstY);

    WorldMap& worldMap_;
    SurfaceHandle picture_;
    bool made_ = false;
    // The square's first cell, -1 before a picture is painted.
    int32_t firstX_ = -1;
    int32_t firstY_ = -1;
};

}  // namespace client
