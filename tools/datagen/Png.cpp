/*
 * Assembles a PNG in memory as a signature followed by an IHDR, a single IDAT and an IEND chunk.
 * EncodePng expands the palette indices to RGBA rows, has Compressed pack them, and wraps each
 * part with PutChunk, so the file needs no palette of its own.
 */
#include "tools/datagen/Png.h"

#include <zlib.h>

#include <iterator>

namespace datagen {
namespace {

// PNG stores numbers with the highest byte first; shifting gives that on any host, so 258 becomes
// 0, 0, 1, 2.
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length covers the data alone, so IEND gets 0.
    PutBig32(out, static_cast<uint32_t>(data.size()));
    // An offset stays valid when the inserts reallocate the vector. It points at the type, which
    // keeps the length out of the CRC.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc =
        crc32(crc32(0, nullptr, 0), out.data() + start, static_cast<uInt>(out.size() - start));
    PutBig32(out, static_cast<uint32_t>(crc));
}

// The zlib stream of the picture data; empty when zlib refuses.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw) {
    // The worst-case size goes in as the capacity; compress2 replaces it with the real length, to
    // which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image, const Palette& palette, int key) {
    constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint8_t kBitDepth = 8;
    constexpr uint8_t kColorTypeRgba = 6;
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));

    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(image.Width()));
    PutBig32(header, static_cast<uint32_t>(image.Height()));
    header.insert(header.end(), {kBitDepth, kColorTypeRgba, 0, 0, 0});
    PutChunk(out, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(image.Height()) * (1 + 4 * image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t index = image.Get(x, y);
            const Rgb color = palette.Color(index);
            // A key outside 0 to 255 matches no pixel and leaves the picture opaque. Keyed pixels
            // keep their colour and lose only their alpha.
            raw.insert(raw.end(),
                       {color.r, color.g, color.b, static_cast<uint8_t>(index == key ? 0 : 255)});
        }
    }
    const std::vector<uint8_t> data = Compressed(raw);
    if (data.empty()) {
        return {};
    }
    PutChunk(out, "IDAT", data);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace datagen
