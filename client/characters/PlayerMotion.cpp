/*
 * Moves the player through the class-wide goal cell, pixel position and frame clock of ViewPoint.
 * Tick sets the time of a frame, and Update then carries the position along the glide to that
 * time.
 */
#include "client/characters/PlayerMotion.h"

#include "platform/Clock.h"

namespace client {

PlayerMotion::PlayerMotion() = default;

PlayerMotion::~PlayerMotion() = default;

bool PlayerMotion::MoveTo(uint16_t cellX, uint16_t cellY) {
    std::lock_guard<std::mutex> hold(lock_);
    shared_.cellX = cellX;
    shared_.cellY = cellY;
    shared_.clock = platform::NowMs();
    // Starts at the last stored pixel position, so a step begun in mid-glide goes on from there.
    glide_.Start(shared_.pixelX, shared_.pixelY, cellX, cellY, shared_.clock);
    return true;
}

bool PlayerMotion::JumpTo(uint16_t cellX, uint16_t cellY) {
    std::lock_guard<std::mutex> hold(lock_);
    shared_.cellX = cellX;
    shared_.cellY = cellY;
    shared_.pixelX = cellX * kCellPixels;
    shared_.pixelY = cellY * kCellPixels;
    // Without this the next Update would go on with the old glide and overwrite the position just
    // set.
    glide_.progress = Glide::kDone;
    return true;
}

bool PlayerMotion::Tick() {
    std::lock_guard<std::mutex> hold(lock_);
    shared_.clock = platform::NowMs();
    return true;
}

bool PlayerMotion::Update(int32_t* x, int32_t* y) {
    std::lock_guard<std::mutex> hold(lock_);
    glide_.Advance(shared_.clock, shared_.cellX, shared_.cellY, &shared_.pixelX, &shared_.pixelY,
                   &direction_);
    *x = shared_.pixelX;
    *y = shared_.pixelY;
    return true;
}

bool PlayerMotion::GetDirection(uint16_t* direction) {
    *direction = direction_;
    return true;
}

bool PlayerMotion::SetDirection(uint16_t direction) {
    direction_ = direction;
    return true;
}

}  // namespace client
