/*
 * Builds the 256-entry colour table from two constant tables. Game() first claims the indices in
 * kFixed, then hands the free ones to the ramps in table order, lowest first, and finally shifts
 * repeated ramp colours apart. Each ramp keeps a list of its indices, so Shade and Tone return
 * palette indices, and Grey can change the colours without disturbing them. Altering a step count
 * or the row order in kRamps therefore renumbers other ramps.
 */
#include "tools/datagen/Palette.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

struct RampSpec {
    Ramp ramp;
    Rgb dark;
    Rgb mid;
    Rgb light;
    int steps;  // 0: whatever indices are left
};

// The sized ramps take 236 entries and kFixed takes 8, which leaves 12 for kMist, the one row with
// 0 steps. A second such row would also be given 12 and run past the table.
constexpr RampSpec kRamps[] = {
    {Ramp::kGrass, {26, 58, 20}, {72, 132, 42}, {160, 206, 90}, 16},
    {Ramp::kFoliage, {10, 34, 18}, {32, 90, 38}, {118, 178, 74}, 14},
    {Ramp::kWater, {14, 34, 92}, {38, 98, 172}, {176, 224, 248}, 14},
    {Ramp::kSand, {150, 118, 68}, {218, 192, 132}, {252, 240, 204}, 10},
    {Ramp::kDirt, {78, 50, 28}, {152, 112, 66}, {214, 180, 126}, 12},
    {Ramp::kWood, {48, 26, 12}, {122, 74, 36}, {204, 154, 92}, 12},
    {Ramp::kStone, {38, 40, 48}, {120, 122, 130}, {224, 226, 230}, 16},
    {Ramp::kRoof, {78, 18, 20}, {172, 52, 40}, {244, 126, 92}, 10},
    {Ramp::kSkin, {118, 68, 48}, {226, 170, 128}, {255, 228, 196}, 10},
    {Ramp::kHairBrown, {38, 22, 12}, {98, 58, 28}, {168, 118, 66}, 8},
    {Ramp::kBlonde, {138, 98, 28}, {232, 192, 80}, {255, 242, 172}, 8},
    {Ramp::kRed, {88, 10, 22}, {192, 32, 42}, {252, 112, 112}, 10},
    {Ramp::kBlue, {16, 22, 82}, {42, 72, 184}, {132, 172, 252}, 10},
    {Ramp::kGreen, {14, 62, 30}, {40, 142, 60}, {142, 222, 120}, 8},
    {Ramp::kPurple, {40, 14, 62}, {112, 50, 152}, {202, 152, 232}, 10},
    {Ramp::kGold, {108, 68, 8}, {222, 172, 30}, {255, 242, 142}, 10},
    {Ramp::kOrange, {108, 38, 8}, {232, 122, 30}, {255, 202, 122}, 8},
    {Ramp::kGhost, {108, 128, 172}, {192, 216, 242}, {246, 250, 255}, 8},
    {Ramp::kPink, {118, 38, 78}, {232, 112, 162}, {255, 202, 226}, 8},
    {Ramp::kBone, {118, 108, 88}, {216, 206, 180}, {250, 248, 236}, 8},
    {Ramp::kTeal, {8, 68, 68}, {30, 172, 150}, {162, 250, 222}, 8},
    {Ramp::kDark, {18, 14, 22}, {50, 46, 58}, {92, 88, 98}, 8},
    {Ramp::kSteel, {48, 58, 74}, {132, 146, 166}, {222, 232, 242}, 10},
    {Ramp::kMist, {30, 28, 26}, {140, 136, 130}, {246, 240, 234}, 0},
};

struct Fixed {
    uint8_t index;
    Rgb color;
};

constexpr Fixed kFixed[] = {
    {0, {0, 0, 0}},
    {kMarkedStripe, {110, 236, 255}},  // cyan stripes
    {kAttackRed, {238, 40, 28}},       // warm red outline
    {kHoverStripe, {255, 252, 150}},   // pale yellow highlight
    {250, kTextOutline},
    {251, kTextLetters},
    {kSpriteKey, {255, 0, 255}},
    {255, {255, 255, 255}},
};

uint8_t Mix(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * t));
}

Rgb Interpolate(const RampSpec& spec, int step) {
    // A single step would divide by zero, so it takes t = 0.5, which is exactly mid. With 8 steps,
    // step 3 lies 6/7 of the way from dark to mid and step 4 lies 1/7 of the way from mid to
    // light.
    double t = spec.steps <= 1 ? 0.5 : static_cast<double>(step) / (spec.steps - 1);
    const Rgb& from = t < 0.5 ? spec.dark : spec.mid;
    const Rgb& to = t < 0.5 ? spec.mid : spec.light;
    double local = t < 0.5 ? t * 2.0 : (t - 0.5) * 2.0;
    return {Mix(from.r, to.r, local), Mix(from.g, to.g, local), Mix(from.b, to.b, local)};
}

}  // namespace

Palette Palette::Game() {
    Palette palette;
    std::array<bool, kColorCount> taken{};
    for (const Fixed& f : kFixed) {
        palette.colors_[f.index] = f.color;
        taken[f.index] = true;
    }

    int fixedCount = static_cast<int>(std::size(kFixed));
    int rampTotal = 0;
    for (const RampSpec& spec : kRamps) {
        rampTotal += spec.steps;
    }
    int leftover = kColorCount - fixedCount - rampTotal;

    int next = 0;
    for (RampSpec spec : kRamps) {
        if (spec.steps == 0) {
            spec.steps = leftover;
        }
        auto& indices = palette.ramps_[static_cast<size_t>(spec.ramp)];
        for (int step = 0; step < spec.steps; ++step) {
            // The search carries on from the previous ramp and jumps over fixed entries, so a
            // ramp's indices rise but may have gaps.
            while (taken[next]) {
                ++next;
            }
            taken[next] = true;
            palette.colors_[next] = Interpolate(spec, step);
            indices.push_back(static_cast<uint8_t>(next));
        }
    }

    // Nudge any colour that repeats an earlier one, keeping the fixed ones.
    for (int i = 0; i < kColorCount; ++i) {
        bool isFixed = false;
        for (const Fixed& f : kFixed) {
            isFixed = isFixed || f.index == i;
        }
        if (isFixed) {
            continue;
        }
        // Looks at later entries too, so of two equal ramp colours the lower index is the one that
        // moves.
        auto clash = [&](const Rgb& c) {
            for (int j = 0; j < kColorCount; ++j) {
                if (j != i && palette.colors_[j] == c) {
                    return true;
                }
            }
            return false;
        };
        while (clash(palette.colors_[i])) {
            Rgb& c = palette.colors_[i];
            // Only blue changes, one level up at a time; at 255 it drops to 252.
            c.b = c.b < 255 ? c.b + 1 : c.b - 3;
        }
    }
    return palette;
}

Palette Palette::Grey() const {
    Palette grey = *this;
    for (Rgb& c : grey.colors_) {
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and {238,
        // 40, 28} becomes 98.
        auto y = static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
        c = {y, y, y};
    }
    return grey;
}

int Palette::Steps(Ramp ramp) const {
    return static_cast<int>(ramps_[static_cast<size_t>(ramp)].size());
}

uint8_t Palette::Shade(Ramp ramp, int step) const {
    const auto& indices = ramps_[static_cast<size_t>(ramp)];
    // Steps out of range land on the darkest or lightest shade. The ramp must have entries, as
    // each has after Game().
    step = std::clamp(step, 0, static_cast<int>(indices.size()) - 1);
    return indices[static_cast<size_t>(step)];
}

uint8_t Palette::Tone(Ramp ramp, double t) const {
    int steps = Steps(ramp);
    // With 16 steps, t = 0.5 gives 7.5, which rounds up to step 8.
    int step = static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (steps - 1)));
    return Shade(ramp, step);
}

}  // namespace datagen
