#pragma once

#include <cstdint>

namespace datagen {

// The generator's own pseudo-random sequence (splitmix64): the same seed
// gives the same data on every machine and every run.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next();
    // 0 .. bound - 1; bound must be positive.
    int Below(int bound);
    // lo .. hi inclusive.
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    // [0, 1)
    double Unit();
    bool Chance(double probability) { return Unit() < probability; }

  private:
    uint64_t state_;
};

// A well-mixed hash of a position, for choices that depend on where a thing
// is rather than on the order things are drawn in.
uint64_t HashPoint(uint64_t seed, int64_t x, int64_t y);
// HashPoint scaled to [0, 1).
double HashUnit(uint64_t seed, int64_t x, int64_t y);

// Smooth value noise in [0, 1]. With a period, the noise repeats every
// `period` units in x and y, so textures built from it tile without seams.
class ValueNoise {
  public:
    ValueNoise(uint64_t seed, int period = 0) : seed_(seed), period_(period) {}

    double At(double x, double y) const;
    // Sum of `octaves` layers, each twice as fine and half as strong.
    double Fractal(double x, double y, int octaves) const;

  private:
    double Lattice(int64_t x, int64_t y, int64_t period) const;

    uint64_t seed_;
    int period_;
};

}  // namespace datagen
