#include "client/app/Wanderers.h"

#include "client/characters/Chara.h"
#include "client/characters/SpriteSet.h"
#include "client/world/WorldMap.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace client {

namespace {

// They start somewhere in the map's top-left 100 x 100 cells, and a quarter
// of their decisions (4 of 18) is a step.
constexpr int kArea = 100;
constexpr int kChoices = 18;
// Draws of a start cell before a map without walkable cells there is given
// up on; the last cell drawn is kept.
constexpr int kMaxStartCellDraws = 100000;

}  // namespace

Wanderers::Wanderers(CharaNames& names) {
    for (uint16_t i = 0; i < kCount; ++i) {
        characters_[i] = std::make_unique<Chara>(i % SpriteSet::kTypeCount, names);
        characters_[i]->MoveTo(i, i);
        characters_[i]->SetMadeUp();
    }
}

Wanderers::~Wanderers() = default;

void Wanderers::Place(platform::Random& random, WorldMap& worldMap) {
    for (uint16_t i = 0; i < kCount; ++i) {
        cellX_[i] = static_cast<uint16_t>(random.Next() % kArea);
        cellY_[i] = static_cast<uint16_t>(random.Next() % kArea);
        for (int draws = 1;
             !worldMap.IsWalkable(cellX_[i], cellY_[i]) && draws < kMaxStartCellDraws; ++draws) {
            cellX_[i] = static_cast<uint16_t>(random.Next() % kArea);
            cellY_[i] = static_cast<uint16_t>(random.Next() % kArea);
        }
    }
}

void Wanderers::Wander(platform::Random& random, WorldMap& worldMap) {
    // All of them decide on one beat, in turn: where they go then depends
    // on the number of beats alone, never on how the frames fell.
    const uint32_t now = platform::NowMs();
    if (!shown_ || now - beatTime_ <= kBeatMs) {
        return;
    }
    beatTime_ = now;
    for (uint16_t i = 0; i < kCount; ++i) {
        uint16_t x = cellX_[i];
        uint16_t y = cellY_[i];
        switch (random.Next() % kChoices) {
            case 0:
                ++x;
                break;
            case 1:
                --x;
                break;
            case 2:
                ++y;
                break;
            case 3:
                --y;
                break;
            default:
                break;
        }
        if (worldMap.IsWalkable(x, y)) {
            cellX_[i] = x;
            cellY_[i] = y;
        }
        characters_[i]->MoveTo(cellX_[i], cellY_[i]);
    }
}

}  // namespace client
