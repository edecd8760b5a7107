#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bmp/BmpCodec.h"

namespace testsupport {

// The palette index of pixel (x, y) of an 8-bit BMP file; 0 when the file is
// missing or no such bitmap, or the pixel lies outside it.
inline uint8_t BmpPixel(const std::string& path, int x, int y) {
    std::vector<uint8_t> bytes;
    bmp::Picture picture;
    if (!bmp::ReadFile(path, bytes) || !bmp::Decode(bytes, picture).empty() || picture.bits != 8 ||
        x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        return 0;
    }
    return picture.At(x, y);
}

}  // namespace testsupport
