#pragma once

#include <array>
#include <cstdint>

#include "client/characters/ViewPoint.h"
#include "platform/Random.h"

namespace client {

class Chara;
class Player;

// What the frame loop and the handling of the server's messages share: the
// player, the table of remote characters (slot i is the character whose
// CharacterID is i), the frame loop's copy of the player's cell, the mark the
// world's hold-off counts from, and the game's one pseudo-random generator.
// The frame loop owns the objects the pointers name.
struct GameState {
    static constexpr uint16_t kRemoteCount = 100;

    Player* player = nullptr;
    std::array<Chara*, kRemoteCount> remotes{};
    uint16_t playerCellX = ViewPoint::kStartCellX;
    uint16_t playerCellY = ViewPoint::kStartCellY;
    uint32_t worldHoldOff = 0;
    platform::Random random;

    // The remote character in the slot, null for an identifier of 100 or
    // more: the table has no room for it, and its messages change nothing.
    Chara* Remote(uint16_t characterId) const {
        return characterId < kRemoteCount ? remotes[characterId] : nullptr;
    }
};

}  // namespace client
