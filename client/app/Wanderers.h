#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace platform {
class Random;
}  // namespace platform

namespace client {

class Chara;
class CharaNames;
class WorldMap;

// The fifty characters that exist only in the client: they stand about the
// map's top-left corner and now and then take a step of their own. The
// server knows nothing of them.
class Wanderers {
  public:
    static constexpr uint16_t kCount = 50;
    // All of them decide once per beat.
    static constexpr uint32_t kBeatMs = 250;

    // Makes them, each of sprite type i % 17, named from `names` and sent
    // to cell (i, i); the sprite sheets come with the first one.
    explicit Wanderers(CharaNames& names);
    ~Wanderers();
    Wanderers(const Wanderers&) = delete;
    Wanderers& operator=(const Wanderers&) = delete;

    // False leaves the world to the server's characters alone: none is
    // moved or drawn.
    void SetShown(bool shown) { shown_ = shown; }

    // Gives each a walkable start cell in the map's top-left 100 x 100
    // cells, drawn from the generator.
    void Place(platform::Random& random, WorldMap& worldMap);
    // Once per frame: when more than a beat has passed since the last
    // decision, each in turn may take a step to a walkable neighbour.
    void Wander(platform::Random& random, WorldMap& worldMap);

    // f(chara) for each one moved and drawn, in order: none when not shown.
    template <typename F>
    void ForEachShown(F f) const {
        if (!shown_) {
            return;
        }
        for (const std::unique_ptr<Chara>& chara : characters_) {
            f(*chara);
        }
    }

  private:
    std::array<std::unique_ptr<Chara>, kCount> characters_;
    std::array<uint16_t, kCount> cellX_{};
    std::array<uint16_t, kCount> cellY_{};
    uint32_t beatTime_ = 0;
    bool shown_ = true;
};

}  // namespace client
