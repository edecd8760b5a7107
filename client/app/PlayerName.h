#pragma once

#include <string>

namespace client {

struct GameLocations;

// The name the player chose, as the client finds it at start-up: --name,
// else the first line of the settings file "name" beside "connection" in
// $XDG_CONFIG_HOME/gwa, else none yet (the loading screen asks for one). The
// command line and the file hold UTF-8; the game and the wire hold code
// page 932.
struct NameChoice {
    enum Source { None, CommandLine, SettingsFile };
    Source source = None;
    // Code page 932, checked; empty for a player who chose to stay "Pirel".
    std::string cp932;
};

// Makes a name typed in UTF-8 a game name: spaces at both ends go, then
// the text is converted to code page 932 and checked. False, with a one-line
// reason in `error`, for a name that is blank, too long, has control
// characters or characters code page 932 lacks.
bool NameFromUtf8(const std::string& utf8, std::string& cp932, std::string& error);
// The same for text typed in the game, already code page 932.
bool NameFromCp932(const std::string& typed, std::string& cp932, std::string& error);

// Reads the settings file's name line. True when the file exists: `choice`
// then holds its name, empty when the line is empty (the player kept
// "Pirel" and is not asked again). A name in the file that breaks the rule
// is reported in `error` and counts as no file.
bool ReadSavedName(const GameLocations& locations, NameChoice& choice, std::string& error);
// Writes the name (code page 932; empty for "Pirel") as the settings file's
// name line, making the folder if needed. False when it cannot be written.
bool SaveName(const GameLocations& locations, const std::string& cp932);

}  // namespace client
