#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "client/sound/Effect.h"

namespace protocol {
struct EffectMessage;
}

namespace client {

class Chara;
class Sound;
struct GameState;

// Which effect the game plays for what happens, and from where it is heard:
// the player's own step, hits, deaths and revivals at full loudness; other
// characters' steps, hits, deaths, revivals, chat lines and arrivals in
// sight fainter with their distance from the player and to the side where
// they stand on the screen. The made-up wandering characters make no sound.
// Without a sound attached every cue is silent.
class SoundCues {
  public:
    // Loudness falls by this share of the nearest for every cell away.
    static constexpr float kFalloffPerCell = 0.25f;
    // A sound this many cells to a side is heard from that side alone.
    static constexpr int kFullPanCells = 6;
    // The player's own steps, quieter than the rest: they come four a second.
    static constexpr float kOwnStepGain = 0.5f;
    // What the server tells of a character that has just come into sight
    // (dead, hidden) is how it looks, not news: no sound for this long.
    static constexpr uint32_t kArrivalLookMs = 1000;

    void Attach(Sound* sound) { sound_ = sound; }

    // Where a sound at the cell is heard from by a player at (playerX,
    // playerY).
    static Placement At(uint16_t x, uint16_t y, uint16_t playerX, uint16_t playerY);

    void OwnStep();
    // A remote character now on (x, y) that stood on (fromX, fromY). A step
    // of one cell is heard as a step; one from outside the sight or the
    // world is an arrival.
    void Moved(const GameState& state, uint16_t characterId, uint16_t fromX, uint16_t fromY,
               uint16_t x, uint16_t y);
    // A hit: the player's own (given or taken) beside him, others' where
    // the character hit stands. Other effects (a revival's) make no sound.
    void Hit(const GameState& state, const protocol::EffectMessage& effect, uint16_t playerId);
    // A death or a revival, the player's own or another's; other codes make
    // no sound.
    void Config(const GameState& state, uint16_t characterId, uint8_t code, uint16_t playerId);
    void Chat(const GameState& state, const Chara& speaker);
    // The last sound of a game that ends: played out at once.
    void ConnectionLost();

  private:
    static Placement Of(const GameState& state, const Chara& chara);
    void Play(Effect effect, Placement placement);
    bool JustArrived(uint16_t characterId) const;

    struct Arrival {
        uint16_t characterId = 0;
        uint32_t atMs = 0;
        bool used = false;
    };

    Sound* sound_ = nullptr;
    // The latest arrivals, the oldest overwritten first.
    std::array<Arrival, 16> arrivals_{};
    size_t nextArrival_ = 0;
};

}  // namespace client
