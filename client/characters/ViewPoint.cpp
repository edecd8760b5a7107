/*
 * Hands out one process-wide player position and frame clock, copied under a mutex; construction
 * fills them once, until ResetViewPoint clears the flag.
 */
#include "client/characters/ViewPoint.h"

#include "platform/Clock.h"

namespace client {

ViewPoint::Shared ViewPoint::shared_;
std::mutex ViewPoint::lock_;
bool ViewPoint::initialised_ = false;

ViewPoint::ViewPoint() {
    if (initialised_) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    shared_ = Shared{};
    shared_.clock = platform::NowMs();
    initialised_ = true;
}

ViewPoint::~ViewPoint() = default;

void ViewPoint::ResetViewPoint() {
    // Only the flag is cleared; the getters keep returning the old values until another ViewPoint
    // is constructed.
    initialised_ = false;
}

// While this is held, the same thread must not call a getter: std::mutex is not recursive.
void ViewPoint::Lock() {
    lock_.lock();
}

void ViewPoint::Unlock() {
    lock_.unlock();
}

bool ViewPoint::GetCell(uint16_t* x, uint16_t* y) {
    std::lock_guard<std::mutex> hold(lock_);
    *x = shared_.cellX;
    *y = shared_.cellY;
    return true;
}

bool ViewPoint::GetPixel(int32_t* x, int32_t* y) {
    std::lock_guard<std::mutex> hold(lock_);
    *x = shared_.pixelX;
    *y = shared_.pixelY;
    return true;
}

bool ViewPoint::GetClock(uint32_t* clock) {
    std::lock_guard<std::mutex> hold(lock_);
    *clock = shared_.clock;
    return true;
}

}  // namespace client
