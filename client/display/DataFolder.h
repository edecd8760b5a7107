#pragma once

#include <string>

namespace client {

// Where the game data is read from. The client names every data file
// "dat/<file>", relative to the current folder, as it always has; a folder
// chosen here takes the place of that "dat" for the whole run, so that an
// installed client finds its data wherever it is started.
class DataFolder {
  public:
    static constexpr const char* kDefault = "dat";

    static void Set(const std::string& folder);
    static const std::string& Get();
    // A path "dat/<file>" becomes "<folder>/<file>"; any other path is kept.
    static std::string Resolve(const char* path);
};

}  // namespace client
