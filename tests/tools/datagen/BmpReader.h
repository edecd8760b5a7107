#pragma once

// A reader of 8-bit BMP files written independently of the generator, so
// that the tests check the files against the format, not against the writer.

#include <cstdint>
#include <string>
#include <vector>

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> colorTable;  // 1,024 bytes: blue, green, red, 0
    std::vector<uint8_t> pixels;      // top row first
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline uint16_t ReadU16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Fills `out` and returns "" when the file is a plain bottom-up 8-bit BMP
// with its colour table at byte 54; otherwise says what is wrong.
inline std::string ReadBitmap(const std::vector<uint8_t>& b, Bitmap& out) {
    if (b.size() < 54 + 1024) {
        return "shorter than the headers and colour table";
    }
    if (b[0] != 'B' || b[1] != 'M') {
        return "no BM signature";
    }
    if (ReadU32(b, 2) != b.size()) {
        return "file size field differs from the size";
    }
    if (ReadU32(b, 14) != 40) {
        return "info header is not 40 bytes";
    }
    auto width = static_cast<int32_t>(ReadU32(b, 18));
    auto height = static_cast<int32_t>(ReadU32(b, 22));
    if (width <= 0 || height <= 0) {
        return "width or height not positive";
    }
    if (ReadU16(b, 26) != 1 || ReadU16(b, 28) != 8 || ReadU32(b, 30) != 0) {
        return "not one plane of uncompressed 8-bit pixels";
    }
    uint32_t offset = ReadU32(b, 10);
    size_t row = (static_cast<size_t>(width) + 3) / 4 * 4;
    if (offset < 54 + 1024 || offset + row * height != b.size()) {
        return "pixel rows do not fill the file";
    }
    out.width = width;
    out.height = height;
    out.colorTable.assign(b.begin() + 54, b.begin() + 54 + 1024);
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = b.data() + offset + row * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            out.pixels[static_cast<size_t>(y) * width + x] = src[x];
        }
    }
    return "";
}
