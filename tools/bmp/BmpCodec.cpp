/*
 * Turns a Picture into the bytes of a BMP file and back. Encode writes the headers field by field
 * in file order, then the colour table and the padded rows; Decode reads the same fields at fixed
 * offsets and checks them before it fills the picture. Both share the little-endian helpers and
 * the row arithmetic, so a change to the layout has to be made on both sides. In memory rows run
 * top first without padding, whichever order the file uses.
 */
#include "tools/bmp/BmpCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace bmp {

namespace {

constexpr uint32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// 72 / 0.0254 m = 2834.6, rounded up.
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr uint32_t kColorCount = 256;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The getters don't check bounds: the caller must have made sure that the bytes at the offset
// exist.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The top byte is widened to unsigned before the shift, since shifting a byte of 128 or more by 24
// would not fit a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

size_t RowBytes(int width, int bits) {
    return static_cast<size_t>(width) * static_cast<size_t>(bits / 8);
}

// Rounds up to the next multiple of four: 5 pixels of 8 bits take 5 bytes and become 8, 3 pixels
// of 24 bits take 9 and become 12.
size_t Stride(int width, int bits) {
    return (RowBytes(width, bits) + 3) / 4 * 4;
}

}  // namespace

// Expects pixels to hold at least height rows of RowBytes each, as the rows are copied without a
// check.
std::vector<uint8_t> Encode(const Picture& picture) {
    const bool indexed = picture.bits == 8;
    const size_t rowBytes = RowBytes(picture.width, picture.bits);
    const size_t stride = Stride(picture.width, picture.bits);
    const auto pixelBytes = static_cast<uint32_t>(stride * static_cast<size_t>(picture.height));
    const uint32_t offset = kHeadersSize + (indexed ? kColorTableSize : 0);

    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    // The size of the whole file. A 2 x 2 picture of 8 bits has a stride of 4, so 8 pixel bytes
    // after an offset of 1078 give 1086.
    Put32(out, offset + pixelBytes);
    Put32(out, 0);  // reserved
    Put32(out, offset);

    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(picture.width));
    const auto height = static_cast<int32_t>(picture.height);
    // The sign of the height carries the row order; a negative one is stored in two's complement.
    Put32(out, static_cast<uint32_t>(picture.topDown ? -height : height));
    Put16(out, 1);  // planes
    Put16(out, static_cast<uint32_t>(picture.bits));
    Put32(out, 0);  // no compression
    Put32(out, pixelBytes);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, indexed ? kColorCount : 0);  // colours used
    Put32(out, indexed ? kColorCount : 0);  // colours important

    if (indexed) {
        for (uint32_t i = 0; i < kColorTableSize; ++i) {
            out.push_back(i < picture.colorTable.size() ? picture.colorTable[i] : 0);
        }
    }
    for (int row = 0; row < picture.height; ++row) {
        // Bottom-up files start with the last row: with a height of 3, y runs 2, 1, 0.
        const int y = picture.topDown ? row : picture.height - 1 - row;
        const auto from = picture.pixels.begin() + static_cast<long>(rowBytes * y);
        out.insert(out.end(), from, from + static_cast<long>(rowBytes));
        out.insert(out.end(), stride - rowBytes, 0);
    }
    return out;
}

std::string Decode(const std::vector<uint8_t>& b, Picture& out) {
    // Covers every fixed-offset read below, the last of which ends at byte 34 of the 54.
    if (b.size() < kHeadersSize) {
        return "shorter than the headers";
    }
    if (b[0] != 'B' || b[1] != 'M') {
        return "no BM signature";
    }
    if (Get32(b, 2) != b.size()) {
        return "file size field differs from the size";
    }
    if (Get32(b, 14) != kInfoHeaderSize) {
        return "info header is not 40 bytes";
    }
    const auto width = static_cast<int32_t>(Get32(b, 18));
    const auto height = static_cast<int32_t>(Get32(b, 22));
    // INT32_MIN has no positive counterpart, so std::abs further down could not represent its
    // result. A positive width also keeps the stride from being 0 where it divides.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return "width not positive or height 0";
    }
    const int bits = Get16(b, 28);
    if (Get16(b, 26) != 1 || (bits != 8 && bits != 24) || Get32(b, 30) != 0) {
        return "not one plane of uncompressed 8- or 24-bit pixels";
    }
    const uint32_t table = bits == 8 ? kColorTableSize : 0;
    if (b.size() < kHeadersSize + table) {
        return "shorter than the colour table";
    }
    const uint32_t offset = Get32(b, 10);
    const size_t rows = static_cast<size_t>(std::abs(height));
    const size_t stride = Stride(width, bits);
    // Divides the bytes left instead of multiplying rows by stride, so that huge header values
    // cannot overflow the comparison. The offset may lie beyond the colour table, but from there
    // the rows must end exactly at the end of the file, which keeps every copy below within the
    // bytes.
    if (offset < kHeadersSize + table || offset > b.size() ||
        (b.size() - offset) / stride != rows || (b.size() - offset) % stride != 0) {
        return "pixel rows do not fill the file";
    }
    out.width = width;
    out.height = static_cast<int>(rows);
    out.bits = bits;
    out.topDown = height < 0;
    out.colorTable.assign(b.begin() + kHeadersSize, b.begin() + kHeadersSize + table);
    const size_t rowBytes = RowBytes(width, bits);
    out.pixels.resize(rowBytes * rows);
    for (size_t y = 0; y < rows; ++y) {
        // The reverse of Encode's order: row y of a bottom-up file is found at rows - 1 - y.
        const size_t fileRow = out.topDown ? y : rows - 1 - y;
        const auto from = b.begin() + static_cast<long>(offset + fileRow * stride);
        std::copy(from, from + static_cast<long>(rowBytes),
                  out.pixels.begin() + static_cast<long>(y * rowBytes));
    }
    return "";
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    // After an error, bytes keeps what was read so far.
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

}  // namespace bmp
