#include "client/characters/Glide.h"

namespace client {

namespace {

constexpr int32_t kCellPixels = 32;

int32_t SignOf(int32_t value) {
    return (value > 0) - (value < 0);
}

int32_t Magnitude(int32_t value) {
    return value < 0 ? -value : value;
}

bool IsOnGrid(int32_t pixel) {
    return pixel % kCellPixels == 0;
}

// The offset along the first leg and then the second, for `walked` pixels
// of the way; turns `direction` by whichever leg the offset lies on.
void Legs(int32_t walked, int32_t firstSign, int32_t firstLength, int32_t secondSign,
          uint16_t firstForward, uint16_t firstBack, uint16_t secondForward, uint16_t secondBack,
          int32_t* first, int32_t* second, uint16_t* direction) {
    if (walked < firstLength) {
        *first = firstSign * walked;
        *second = 0;
        if (*first != 0) {
            *direction = *first > 0 ? firstForward : firstBack;
        }
        return;
    }
    *first = firstSign * firstLength;
    *second = secondSign * (walked - firstLength);
    if (*second != 0) {
        *direction = *second > 0 ? secondForward : secondBack;
    }
}

}  // namespace

void Glide::Start(int32_t x, int32_t y, uint16_t cellX, uint16_t cellY, uint32_t now) {
    startX = x;
    startY = y;
    startTime = now;
    progress = 0;
    dx = cellX * kCellPixels - x;
    dy = cellY * kCellPixels - y;
    absDx = Magnitude(dx);
    absDy = Magnitude(dy);
    total = absDx + absDy;
    signX = SignOf(dx);
    signY = SignOf(dy);
}

void Glide::Advance(uint32_t clock, uint16_t cellX, uint16_t cellY, int32_t* x, int32_t* y,
                    uint16_t* direction) {
    // A finished glide stays finished, so a character resting for hours is
    // not moved by the elapsed time outgrowing 32 bits. A clock still behind
    // the start (a move begun after the last frame tick) counts as no
    // progress yet.
    if (progress < kDone) {
        const int32_t elapsed = static_cast<int32_t>(clock - startTime);
        if (elapsed <= 0) {
            progress = 0;
        } else if (static_cast<uint32_t>(elapsed) >= kDurationMs) {
            progress = kDone;
        } else {
            progress = elapsed * 100 / static_cast<int32_t>(kDurationMs);
        }
    }
    if (progress >= kDone) {
        *x = cellX * kCellPixels;
        *y = cellY * kCellPixels;
        return;
    }
    // Pixels walked so far, truncated toward zero as the legs are measured.
    const int32_t walked = static_cast<int32_t>(static_cast<int64_t>(total) * progress / 100);
    int32_t ox = 0;
    int32_t oy = 0;
    // A glide that starts mid-cell finishes its unaligned axis first; a
    // start off the grid on both axes cannot arise and goes x first.
    if (IsOnGrid(startY) || !IsOnGrid(startX)) {
        Legs(walked, signX, absDx, signY, kRight, kLeft, kDown, kUp, &ox, &oy, direction);
    } else {
        Legs(walked, signY, absDy, signX, kDown, kUp, kRight, kLeft, &oy, &ox, direction);
    }
    *x = startX + ox;
    *y = startY + oy;
}

}  // namespace client
