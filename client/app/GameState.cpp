#include "client/app/GameState.h"

#include "client/characters/Chara.h"

namespace client {

bool GameState::IsShown(const Chara& chara) {
    uint16_t x = 0;
    uint16_t y = 0;
    chara.GetTargetCell(&x, &y);
    return IsInWorld(x, y) && !chara.HasLeftSight();
}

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
