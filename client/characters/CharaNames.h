#pragma once

#include <cstddef>

#include "platform/Random.h"

namespace client {

// The made-up names of the other characters: each is the r-th word of the
// name file, r drawn from a generator of its own (never seeded), so the
// names follow from the order in which characters are made. Whoever makes
// characters owns one and hands it to each; it must outlive them.
class CharaNames {
  public:
    static constexpr const char* kFilePath = "dat/npcname";
    static constexpr const char* kDefault = "PIREL";

    // Writes the next name into `name` (size bytes, terminated): fewer words
    // than drawn leave the last one read, none at all the default name. A
    // missing file is reported once on standard error; false then.
    bool Pick(char* name, size_t size);

  private:
    platform::Random draws_;
    bool missingReported_ = false;
};

}  // namespace client
