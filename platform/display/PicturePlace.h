#pragma once

namespace platform {

// Where the 640 x 480 picture stands in a window's area: enlarged by the
// largest whole scale that fits (at least 1), centred, with black around it.
struct PicturePlace {
    int scale = 1;
    int left = 0;
    int top = 0;
    int width = 640;
    int height = 480;
};
PicturePlace PlacePicture(int areaWidth, int areaHeight);

// Rounds towards minus infinity, so that the pixels left of the picture
// count as left of it.
int FloorDivide(int value, int divisor);

}  // namespace platform
