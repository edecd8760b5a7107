#pragma once

#include <cstdint>

#include "protocol/GameRules.h"
#include "server/world/Avatar.h"
#include "server/world/NoticeSender.h"

namespace world {

inline constexpr uint16_t kHitDamage = 5;
// A target within this squared distance is in reach: the 3 x 3 blocks around.
inline constexpr int kReachSq = 3;
inline constexpr uint16_t kRevivalX = protocol::kRevivalBlock.x;
inline constexpr uint16_t kRevivalY = protocol::kRevivalBlock.y;

// The milliseconds that must pass between two hits of a character.
inline constexpr uint32_t AttackIntervalMs(uint16_t dex) {
    return dex >= 125 ? 0 : 5000u - 40u * dex;
}

// Once per pass of the attacker's thread: a character in attack mode hits its
// target when the target is in its sight list, both are alive, the target is
// in reach and the attack interval has passed. A hit wakes the target and the
// target's watchers.
void AttackStep(Avatar& attacker);

// Once per pass after AttackStep: a dead character standing on the revival
// block comes back with full HP, shown again if it hid; its watchers are
// woken.
void RevivalCheck(Avatar& self);

// The observer's thread saw that `observed` (identifier observedId) chose an
// attack target: tells its own player about it, or makes the observer fight
// back when it is the target and not attacking yet.
void AttackNotice(Avatar& observer, Character& observed, uint16_t observedId, NoticeSender& sender);

}  // namespace world
