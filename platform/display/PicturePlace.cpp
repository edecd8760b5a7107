/*
 * Whole-number geometry for the picture; neither function keeps state.
 */
#include "platform/display/PicturePlace.h"

#include <algorithm>

namespace platform {

PicturePlace PlacePicture(int areaWidth, int areaHeight) {
    constexpr int kPictureWidth = 640;
    constexpr int kPictureHeight = 480;
    PicturePlace place;
    // An area of 1920 x 1080 gives min(3, 2) = 2: 1280 x 960 at (320, 60).
    place.scale = std::max(1, std::min(areaWidth / kPictureWidth, areaHeight / kPictureHeight));
    place.width = kPictureWidth * place.scale;
    place.height = kPictureHeight * place.scale;
    place.left = (areaWidth - place.width) / 2;
    place.top = (areaHeight - place.height) / 2;
    return place;
}

int FloorDivide(int value, int divisor) {
    // -3 by 2 gives -((3 + 1) / 2) = -2; the divisor must be positive.
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace platform
