/*
 * Turns a 64-bit seed into repeatable numbers in two ways. Rng steps a counter and scrambles it,
 * so its results depend on the order of calls, while the hash functions keep no state and depend
 * only on seed and position. ValueNoise builds on the hash: it blends the values at four lattice
 * corners, and Fractal adds up finer and weaker layers.
 */
#include "tools/datagen/Random.h"

#include <cmath>

namespace datagen {

namespace {

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Smooth(double t) {
    return t * t * (3.0 - 2.0 * t);
}

// The % operator keeps the dividend's sign, so -1 with period 8 first gives -1 and is then moved
// to 7. A period of 0 or less means no wrapping.
int64_t Wrap(int64_t value, int64_t period) {
    if (period <= 0) {
        return value;
    }
    int64_t r = value % period;
    return r < 0 ? r + period : r;
}

}  // namespace

uint64_t Rng::Next() {
    state_ += 0x9e3779b97f4a7c15ull;
    return Mix(state_);
}

int Rng::Below(int bound) {
    return static_cast<int>(Next() % static_cast<uint64_t>(bound));
}

double Rng::Unit() {
    // A double holds 53 bits exactly, so dropping 11 keeps the largest result just below 1.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

uint64_t HashPoint(uint64_t seed, int64_t x, int64_t y) {
    uint64_t h = Mix(seed + 0x9e3779b97f4a7c15ull);
    h = Mix(h ^ static_cast<uint64_t>(x));
    return Mix(h ^ (static_cast<uint64_t>(y) * 0xd6e8feb86659fd93ull));
}

double HashUnit(uint64_t seed, int64_t x, int64_t y) {
    return static_cast<double>(HashPoint(seed, x, y) >> 11) * 0x1.0p-53;
}

double ValueNoise::Lattice(int64_t x, int64_t y, int64_t period) const {
    return HashUnit(seed_, Wrap(x, period), Wrap(y, period));
}

double ValueNoise::At(double x, double y) const {
    // Rounding down, unlike a plain cast, also suits negative positions: -0.25 lies in cell -1 at
    // offset 0.75.
    double fx = std::floor(x);
    double fy = std::floor(y);
    auto ix = static_cast<int64_t>(fx);
    auto iy = static_cast<int64_t>(fy);
    double tx = Smooth(x - fx);
    double ty = Smooth(y - fy);
    double a = Lattice(ix, iy, period_);
    double b = Lattice(ix + 1, iy, period_);
    double c = Lattice(ix, iy + 1, period_);
    double d = Lattice(ix + 1, iy + 1, period_);
    double top = a + (b - a) * tx;
    double bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double ValueNoise::Fractal(double x, double y, int octaves) const {
    double sum = 0.0;
    double weight = 1.0;
    double total = 0.0;
    double scale = 1.0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave reads its own lattice; with a period the finer lattice
        // repeats at the same distance in pixels, so the sum still tiles.
        ValueNoise layer(seed_ + static_cast<uint64_t>(i) * 7919u,
                         period_ > 0 ? period_ * static_cast<int>(scale) : 0);
        sum += layer.At(x * scale, y * scale) * weight;
        total += weight;
        weight *= 0.5;
        scale *= 2.0;
    }
    return sum / total;
}

}  // namespace datagen
