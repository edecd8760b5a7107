/*
 * Decodes worlddata bytes into a full grid of tile numbers; ReadWorldData passes on the count
 * fread really returned, so a short file is decoded only as far as it goes.
 */
#include "protocol/Terrain.h"

#include <algorithm>
#include <cstdio>

namespace protocol {

bool ReadWorldData(const std::string& path, std::vector<uint16_t>& tiles) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kWorldDataSize));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    TilesOfWorldData(bytes.data(), got, tiles);
    return true;
}

void TilesOfWorldData(const uint8_t* bytes, size_t length, std::vector<uint16_t>& tiles) {
    tiles.assign(static_cast<size_t>(kWorldCells) * kWorldCells, 0);
    // Bytes beyond the last cell of the world are ignored.
    const size_t cells = std::min(length / kWorldCellBytes, tiles.size());
    for (size_t i = 0; i < cells; ++i) {
        tiles[i] = TileOfCell(bytes[kWorldCellBytes * i], bytes[kWorldCellBytes * i + 1]);
    }
    // A file cut in the middle of a cell: its row byte reads as 0.
    if (cells < tiles.size() && length % kWorldCellBytes != 0) {
        // With length 5, cells is 2 and bytes[4] is the column of cell 2.
        tiles[cells] = TileOfCell(bytes[length - 1], 0);
    }
}

}  // namespace protocol
