/*
 * Holds the chosen data folder and puts it in place of a leading "dat/" at each Resolve, so a
 * later Set affects only paths resolved after it.
 */
#include "client/display/DataFolder.h"

#include <cstring>

namespace client {

namespace {

constexpr const char* kPrefix = "dat/";

std::string& Folder() {
    // Built on first use, so static initialisers elsewhere may already call it.
    static std::string folder = DataFolder::kDefault;
    return folder;
}

}  // namespace

void DataFolder::Set(const std::string& folder) {
    Folder() = folder;
}

const std::string& DataFolder::Get() {
    return Folder();
}

std::string DataFolder::Resolve(const char* path) {
    const size_t prefix = std::strlen(kPrefix);
    if (std::strncmp(path, kPrefix, prefix) != 0) {
        return path;
    }
    return Folder() + "/" + (path + prefix);
}

}  // namespace client
