#pragma once

#include <string>

#include "platform/display/Window.h"

namespace client {

// The client's command line, read in this one place:
//   client [--window [SCALE]] [--server HOST[:PORT]] [--data DIR] [--name NAME]
//          [--password PASSWORD] [--volume 0..100] [--no-wanderers] [--headless]
//   client --help | --version
struct ClientOptions {
    platform::DisplayOptions display;
    // "host" or "host:port" from --server; empty when not given.
    std::string server;
    // The game data folder from --data; empty when not given.
    std::string dataFolder;
    // The name from --name, as typed (UTF-8); nameGiven tells it was given.
    std::string name;
    bool nameGiven = false;
    // The password from --password, as typed (UTF-8); empty when not given.
    std::string password;
    // The sound's volume from --volume, 0 to 100; kVolumeNotGiven without.
    static constexpr int kVolumeNotGiven = -1;
    int volume = kVolumeNotGiven;
    // False with --no-wanderers: no made-up wandering characters.
    bool wanderers = true;
    bool help = false;
    bool version = false;
};

// The text --help prints (and a wrong command line, on standard error).
extern const char* const kClientUsage;

// Reads the command line into options. False for an unknown option or an
// option without its value, with a one-line reason in error.
bool ParseClientOptions(int argc, char** argv, ClientOptions& options, std::string& error);

}  // namespace client
