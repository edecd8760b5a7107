/*
 * Turns game events into calls on the attached Sound, choosing an effect and a Placement for each.
 * Events of other characters get their gain and pan from At, by their cell distance to the player,
 * while the player's own are placed without it. Moved also notes arrivals in a small ring, which
 * Config reads through JustArrived to stay silent about a newcomer's state, so a character's Moved
 * has to come before its Config.
 */
#include "client/app/SoundCues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/app/GameState.h"
#include "client/characters/Chara.h"
#include "client/sound/Sound.h"
#include "platform/Clock.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace client {

namespace {

int CellsApart(uint16_t a, uint16_t b) {
    return std::abs(static_cast<int>(a) - static_cast<int>(b));
}

}  // namespace

Placement SoundCues::At(uint16_t x, uint16_t y, uint16_t playerX, uint16_t playerY) {
    // In floating point: a cell the server named may lie anywhere in 16 bits,
    // and the square of 65,535 does not fit an int.
    const float dx = static_cast<float>(x) - static_cast<float>(playerX);
    const float dy = static_cast<float>(y) - static_cast<float>(playerY);
    const float distance = std::sqrt(dx * dx + dy * dy);
    Placement placement;
    // At 4 cells the gain is 1 / (1 + 0.25 * 4) = 0.5; on the player's own cell it is 1.
    placement.gain = 1.0f / (1.0f + kFalloffPerCell * distance);
    // A dx of 3 gives 0.5, while 9 would give 1.5 and is cut to 1.
    placement.pan = std::clamp(dx / kFullPanCells, -1.0f, 1.0f);
    return placement;
}

void SoundCues::OwnStep() {
    Play(Effect::Step, Placement{kOwnStepGain, 0.0f});
}

Placement SoundCues::Of(const GameState& state, const Chara& chara) {
    uint16_t x = 0;
    uint16_t y = 0;
    chara.GetTargetCell(&x, &y);
    return At(x, y, state.playerCellX, state.playerCellY);
}

void SoundCues::Moved(const GameState& state, uint16_t characterId, uint16_t fromX, uint16_t fromY,
                      uint16_t x, uint16_t y) {
    const auto inSight = [&state](uint16_t cellX, uint16_t cellY) {
        return GameState::IsInWorld(cellX, cellY) && state.IsInSight(cellX, cellY);
    };
    if (!inSight(x, y)) {
        return;
    }
    const Placement placement = At(x, y, state.playerCellX, state.playerCellY);
    if (!inSight(fromX, fromY)) {
        arrivals_[nextArrival_] = Arrival{characterId, platform::NowMs(), true};
        // After slot 15 comes slot 0, so a seventeenth arrival overwrites the first, even a recent
        // one.
        nextArrival_ = (nextArrival_ + 1) % arrivals_.size();
        Play(Effect::Arrival, placement);
    } else if (std::max(CellsApart(x, fromX), CellsApart(y, fromY)) == 1) {
        // The larger of the two offsets counts, so a diagonal move of (1, 1) is a step, while
        // standing still or a jump of 2 cells is silent.
        Play(Effect::Step, placement);
    }
}

void SoundCues::Hit(const GameState& state, const protocol::EffectMessage& effect,
                    uint16_t playerId) {
    if (effect.effect != protocol::kEffectHit) {
        return;
    }
    // The player as target is tested first, so a hit with him on both sides counts as taken. A
    // target that state does not know makes no sound.
    if (effect.characterId == playerId) {
        Play(Effect::HitTaken, Placement{});
    } else if (effect.sourceId == playerId) {
        Play(Effect::HitGiven, Placement{});
    } else if (const Chara* target = state.Remote(effect.characterId)) {
        Play(Effect::HitGiven, Of(state, *target));
    }
}

void SoundCues::Config(const GameState& state, uint16_t characterId, uint8_t code,
                       uint16_t playerId) {
    if (code != protocol::kConfigDied && code != protocol::kConfigRevived) {
        return;
    }
    const Effect effect = code == protocol::kConfigDied ? Effect::Death : Effect::Revival;
    if (characterId == playerId) {
        Play(effect, Placement{});
    } else if (const Chara* chara = state.Remote(characterId)) {
        if (!JustArrived(characterId)) {
            Play(effect, Of(state, *chara));
        }
    }
}

void SoundCues::Chat(const GameState& state, const Chara& speaker) {
    Play(Effect::Chat, Of(state, speaker));
}

void SoundCues::ConnectionLost() {
    // The effect has to be started first, so that PlayOut has it to finish.
    Play(Effect::ConnectionLost, Placement{});
    if (sound_ != nullptr) {
        sound_->PlayOut();
    }
}

void SoundCues::Play(Effect effect, Placement placement) {
    if (sound_ != nullptr) {
        sound_->Play(effect, placement);
    }
}

bool SoundCues::JustArrived(uint16_t characterId) const {
    const uint32_t now = platform::NowMs();
    return std::any_of(arrivals_.begin(), arrivals_.end(), [&](const Arrival& arrival) {
        // The used flag keeps empty slots from matching id 0. The unsigned difference holds across
        // a wrap of the clock: from 0xFFFFFF00 to 0x100 is 512 ms.
        return arrival.used && arrival.characterId == characterId &&
               now - arrival.atMs <= kArrivalLookMs;
    });
}

}  // namespace client
