#pragma once

// The world map as both programs and the data generator read it: the size of
// the world, how the "worlddata" file names each cell's tile, and the one
// rule for which tiles nobody may step onto. The client refuses such a step
// before sending it, the server refuses it when a modified client sends it
// all the same, and the generator draws its obstacles on exactly these tiles.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace protocol {

// Cells on each axis; cell (x, y) is block (x, y) of the server's world.
inline constexpr int kWorldCells = 1000;

// The tile sheet: 33 columns by 32 rows of tiles; tile n sits at column
// n % 33, row n / 33.
inline constexpr int kTileSheetColumns = 33;
inline constexpr int kTileSheetRows = 32;
inline constexpr int kTileCount = kTileSheetColumns * kTileSheetRows;

// "worlddata": kWorldCells rows (y = 0 first) of kWorldCells cells (x = 0
// first), each two bytes: the tile's sheet column, then its sheet row. No
// header.
inline constexpr const char* kWorldDataFile = "worlddata";
inline constexpr int kWorldCellBytes = 2;
inline constexpr int kWorldRowBytes = kWorldCells * kWorldCellBytes;
inline constexpr long kWorldDataSize = static_cast<long>(kWorldRowBytes) * kWorldCells;

struct TileRange {
    uint16_t first;
    uint16_t last;
};

// Water, walls, houses, trees, rocks and the other obstacles; every other
// tile number is walkable.
inline constexpr TileRange kBlockingTiles[] = {
    {31, 32}, {325, 329}, {358, 362}, {393, 395}, {426, 428}, {452, 452}, {1023, 1033},
};

constexpr bool IsBlockingTile(int tile) {
    for (const TileRange& range : kBlockingTiles) {
        if (tile >= range.first && tile <= range.last) {
            return true;
        }
    }
    return false;
}

// A cell's tile number from its two bytes. They are read as signed bytes, as
// the format always has been: a byte of 128 or more gives a number outside
// the sheet (no picture, and walkable).
constexpr uint16_t TileOfCell(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>(static_cast<int8_t>(row) * kTileSheetColumns +
                                 static_cast<int8_t>(column));
}

// Reads a worlddata file into tiles, tiles[y * kWorldCells + x] for every
// cell; a short file leaves the cells it lacks at tile 0. False, and tiles
// untouched, when the file cannot be opened.
bool ReadWorldData(const std::string& path, std::vector<uint16_t>& tiles);

// The tiles of worlddata bytes already read, as ReadWorldData gives them
// (cells beyond `length` at tile 0).
void TilesOfWorldData(const uint8_t* bytes, size_t length, std::vector<uint16_t>& tiles);

}  // namespace protocol
