/*
 * Holds the world's tiles, answers questions about cells and draws the view around the current
 * position. The map data and surfaces are shared by all WorldMap objects, and constructing one
 * loads them unless an earlier one succeeded. Draw lays whole tiles on the view surface through
 * DrawTiles, and ShowView then copies the visible part to the back buffer, shifted by the position
 * within a tile. The cell look-ups read the same shared arrays without touching the view.
 */
#include "client/world/WorldMap.h"

#include <cstdio>
#include <vector>

#include "client/display/DataFolder.h"
#include "protocol/Terrain.h"

namespace client {

namespace {

// Class-wide map data, indexed [y][x].
uint16_t tileNumber[WorldMap::kMapCells][WorldMap::kMapCells];
uint16_t blocked[WorldMap::kMapCells][WorldMap::kMapCells];
// Tiles 0 .. tileSurfaceCount - 1 have a surface; a cell whose tile has none
// is drawn as tile 0.
SurfaceHandle tileSurface[WorldMap::kTileCount];
// Raised one at a time by LoadTiles, so it also marks where a retry continues.
int32_t tileSurfaceCount = 0;
SurfaceHandle viewSurface;
bool viewSurfaceMade = false;
bool loaded = false;
// The colour of each tile in the scaled-down map, counted once the tiles
// are there.
uint8_t tileColor[WorldMap::kTileCount];
bool tileColorsCounted = false;

// Each data file is reported once, however often loading is tried.
void ReportMissing(const char* path, bool& reported) {
    if (!reported) {
        std::fprintf(stderr, "missing data file: %s\n", DataFolder::Resolve(path).c_str());
        reported = true;
    }
}
bool worldDataReported = false;
bool tileSheetReported = false;

// The remainder of a negative number is negative or zero in C++, hence the added map size: on a
// map of 1000 cells, -1 becomes 999 and 1000 becomes 0.
int32_t WrapCell(int32_t cell) {
    return ((cell % WorldMap::kMapCells) + WorldMap::kMapCells) % WorldMap::kMapCells;
}

}  // namespace

WorldMap::WorldMap() {
    Load();
}

// Releases nothing, because the surfaces are shared and another WorldMap may still draw with them.
WorldMap::~WorldMap() = default;

bool WorldMap::Load() {
    // False here means that this call loaded nothing, not that the map is unusable.
    if (loaded) {
        return false;
    }
    // A failed load may be tried again by a later construction; the view
    // surface is made only once all the same.
    if (!viewSurfaceMade) {
        if (!CreateBlankSurface(&viewSurface, kViewPixels, kViewPixels)) {
            return false;
        }
        viewSurfaceMade = true;
    }
    // The tiles are tried only after the world data has been read. If they fail, loaded stays
    // false and the next attempt reads the world data again.
    if (!LoadWorldData() || !LoadTiles()) {
        return false;
    }
    loaded = true;
    return true;
}

bool WorldMap::LoadWorldData() {
    std::vector<uint16_t> tiles;
    if (!protocol::ReadWorldData(DataFolder::Resolve(kWorldDataPath), tiles)) {
        ReportMissing(kWorldDataPath, worldDataReported);
        return false;
    }
    for (int32_t y = 0; y < kMapCells; ++y) {
        for (int32_t x = 0; x < kMapCells; ++x) {
            // The file's numbers lie row after row, so cell (x, y) is at y * kMapCells + x. The
            // index is not checked, so ReadWorldData has to deliver the full square.
            const uint16_t tile = tiles[static_cast<size_t>(y) * kMapCells + x];
            tileNumber[y][x] = tile;
            blocked[y][x] = IsBlockedTile(tile);
        }
    }
    return true;
}

uint16_t WorldMap::IsBlockedTile(uint16_t tile) {
    return protocol::IsBlockingTile(tile) ? 1 : 0;
}

bool WorldMap::LoadTiles() {
    SurfaceHandle sheet;
    if (!LoadBitmap(&sheet, kTileSheetPath)) {
        int32_t width = 0;
        int32_t height = 0;
        // The sheet may fail to load although the file is there, for instance for want of a
        // surface. Only when its size cannot be read either is it reported as missing.
        if (!ReadBitmapSize(kTileSheetPath, &width, &height)) {
            ReportMissing(kTileSheetPath, tileSheetReported);
        }
        return false;
    }
    bool made = true;
    // Starts after the tiles an earlier attempt finished, so their surfaces are kept and not made
    // twice.
    for (int32_t n = tileSurfaceCount; n < kTileCount; ++n) {
        if (!CreateBlankSurface(&tileSurface[n], kTileSize, kTileSize)) {
            made = false;
            break;
        }
        tileSurfaceCount = n + 1;
        // The sheet is read left to right, then down: tile kSheetColumns is the first of the
        // second row.
        const int32_t left = kTileSize * (n % kSheetColumns);
        const int32_t top = kTileSize * (n / kSheetColumns);
        const Rect square{left, top, left + kTileSize, top + kTileSize};
        Blit(0, 0, tileSurface[n], &square, sheet, 0);
    }
    // Reached after success and failure alike, so a retry does not leave an extra sheet behind.
    ReleaseSurface(sheet);
    return made;
}

bool WorldMap::IsWalkable(uint16_t x, uint16_t y) {
    // Beyond the map counts as blocked, so callers may ask about such cells.
    if (x >= kMapCells || y >= kMapCells) {
        return false;
    }
    return blocked[y][x] == 0;
}

uint16_t WorldMap::GetTileNumber(uint16_t x, uint16_t y) {
    // Tile 0 is also a real tile number, so the result does not tell a caller that the cell was
    // outside.
    if (x >= kMapCells || y >= kMapCells) {
        return 0;
    }
    return tileNumber[y][x];
}

uint8_t WorldMap::GetCellColor(uint16_t x, uint16_t y) {
    if (!tileColorsCounted) {
        // Until the last tile has its surface nothing is marked as counted, so a later call can
        // still do the count.
        if (tileSurfaceCount < kTileCount) {
            return 0;
        }
        for (int32_t n = 0; n < kTileCount; ++n) {
            tileColor[n] = CountTileColor(tileSurface[n]);
        }
        tileColorsCounted = true;
    }
    const uint16_t tile = GetTileNumber(x, y);
    return tile < kTileCount ? tileColor[tile] : tileColor[0];
}

// The palette index that most pixels of the tile have; the lowest one on a
// tie.
uint8_t WorldMap::CountTileColor(SurfaceHandle tile) {
    uint32_t slot = 0;
    if (!HandleToSlot(tile, &slot) || !LockSurface(slot)) {
        return 0;
    }
    const SurfaceDescription& locked = GetSurfaceDescription();
    uint32_t counts[256] = {};
    for (int32_t y = 0; y < locked.height; ++y) {
        for (int32_t x = 0; x < locked.width; ++x) {
            // Pixels are one byte each and rows are pitch bytes apart, so the width must not be
            // used to step from row to row.
            ++counts[locked.pixels[static_cast<size_t>(y) * locked.pitch + x]];
        }
    }
    UnlockSurface(slot);
    uint8_t most = 0;
    for (int index = 1; index < 256; ++index) {
        // The strict comparison lets an earlier index win a tie: with 200 pixels each of 7 and 9,
        // the result is 7.
        if (counts[index] > counts[most]) {
            most = static_cast<uint8_t>(index);
        }
    }
    return most;
}

bool WorldMap::Draw() {
    int32_t px = 0;
    int32_t py = 0;
    // The position is read once and given to both steps, so that the tiles chosen and the shift
    // within a tile belong together.
    GetPixel(&px, &py);
    if (!DrawTiles(px, py)) {
        return false;
    }
    return ShowView(px, py);
}

bool WorldMap::DrawTiles(int32_t px, int32_t py) {
    // At least one tile surface is needed, since tile 0 stands in for those without one.
    if (!viewSurfaceMade || tileSurfaceCount == 0) {
        return false;
    }
    const int32_t centreX = px / kTileSize;
    const int32_t centreY = py / kTileSize;
    for (int32_t j = 0; j < kViewCells; ++j) {
        // Near an edge the view continues with the cells of the opposite side.
        const int32_t y = WrapCell(centreY - kViewCentre + j);
        for (int32_t i = 0; i < kViewCells; ++i) {
            const int32_t x = WrapCell(centreX - kViewCentre + i);
            const uint16_t tile = tileNumber[y][x];
            const SurfaceHandle source =
                tile < tileSurfaceCount ? tileSurface[tile] : tileSurface[0];
            Blit(kTileSize * i, kTileSize * j, viewSurface, nullptr, source, 0);
        }
    }
    return true;
}

bool WorldMap::ShowView(int32_t px, int32_t py) {
    if (!viewSurfaceMade) {
        return false;
    }
    const int32_t offsetX = px % kTileSize;
    const int32_t offsetY = py % kTileSize;
    // At px = 3 * kTileSize + 5 the centre cell is 3 and the copy starts 5 pixels further right.
    // When the offset falls back to 0 the centre cell has moved on by one, so the picture scrolls
    // without a jump.
    const Rect visible{offsetX + kTileSize, offsetY + kTileSize, offsetX + kTileSize + kShownPixels,
                       offsetY + kTileSize + kShownPixels};
    return Blit(kShownAt, kShownAt, SurfaceHandle{BackBuffer, 0}, &visible, viewSurface, 0);
}

}  // namespace client
