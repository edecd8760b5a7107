#include "server/store/CharacterStore.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

namespace store {
namespace {

constexpr char kFileName[] = "world.db";

bool IsPostgresUrl(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Makes the missing folders of `folder`, each readable by its owner only:
// the store holds every player's record. Folders that exist keep their mode.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
    std::error_code failure;
    if (folder.empty() || std::filesystem::is_directory(folder, failure)) {
        return true;
    }
    if (!MakeFolders(folder.parent_path(), error)) {
        return false;
    }
    if (!std::filesystem::create_directory(folder, failure) && failure) {
        error = "cannot make the folder " + folder.string() + ": " + failure.message();
        return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, failure);
    return true;
}

}  // namespace

std::unique_ptr<CharacterStore> OpenStore(const std::string& where, std::string& error) {
    if (IsPostgresUrl(where)) {
        return PostgresStore::Open(where, error);
    }
    if (where.empty()) {
        error =
            "no place for the store was given (STATE_DIRECTORY, XDG_STATE_HOME and HOME "
            "are all unset)";
        return nullptr;
    }
    const std::filesystem::path path(where);
    if (!MakeFolders(path.parent_path(), error)) {
        return nullptr;
    }
    return SqliteStore::Open(where, error);
}

std::string DefaultStorePath() {
    // systemd may list several state folders, separated by colons, in the
    // order of the unit's StateDirectory=: the first is the server's own.
    const std::string state = Environment("STATE_DIRECTORY");
    if (!state.empty()) {
        return state.substr(0, state.find(':')) + "/" + kFileName;
    }
    // The XDG rule takes only an absolute path.
    const std::string xdg = Environment("XDG_STATE_HOME");
    if (!xdg.empty() && xdg[0] == '/') {
        return xdg + "/gwa/" + kFileName;
    }
    const std::string home = Environment("HOME");
    return home.empty() ? "" : home + "/.local/state/gwa/" + kFileName;
}

}  // namespace store
