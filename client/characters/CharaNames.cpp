/*
 * Picks a name by counting: a random draw sets how many words are read from the name file, and the
 * last one read stays in the caller's buffer.
 */
#include "client/characters/CharaNames.h"

#include <cstdio>
#include <cstring>

#include "client/display/DataFolder.h"
#include "protocol/GameRules.h"

namespace client {

namespace {

// The longest word kept, as the scan format reads it.
constexpr size_t kWordSize = 64;

}  // namespace

bool CharaNames::Pick(char* name, size_t size) {
    // Written first, so that a draw of 0 or an empty file still leaves a terminated name.
    std::snprintf(name, size, "%s", kDefault);
    const int r = draws_.Next() % static_cast<int>(protocol::kNameDrawRange);
    std::FILE* file = std::fopen(DataFolder::Resolve(kFilePath).c_str(), "r");
    if (file == nullptr) {
        if (!missingReported_) {
            std::fprintf(stderr, "missing data file: %s\n", DataFolder::Resolve(kFilePath).c_str());
            missingReported_ = true;
        }
        return false;
    }
    char word[kWordSize];
    for (int i = 0; i < r && std::fscanf(file, "%63s", word) == 1; ++i) {
        std::snprintf(name, size, "%s", word);
    }
    std::fclose(file);
    return true;
}

}  // namespace client
