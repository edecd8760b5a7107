#pragma once

// Building BMP and palette files byte by byte for the tests of the client's
// loaders, and writing them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bmp/BmpCodec.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;
// A colour as red, green, blue; a BMP file's table holds it the other way round.
using Rgb = std::array<uint8_t, 3>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

inline uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// An uncompressed BMP file (tools/bmp). `pixels` are given top row first,
// one byte per pixel for 8 bits, three (blue, green, red) for 24 bits;
// `colors` is the colour table of an 8-bit file, black past its end.
inline Bytes MakeBmp(int32_t width, int32_t height, int bits, const Bytes& pixels,
                     const std::vector<Rgb>& colors = {}, bool topDown = false) {
    bmp::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bits = bits;
    picture.topDown = topDown;
    for (const Rgb& color : colors) {
        picture.colorTable.insert(picture.colorTable.end(), {color[2], color[1], color[0], 0});
    }
    picture.pixels = pixels;
    return bmp::Encode(picture);
}

// A palette file: a BMP whose colour table holds `colors`, the rest black.
// The client reads only the table, at byte 54.
inline Bytes MakePaletteFile(const std::vector<Rgb>& colors) {
    return MakeBmp(1, 1, 8, Bytes{0}, colors);
}

// Writes the bytes to the file; a failure of the test when it cannot.
inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace testsupport
