#pragma once

#include <cstdint>

namespace client {

// The move from one pixel position to a cell that every character makes in
// 300 ms: first along one axis, then along the other, so that at every moment
// at least one coordinate stays a multiple of 32. The leg being walked sets
// the facing direction.
struct Glide {
    static constexpr uint32_t kDurationMs = 300;
    static constexpr int32_t kDone = 100;

    // Direction codes the glide sets.
    static constexpr uint16_t kUp = 0;
    static constexpr uint16_t kRight = 2;
    static constexpr uint16_t kDown = 4;
    static constexpr uint16_t kLeft = 6;

    uint32_t startTime = 0;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t absDx = 0;
    int32_t absDy = 0;
    int32_t total = 0;
    int32_t signX = 0;
    int32_t signY = 0;
    int32_t progress = 0;  // percent

    // Starts a glide from (x, y) to the cell's pixel position at `now`.
    void Start(int32_t x, int32_t y, uint16_t cellX, uint16_t cellY, uint32_t now);

    // The position at `clock` on the way to the cell; turns `direction` to
    // the leg being walked.
    void Advance(uint32_t clock, uint16_t cellX, uint16_t cellY, int32_t* x, int32_t* y,
                 uint16_t* direction);
};

}  // namespace client
