#pragma once

#include <cstdint>

#include "client/characters/ViewPoint.h"
#include "client/display/Graphics.h"
#include "protocol/Terrain.h"

namespace client {

// The client's picture of the world: 1000 x 1000 cells, each showing one of
// the 1056 32 x 32 tiles of the tile sheet, with a walkability flag per cell
// taken from its tile. All map data is class-wide and loaded once, by the
// first construction; the view is drawn around the player's pixel position
// and scrolls pixel by pixel as the player glides.
class WorldMap : public virtual Graphics, public virtual ViewPoint {
  public:
    static constexpr int32_t kMapCells = protocol::kWorldCells;
    static constexpr int32_t kSheetColumns = protocol::kTileSheetColumns;
    static constexpr int32_t kSheetRows = protocol::kTileSheetRows;
    static constexpr int32_t kTileCount = protocol::kTileCount;
    static constexpr int32_t kTileSize = 32;
    // The view surface holds 15 x 15 cells around the player's cell.
    static constexpr int32_t kViewCells = 15;
    static constexpr int32_t kViewCentre = kViewCells / 2;
    static constexpr int32_t kViewPixels = kViewCells * kTileSize;
    // The screen shows 13 x 13 of them, from (32, 32) to (448, 448).
    static constexpr int32_t kShownPixels = 13 * kTileSize;
    static constexpr int32_t kShownAt = kTileSize;
    static constexpr const char* kWorldDataPath = "dat/worlddata";
    static constexpr const char* kTileSheetPath = "dat/worldmap256s";

    WorldMap();
    ~WorldMap() override;

    // Once only: the view surface, the world data, the tiles. False when
    // already loaded, and at the first step that fails.
    bool Load();
    bool LoadWorldData();
    bool LoadTiles();
    // 1 for a tile nobody may step onto (protocol::IsBlockingTile), else 0.
    static uint16_t IsBlockedTile(uint16_t tile);

    // False for a blocked cell and for any cell outside the map.
    bool IsWalkable(uint16_t x, uint16_t y);

    // Draws the view around the player's current pixel position onto the
    // back buffer.
    bool Draw();
    // Fills the view surface with the 15 x 15 cells around the pixel
    // position, wrapping at the map's edges.
    bool DrawTiles(int32_t px, int32_t py);
    // Copies the visible 416 x 416 part of the view surface to the back
    // buffer at (32, 32), shifted by the position inside the player's cell.
    bool ShowView(int32_t px, int32_t py);

    // The tile shown in a cell; 0 outside the map.
    static uint16_t GetTileNumber(uint16_t x, uint16_t y);
    // The palette index most of the cell's tile is drawn in (the scaled-down
    // map's colour for the cell); 0 before the tiles are loaded. Each tile's
    // colour is counted once, at the first question.
    uint8_t GetCellColor(uint16_t x, uint16_t y);

  private:
    uint8_t CountTileColor(SurfaceHandle tile);
};

}  // namespace client
