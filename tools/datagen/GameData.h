#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// The world everybody plays in.
inline constexpr uint64_t kWorldSeed = 0x67776131;

struct GameFile {
    std::string path;  // relative to the client's folder, e.g. "dat/kabe"
    std::vector<uint8_t> bytes;
};

// Every file the client reads besides its program: palettes, pictures, the
// world map, the sprite table, the names, the host name file and the sound
// effects. The same files on every call.
std::vector<GameFile> MakeGameData();

// Writes the files under `root`, creating its "dat" folder; false (with a
// message on standard error) when a file cannot be written.
bool WriteGameData(const std::string& root, const std::vector<GameFile>& files);

}  // namespace datagen
