/*
 * Builds an ordered list of candidate folders and tries to read the map from each in turn; the
 * first successful read fills the wall data shared by the whole server and ends the search. The
 * same list feeds the failure message, so the operator sees the places that were really tried.
 */
#include "server/core/WorldMapFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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
    // An empty value fails this test too, as its first character is the terminator.
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/share" : "";
}

// A place as the operator would write it: relative ones from the current
// folder.
std::string Shown(const std::string& place) {
    // With an error code the call does not throw on a deleted or unreadable current folder; the
    // place is then shown as it was given.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return place[0] == '/' || error ? place : (current / place).string();
}

}  // namespace

std::vector<std::string> WorldMapPlaces(const std::string& dataFolder) {
    if (!dataFolder.empty()) {
        return {dataFolder};
    }
    std::vector<std::string> places{kClientDataFolder};
    // Skipped when no home is known, since the bare suffix would name /gwa/dat at the root.
    if (const std::string home = DataHome(); !home.empty()) {
        places.push_back(home + "/gwa/dat");
    }
    places.push_back(kClientSystemDataFolder);
    places.push_back(kServerSystemDataFolder);
    return places;
}

bool LoadWorldMap(const std::string& dataFolder) {
    const std::vector<std::string> places = WorldMapPlaces(dataFolder);
    std::vector<uint16_t> tiles;
    for (const std::string& place : places) {
        // A failed read, whatever its cause, just moves on to the next place.
        if (protocol::ReadWorldData(place + "/" + protocol::kWorldDataFile, tiles)) {
            world::Walls::Load(tiles);
            return true;
        }
    }
    // A map loaded by an earlier call must not stay in force after this one fails.
    world::Walls::Clear();
    std::string looked;
    for (const std::string& place : places) {
        looked += (looked.empty() ? "" : ", ") + Shown(place);
    }
    std::fprintf(stderr,
                 "server: no world map (%s) in %s; players may step onto every block "
                 "(--data DIR names the folder)\n",
                 protocol::kWorldDataFile, looked.c_str());
    return false;
}

}  // namespace core
