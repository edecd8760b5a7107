/*
 * Loads the world map row by row and turns each cell's byte pair into a tile number.
 */
#include "protocol/Terrain.h"

#include <cstdio>

namespace protocol {

bool ReadWorldData(const std::string& path, std::vector<uint16_t>& tiles) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    tiles.assign(static_cast<size_t>(kWorldCells) * kWorldCells, 0);
    std::vector<uint8_t> row(kWorldRowBytes);
    for (int y = 0; y < kWorldCells; ++y) {
        const size_t got = std::fread(row.data(), 1, row.size(), file);
        // After a short read the buffer still holds bytes of the row before; zeroing from got on
        // makes the missing cells tile 0 (0 * 33 + 0).
        for (size_t i = got; i < row.size(); ++i) {
            row[i] = 0;
        }
        uint16_t* cells = tiles.data() + static_cast<size_t>(y) * kWorldCells;
        for (int x = 0; x < kWorldCells; ++x) {
            cells[x] = TileOfCell(row[kWorldCellBytes * x], row[kWorldCellBytes * x + 1]);
        }
    }
    std::fclose(file);
    return true;
}

}  // namespace protocol
