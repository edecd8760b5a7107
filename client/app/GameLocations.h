#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UserFolders.h"

namespace client {

struct ClientOptions;

// Where the client finds its server, its game data and a place for
// screenshots, looked up once at start-up. A player's own folder comes
// first, as it always has; then the player's settings in the XDG folders;
// then what the installed package brings.
struct GameLocations {
    static constexpr const char* kConnectionFile = "connection";
    static constexpr const char* kNameFile = "name";
    static constexpr const char* kVolumeFile = "volume";
    static constexpr const char* kKeyFile = "key";
    static constexpr const char* kAskPasswordFile = "ask-password";
    static constexpr const char* kDataFolder = "dat";
    static constexpr const char* kDefaultServer = "localhost";

    // The server: a file whose first word names it, or else the name itself
    // ("host" or "host:port").
    std::string connectionFile;
    std::string serverAddress;
    // No server was named, neither by --server nor by a connection file:
    // the loading screen asks for one (localhost stands in until then) and
    // keeps the answer in savedConnectionFile.
    bool askForServer = false;
    // $XDG_CONFIG_HOME/gwa/connection, beside the name file; empty when no
    // configuration folder is known.
    std::string savedConnectionFile;
    // The settings file whose first line is the player's chosen name
    // ($XDG_CONFIG_HOME/gwa/name, beside "connection"); empty when no
    // configuration folder is known.
    std::string nameFile;
    // Beside it, the settings file whose first line is the sound's volume.
    std::string volumeFile;
    // Beside it, the machine's own key (see KeyFile.h), and the note that
    // the name is played with a password, which the loading screen then asks
    // for at every start (see KeyLogin.h).
    std::string keyFile;
    std::string askPasswordFile;
    // The game data folder; empty when none of the places looked in exists.
    std::string dataFolder;
    // The places looked in for the data, in order, as the player would
    // write them.
    std::vector<std::string> dataPlaces;
    // Where screenshots go when the current folder cannot be written; empty
    // when no home folder is known either.
    std::string pictureFolder;
};

// Looks up everything in this order: --server and --data; the current
// folder's "connection" and "dat"; $XDG_CONFIG_HOME/gwa/connection (default
// ~/.config) and $XDG_DATA_HOME/gwa/dat (default ~/.local/share); then
// /usr/share/gwa/dat, and localhost when no connection file exists.
// Screenshots fall back to $XDG_PICTURES_DIR (from the environment or the
// user-dirs.dirs file of the XDG configuration), else the home folder.
// Tests give a system folder of their own.
GameLocations FindGameLocations(const ClientOptions& options, const std::string& systemDataFolder =
                                                                  platform::InstalledDataFolder());

// The one message shown when no data folder was found, naming the places.
std::string MissingDataMessage(const GameLocations& locations);

// Where a screenshot of this name is written: the current folder, or the
// picture folder when the current folder cannot be written.
std::string ScreenshotPath(const GameLocations& locations, const std::string& name);

// The most pictures one moment may have.
constexpr int kMostScreenshotsPerStamp = 999;

// Where the next screenshot of the moment `stamp` is written without writing
// over one already there: "Screen_<stamp>.bmp", else "Screen_<stamp>-2.bmp",
// "-3" and so on; empty once kMostScreenshotsPerStamp are there.
std::string NewScreenshotPath(const GameLocations& locations, uint32_t stamp);

}  // namespace client
