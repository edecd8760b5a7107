/*
 * Settles at start-up where the server, settings files, game data and screenshots are, and builds
 * texts and paths from the answer. FindGameLocations fills one GameLocations by testing candidates
 * in order of precedence. The other functions only read that struct, so a folder created later is
 * not noticed as game data, while the screenshot functions test the disk anew at each call.
 */
#include "client/app/GameLocations.h"

#include <filesystem>
#include <system_error>

#include "client/app/ClientOptions.h"
#include "platform/Files.h"
#include "platform/UserFolders.h"

namespace client {

namespace {

namespace fs = std::filesystem;

// The error_code overload keeps a failed lookup from throwing, so an unreadable path simply counts
// as no file.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

GameLocations FindGameLocations(const ClientOptions& options, const std::string& systemDataFolder) {
    GameLocations found;
    const std::string configFolder = platform::SettingsHome();
    const std::string dataHome = platform::DataHome();

    // Each branch sets either serverAddress or connectionFile, not both. Only the last one, where
    // nothing was named, sets askForServer.
    if (!options.server.empty()) {
        found.serverAddress = options.server;
    } else if (IsFile(GameLocations::kConnectionFile)) {
        found.connectionFile = GameLocations::kConnectionFile;
    } else if (const std::string file = configFolder + "/gwa/connection";
               !configFolder.empty() && IsFile(file)) {
        found.connectionFile = file;
    } else {
        found.serverAddress = GameLocations::kDefaultServer;
        found.askForServer = true;
    }

    if (!configFolder.empty()) {
        found.savedConnectionFile = configFolder + "/gwa/" + GameLocations::kConnectionFile;
        found.nameFile = configFolder + "/gwa/" + GameLocations::kNameFile;
        found.volumeFile = configFolder + "/gwa/" + GameLocations::kVolumeFile;
        found.keyFile = configFolder + "/gwa/" + GameLocations::kKeyFile;
        found.askPasswordFile = configFolder + "/gwa/" + GameLocations::kAskPasswordFile;
    }

    // The current folder's "dat" stays a relative name, so the client reads
    // exactly the files it always did; the message names it in full.
    std::vector<std::string> places;
    // A folder given in the options is the sole candidate: if it does not exist, dataFolder stays
    // empty rather than falling back to another place.
    if (!options.dataFolder.empty()) {
        places.push_back(options.dataFolder);
    } else {
        places.push_back(GameLocations::kDataFolder);
        if (!dataHome.empty()) {
            places.push_back(dataHome + "/gwa/dat");
        }
        places.push_back(systemDataFolder);
    }
    std::error_code error;
    const fs::path current = fs::current_path(error);
    // The loop goes on after the first match because dataPlaces must list every candidate for
    // MissingDataMessage. If the current folder could not be read, a relative place is listed as
    // written.
    for (const std::string& place : places) {
        if (found.dataFolder.empty() && IsFolder(place)) {
            found.dataFolder = place;
        }
        found.dataPlaces.push_back(fs::path(place).is_absolute() || error
                                       ? place
                                       : (current / place).make_preferred().string());
    }

    found.pictureFolder = platform::PicturesFolder();
    return found;
}

std::string MissingDataMessage(const GameLocations& locations) {
    std::string message = "No game data found. The client looked for these folders:\n";
    for (const std::string& place : locations.dataPlaces) {
        message += "  " + place + "\n";
    }
    return message + "Install the gwa-client package, or name the folder with --data DIR.";
}

std::string ScreenshotPath(const GameLocations& locations, const std::string& name) {
    if (platform::CanWriteInFolder(".") || locations.pictureFolder.empty()) {
        return name;
    }
    return locations.pictureFolder + "/" + name;
}

std::string NewScreenshotPath(const GameLocations& locations, uint32_t stamp) {
    // The stamp as it always named the pictures: a signed number.
    const std::string base = "Screen_" + std::to_string(static_cast<int32_t>(stamp));
    const std::string first = ScreenshotPath(locations, base + ".bmp");
    // Both forms of the path end in the base name, so cutting that length leaves the folder with
    // its slash, or nothing. For "/p/Screen_5.bmp" this is "/p/", and copy 2 becomes
    // "/p/Screen_5-2.bmp".
    const std::string folder = first.substr(0, first.size() - (base + ".bmp").size());
    for (int copy = 1; copy <= kMostScreenshotsPerStamp; ++copy) {
        std::string path = copy == 1 ? first : folder + base + "-" + std::to_string(copy) + ".bmp";
        std::error_code error;
        // A lookup that fails counts as taken, so a folder that cannot be examined ends in the
        // empty result.
        if (!fs::exists(path, error) && !error) {
            return path;
        }
    }
    return "";
}

}  // namespace client
