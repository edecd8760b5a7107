#pragma once

#include <array>
#include <cstdint>

#include "client/app/RemotePool.h"
#include "client/app/SoundCues.h"
#include "client/characters/CharaNames.h"
#include "client/characters/ViewPoint.h"
#include "client/panels/ChatLog.h"
#include "platform/Random.h"
#include "protocol/Constants.h"

namespace client {

class Chara;
class Player;

// What the frame loop and the handling of the server's messages share: the
// player, the remote characters (slot i is the character whose CharacterID
// is i, and the pool holds those of other identifiers), the frame loop's
// copy of the player's cell, the mark the world's hold-off counts from, the
// game's pseudo-random generator, the made-up names, and the chat log. The frame loop owns the
// objects the slots name; the pool owns its own.
struct GameState {
    static constexpr uint16_t kRemoteCount = 100;
    // Characters stand and are drawn only on cells of the movement range on
    // both axes; the server sends one that left the world to (0, 0). The
    // server tells of the characters within protocol::kSightDistance of the
    // player; one it places further away has gone out of sight.

    Player* player = nullptr;
    std::array<Chara*, kRemoteCount> remotes{};
    // Where every remote and wandering character's made-up name comes from.
    CharaNames names;
    RemotePool pool{names};
    uint16_t playerCellX = ViewPoint::kStartCellX;
    uint16_t playerCellY = ViewPoint::kStartCellY;
    uint32_t worldHoldOff = 0;
    // The server put the player on a cell of its own (a step it refused):
    // the frame loop tells it that the player stands there now.
    bool placeCorrected = false;
    platform::Random random;
    // Every line said within sight, the player's own included.
    ChatLog chatLog;
    // What is heard of what happens.
    SoundCues cues;

    static bool IsInWorld(uint16_t cellX, uint16_t cellY) {
        return cellX >= protocol::kMoveMin && cellX <= protocol::kMoveMax &&
               cellY >= protocol::kMoveMin && cellY <= protocol::kMoveMax;
    }
    bool IsInSight(uint16_t cellX, uint16_t cellY) const {
        return Distance(cellX, playerCellX) <= protocol::kSightDistance &&
               Distance(cellY, playerCellY) <= protocol::kSightDistance;
    }

    // The remote character of the identifier: its slot, or its pool entry;
    // null for one of 100 or more that has none.
    Chara* Remote(uint16_t characterId) const {
        return characterId < kRemoteCount ? remotes[characterId] : pool.Find(characterId);
    }
    // The same, giving an identifier of 100 or more a pool entry on its
    // first message. With every entry in use, one whose character is out of
    // sight is taken over; null if all are in sight.
    Chara* RemoteFor(uint16_t characterId);

    // Every remote character forgotten, as at the start: a new connection's
    // identifiers name other characters, and its arrivals tell of those in
    // sight anew. The chat log is kept.
    void ForgetRemotes();

    // Whether a remote character stands in the world and has not left the
    // player's sight: one outside it, or gone, is not drawn and takes no
    // clicks.
    static bool IsShown(const Chara& chara);

    // Every remote character, the slots first, then the pool entries in use:
    // f(characterId, chara).
    template <typename F>
    void ForEachRemote(F f) const {
        for (uint16_t slot = 0; slot < kRemoteCount; ++slot) {
            f(slot, *remotes[slot]);
        }
        pool.ForEach(f);
    }
    // The same for those that are shown.
    template <typename F>
    void ForEachShownRemote(F f) const {
        ForEachRemote([&f](uint16_t characterId, Chara& chara) {
            if (IsShown(chara)) {
                f(characterId, chara);
            }
        });
    }

  private:
    static int Distance(uint16_t a, uint16_t b) { return a > b ? a - b : b - a; }
};

}  // namespace client
