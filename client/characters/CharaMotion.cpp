/*
 * Glides one character between cells: MoveTo sets a new goal and starts the glide from the stored
 * position, and later calls of Update carry that position along to the shared frame clock.
 */
#include "client/characters/CharaMotion.h"

#include "platform/Clock.h"

namespace client {

CharaMotion::CharaMotion() = default;

CharaMotion::~CharaMotion() = default;

namespace {

bool IsNextTo(uint16_t from, uint16_t to) {
    return (from > to ? from - to : to - from) <= 1;
}

}  // namespace

bool CharaMotion::MoveTo(uint16_t cellX, uint16_t cellY) {
    // A far cell becomes the start as well as the goal, so the glide has no length: from cell 5,
    // cell 6 glides and cell 7 jumps.
    if (!IsNextTo(targetCellX_, cellX) || !IsNextTo(targetCellY_, cellY)) {
        currentX_ = cellX * kCellPixels;
        currentY_ = cellY * kCellPixels;
    }
    targetCellX_ = cellX;
    targetCellY_ = cellY;
    glide_.Start(currentX_, currentY_, cellX, cellY, platform::NowMs());
    return true;
}

bool CharaMotion::Update(int32_t* x, int32_t* y) {
    uint32_t clock = 0;
    GetClock(&clock);
    glide_.Advance(clock, targetCellX_, targetCellY_, &currentX_, &currentY_, &direction_);
    *x = currentX_;
    *y = currentY_;
    return true;
}

bool CharaMotion::GetDirection(uint16_t* direction) {
    *direction = direction_;
    return true;
}

}  // namespace client
