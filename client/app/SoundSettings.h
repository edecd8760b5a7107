#pragma once

#include <string>

namespace client {

struct ClientOptions;
struct GameLocations;

inline constexpr int kDefaultVolume = 70;

// A volume as the player writes it: a whole number from 0 to 100, spaces
// around it allowed. False, and volume unchanged, for anything else.
bool ParseVolume(const std::string& text, int& volume);

// The sound's volume: --volume, else the first line of the volume settings
// file, else kDefaultVolume. A file that does not hold a volume is named
// in error, with the reason, and the default is taken.
int ChooseVolume(const ClientOptions& options, const GameLocations& locations, std::string& error);

}  // namespace client
