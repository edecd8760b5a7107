/*
 * Decides which remote characters are shown, resets them for a new connection and finds one by
 * identifier, in the fixed slots below kRemoteCount or in the pool above.
 */
#include "client/app/GameState.h"

#include "client/characters/Chara.h"
#include "client/characters/SpriteSet.h"

namespace client {

bool GameState::IsShown(const Chara& chara) {
    uint16_t x = 0;
    uint16_t y = 0;
    chara.GetTargetCell(&x, &y);
    return IsInWorld(x, y) && !chara.HasLeftSight();
}

void GameState::ForgetRemotes() {
    for (uint16_t slot = 0; slot < kRemoteCount; ++slot) {
        remotes[slot]->Renew(slot % SpriteSet::kTypeCount);
        remotes[slot]->MoveTo(0, 0);
    }
    pool.ReleaseAll();
}

// Identifier 99 uses a slot, 100 the pool; the callback tells the pool which entries are out of
// sight.
Chara* GameState::RemoteFor(uint16_t characterId) {
    if (characterId < kRemoteCount) {
        return remotes[characterId];
    }
    return pool.Take(characterId, [this](const Chara& chara) {
        uint16_t x = 0;
        uint16_t y = 0;
        chara.GetTargetCell(&x, &y);
        return !IsInSight(x, y);
    });
}

}  // namespace client
