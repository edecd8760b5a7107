/*
 * Finds the world map on disk and hands its tiles to world::Walls. An ordered list of folders is
 * built first, and loading walks it until one holds the file, usable or not. The result is false
 * just for a file that is there but cannot be used; finding none still counts as success. Either
 * way the walls are loaded or cleared before the return.
 */
#include "server/core/WorldMapFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "protocol/Terrain.h"
#include "server/world/Walls.h"

namespace core {
namespace {

constexpr const char* kClientDataFolder = "dat";
constexpr const char* kClientSystemDataFolder = "/usr/share/gwa/dat";
constexpr const char* kServerSystemDataFolder = "/usr/share/gwa-server";

// $XDG_DATA_HOME when it is an absolute path (the XDG rule ignores relative
// ones), else ~/.local/share; empty when neither is known.
std::string DataHome() {
    const char* value = std::getenv("XDG_DATA_HOME");
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, or the result would be /.local/share at the root.
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/share" : "";
}

// A place as the operator would write it: relative ones from the current
// folder.
std::string Shown(const std::string& place) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // When the current folder cannot be read, error is set instead of an exception thrown, and the
    // place is shown as given. From /srv, "dat" is shown as /srv/dat.
    return place[0] == '/' || error ? place : (current / place).string();
}

}  // namespace

std::vector<std::string> WorldMapPlaces(const std::string& dataFolder) {
    if (!dataFolder.empty()) {
        return {dataFolder};
    }
    std::vector<std::string> places{kClientDataFolder};
    if (const std::string home = DataHome(); !home.empty()) {
        // With HOME=/home/ann and no XDG_DATA_HOME this is /home/ann/.local/share/gwa/dat.
        places.push_back(home + "/gwa/dat");
    }
    places.push_back(kClientSystemDataFolder);
    places.push_back(kServerSystemDataFolder);
    return places;
}

bool LoadWorldMap(const std::string& dataFolder) {
    const std::vector<std::string> places = WorldMapPlaces(dataFolder);
    for (const std::string& place : places) {
        const std::string path = place + "/" + protocol::kWorldDataFile;
        std::vector<uint8_t> bytes;
        bool missing = false;
        std::string error;
        if (platform::ReadFileOfSize(path, static_cast<size_t>(protocol::kWorldDataSize), bytes,
                                     missing, error)) {
            std::vector<uint16_t> tiles;
            protocol::TilesOfWorldData(bytes.data(), bytes.size(), tiles);
            world::Walls::Load(tiles);
            return true;
        }
        // Only a missing file lets the search go on: a bad one ends it here, so a map in a later
        // folder never hides it.
        if (!missing) {
            world::Walls::Clear();
            std::fprintf(stderr,
                         "server: %s is not a world map: it is %s; a world map is a regular "
                         "file of %ld bytes\n",
                         Shown(path).c_str(), error.c_str(), protocol::kWorldDataSize);
            return false;
        }
    }
    world::Walls::Clear();
    std::string looked;
    for (const std::string& place : places) {
        // The separator goes before each place but the first, which finds looked still empty.
        looked += (looked.empty() ? "" : ", ") + Shown(place);
    }
    std::fprintf(stderr,
                 "server: no world map (%s) in %s; players may step onto every block "
                 "(--data DIR names the folder)\n",
                 protocol::kWorldDataFile, looked.c_str());
    return true;
}

}  // namespace core
