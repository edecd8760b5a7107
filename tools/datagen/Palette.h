#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/datagen/DataFormat.h"

namespace datagen {

// Colour ramps of the game's palette, each running from dark to light.
enum class Ramp {
    kGrass,
    kFoliage,
    kWater,
    kSand,
    kDirt,
    kWood,
    kStone,
    kRoof,
    kSkin,
    kHairBrown,
    kBlonde,
    kRed,
    kBlue,
    kGreen,
    kPurple,
    kGold,
    kOrange,
    kGhost,
    kPink,
    kBone,
    kTeal,
    kDark,
    kSteel,
    kMist,
    kCount,
};

// The one palette every picture is drawn in. The indices with a fixed
// meaning (the colour keys, the sprite variant colours, the text colours,
// black and white) keep their places; the ramps fill the rest. All 256
// colours differ, so a loader that maps a file's colours onto the screen
// palette by nearest colour keeps every index, the keys included.
class Palette {
  public:
    static Palette Game();
    // The same palette in grey (luminance), shown while the player is dead.
    Palette Grey() const;

    Rgb Color(uint8_t index) const { return colors_[index]; }
    // Shade `t` in [0, 1] of a ramp, 0 darkest.
    uint8_t Tone(Ramp ramp, double t) const;
    uint8_t Shade(Ramp ramp, int step) const;
    int Steps(Ramp ramp) const;

    uint8_t Black() const { return 0; }
    uint8_t White() const { return 255; }
    uint8_t TextOutline() const { return 250; }
    uint8_t TextLetters() const { return 251; }
    // The dark line drawn around figures and objects.
    uint8_t Ink() const { return Shade(Ramp::kDark, 0); }

  private:
    std::array<Rgb, kColorCount> colors_{};
    std::array<std::vector<uint8_t>, static_cast<size_t>(Ramp::kCount)> ramps_{};
};

}  // namespace datagen
