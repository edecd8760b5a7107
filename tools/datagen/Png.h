#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// A PNG file of the picture in 8-bit RGBA, the pixels equal to `key`
// transparent, compressed and checked by zlib; empty when zlib fails.
std::vector<uint8_t> EncodePng(const Image& image, const Palette& palette, int key);

}  // namespace datagen
