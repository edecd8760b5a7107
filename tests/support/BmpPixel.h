#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// The palette index of pixel (x, y) of an 8-bit BMP file (bottom-up rows,
// each padded to four bytes); 0 when the file is missing or short.
inline uint8_t BmpPixel(const std::string& path, int x, int y) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 54) {
        return 0;
    }
    const auto word = [&](size_t at) {
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
               (uint32_t{bytes[at + 3]} << 24);
    };
    const uint32_t offset = word(10);
    const auto width = static_cast<int>(word(18));
    const auto height = static_cast<int>(word(22));
    const size_t at = offset + static_cast<size_t>(height - 1 - y) * ((width + 3) / 4 * 4) + x;
    return at < bytes.size() ? bytes[at] : 0;
}

}  // namespace testsupport
