/*
 * Settles the volume from two sources in order of rank: a value in the options is returned as it
 * stands, and the settings file is opened only when the options hold none. A missing or empty file
 * gives the default without a word, while a first line that cannot be parsed also fills error.
 */
#include "client/app/SoundSettings.h"

#include <cctype>
#include <fstream>

#include "client/app/ClientOptions.h"
#include "client/app/GameLocations.h"

namespace client {

bool ParseVolume(const std::string& text, int& volume) {
    // The carriage return counts as a space, so a line ending in CR LF still parses: " 85\r" gives
    // first 1 and last 2.
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    // At most three digits: 100 is the most.
    if (first == std::string::npos || last - first >= 3) {
        return false;
    }
    int value = 0;
    for (size_t i = first; i <= last; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
        // With three digits at most, value cannot pass 999, so it never overflows before the range
        // test.
        value = value * 10 + (text[i] - '0');
    }
    if (value > 100) {
        return false;
    }
    volume = value;
    return true;
}

int ChooseVolume(const ClientOptions& options, const GameLocations& locations, std::string& error) {
    if (options.volume != ClientOptions::kVolumeNotGiven) {
        return options.volume;
    }
    std::ifstream file(locations.volumeFile);
    std::string line;
    if (locations.volumeFile.empty() || !file || !std::getline(file, line)) {
        return kDefaultVolume;
    }
    int volume = kDefaultVolume;
    if (!ParseVolume(line, volume)) {
        error = locations.volumeFile + ": the volume is a number from 0 to 100";
    }
    // A failed parse has left volume at the default it started with.
    return volume;
}

}  // namespace client
