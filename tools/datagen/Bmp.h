#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// An uncompressed 8-bit Windows bitmap: file header, 40-byte info header,
// the 256-entry colour table (blue, green, red, 0) at byte 54, then the
// pixel rows bottom-up, each padded to a multiple of four bytes.
std::vector<uint8_t> EncodeBmp(const Image& image, const Palette& palette);

// Reads back an uncompressed bottom-up 8-bit bitmap such as EncodeBmp
// writes, for the previews; false for anything else.
bool DecodeBmp(const std::vector<uint8_t>& bytes, Image& image);

// Writes `bytes` to `path`, replacing the file; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace datagen
