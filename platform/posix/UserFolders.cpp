#include "platform/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rule ignores relative ones), else the default under the home folder.
std::string XdgFolder(const char* variable, const char* underHome) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/') {
        return value;
    }
    const std::string home = Environment("HOME");
    return home.empty() ? "" : home + "/" + underHome;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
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

}  // namespace

std::string SettingsHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string DataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string InstalledDataFolder() {
    return "/usr/share/gwa/dat";
}

std::string PicturesFolder() {
    const std::string home = Environment("HOME");
    std::string pictures = Environment("XDG_PICTURES_DIR");
    if (pictures.empty()) {
        pictures = PicturesFromUserDirs(SettingsHome(), home);
    }
    return IsFolder(pictures) ? pictures : home;
}

}  // namespace platform
