#pragma once

#include <string>

namespace platform {

// The system's places for a player's files, each looked up when asked and
// empty when the system names none.
//
// The folder holding the player's settings folder "gwa": $XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config; on Windows %LOCALAPPDATA%.
std::string SettingsHome();
// The folder holding the player's own copy of the game data, "gwa/dat":
// $XDG_DATA_HOME when absolute, else ~/.local/share; on Windows
// %LOCALAPPDATA%.
std::string DataHome();
// The data folder of the installed game: /usr/share/gwa/dat; on Windows
// "dat" in the folder of the program.
std::string InstalledDataFolder();
// Where pictures go when the current folder cannot be written: the
// desktop's pictures folder ($XDG_PICTURES_DIR, or the one named in
// user-dirs.dirs of the settings home) when it exists, else the home folder;
// on Windows the user's Pictures folder.
std::string PicturesFolder();

}  // namespace platform
