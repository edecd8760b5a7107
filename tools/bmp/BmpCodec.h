#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmp {

// The byte layout: a 14-byte file header, a 40-byte info header, for 8 bits
// a table of 256 colours (blue, green, red, 0), then the pixel rows, each
// padded to a multiple of four bytes.
inline constexpr uint32_t kFileHeaderSize = 14;
inline constexpr uint32_t kInfoHeaderSize = 40;
inline constexpr uint32_t kColorTableSize = 256 * 4;

// An uncompressed picture of 8 bits (a palette index a pixel) or 24 bits
// (blue, green, red a pixel).
struct Picture {
    int width = 0;
    int height = 0;
    int bits = 8;
    // Rows stored top row first in the file (a negative height), instead of
    // the usual bottom row first.
    bool topDown = false;
    // 8 bits: the colour table, blue, green, red, 0 a colour; the writer
    // fills what is missing of 1,024 bytes with black.
    std::vector<uint8_t> colorTable;
    // Top row first, width * bits / 8 bytes a row, no padding.
    std::vector<uint8_t> pixels;

    // The palette index of (x, y) of an 8-bit picture.
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The file's bytes. Its headers give the pixel bytes' size, 72 dots per inch
// and, for 8 bits, 256 colours used and important.
std::vector<uint8_t> Encode(const Picture& picture);

// Fills `out` and gives "" when the bytes are a BMP file of the form Encode
// writes (either row order); otherwise says what is wrong, and `out` is
// left unspecified.
std::string Decode(const std::vector<uint8_t>& bytes, Picture& out);

// The whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace bmp
