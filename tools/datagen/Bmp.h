#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// The picture as an uncompressed 8-bit Windows bitmap with the palette as
// its colour table at byte 54 and the rows bottom-up (tools/bmp).
std::vector<uint8_t> EncodeBmp(const Image& image, const Palette& palette);

// Reads back an 8-bit bitmap such as EncodeBmp writes, for the previews;
// false for anything else.
bool DecodeBmp(const std::vector<uint8_t>& bytes, Image& image);

// Writes `bytes` to `path`, replacing the file; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace datagen
