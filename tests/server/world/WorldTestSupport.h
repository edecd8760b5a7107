#pragma once

#include <cstdint>
#include <vector>

#include "server/world/Avatar.h"
#include "server/world/Character.h"

namespace world {

// Creates avatars for a test and takes them all out of the world at the end,
// so that the one grid of the process is empty again for the next test.
class AvatarSet {
  public:
    ~AvatarSet();
    // A new avatar standing at (x, y); it enters the world when enter is set.
    AvatarRef Make(uint16_t x, uint16_t y, bool enter = true);
    std::vector<AvatarRef>& All() { return avatars_; }

  private:
    CharacterFactory factory_;
    std::vector<AvatarRef> avatars_;
};

// Checks the sight relation of every avatar in the set: its own entry first,
// no identifier twice, and exactly the avatars in the world within
// kSightDistance in X and Y besides (only its own entry while out of the
// world); and every avatar in the world stands on the block of its position.
void ExpectSightInvariant(const std::vector<AvatarRef>& avatars);

}  // namespace world
