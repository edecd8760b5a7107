#include "client/app/GameLocations.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/app/ClientOptions.h"
#include "platform/Files.h"

namespace client {

namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rule ignores relative ones), else the default under the home folder;
// empty when neither is known.
std::string XdgFolder(const char* variable, const char* underHome) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/') {
        return value;
    }
    const std::string home = Environment("HOME");
    return home.empty() ? "" : home + "/" + underHome;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// The pictures folder of the desktop's user-dirs.dirs file, which holds
// lines such as XDG_PICTURES_DIR="$HOME/Pictures"; empty when it names none.
std::string PicturesFromUserDirs(const std::string& configFolder, const std::string& home) {
    if (configFolder.empty()) {
        return "";
    }
    std::ifstream file(configFolder + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home.empty() ? "" : home + value.substr(5);
        }
        return !value.empty() && value[0] == '/' ? value : "";
    }
    return "";
}

std::string PictureFolder(const std::string& configFolder) {
    const std::string home = Environment("HOME");
    std::string pictures = Environment("XDG_PICTURES_DIR");
    if (pictures.empty()) {
        pictures = PicturesFromUserDirs(configFolder, home);
    }
    return IsFolder(pictures) ? pictures : home;
}

}  // namespace

GameLocations FindGameLocations(const ClientOptions& options, const std::string& systemDataFolder) {
    GameLocations found;
    const std::string configFolder = XdgFolder("XDG_CONFIG_HOME", ".config");
    const std::string dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");

    if (!options.server.empty()) {
        found.serverAddress = options.server;
    } else if (IsFile(GameLocations::kConnectionFile)) {
        found.connectionFile = GameLocations::kConnectionFile;
    } else if (const std::string file = configFolder + "/gwa/connection";
               !configFolder.empty() && IsFile(file)) {
        found.connectionFile = file;
    } else {
        found.serverAddress = GameLocations::kDefaultServer;
    }

    if (!configFolder.empty()) {
        found.nameFile = configFolder + "/gwa/" + GameLocations::kNameFile;
    }

    // The current folder's "dat" stays a relative name, so the client reads
    // exactly the files it always did; the message names it in full.
    std::vector<std::string> places;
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
    for (const std::string& place : places) {
        if (found.dataFolder.empty() && IsFolder(place)) {
            found.dataFolder = place;
        }
        found.dataPlaces.push_back(place[0] == '/' || error ? place : (current / place).string());
    }

    found.pictureFolder = PictureFolder(configFolder);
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

}  // namespace client
