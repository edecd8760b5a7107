#include "tools/datagen/Bmp.h"

#include <fstream>

#include "tools/datagen/DataFormat.h"

namespace datagen {

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Image& image, const Palette& palette) {
    const uint32_t rowSize = (static_cast<uint32_t>(image.Width()) + 3u) & ~3u;
    const uint32_t pixelBytes = rowSize * static_cast<uint32_t>(image.Height());
    const uint32_t fileSize = kPixelDataOffset + pixelBytes;

    std::vector<uint8_t> out;
    out.reserve(fileSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, fileSize);
    PutU32(out, 0);  // reserved
    PutU32(out, kPixelDataOffset);

    PutU32(out, kBmpInfoHeaderSize);
    PutU32(out, static_cast<uint32_t>(image.Width()));
    PutU32(out, static_cast<uint32_t>(image.Height()));  // positive: rows stored bottom-up
    PutU16(out, 1);                                      // planes
    PutU16(out, 8);                                      // bits per pixel
    PutU32(out, 0);                                      // no compression
    PutU32(out, pixelBytes);
    PutU32(out, 2835);  // 72 dots per inch, horizontally and vertically
    PutU32(out, 2835);
    PutU32(out, kColorCount);  // colours used
    PutU32(out, kColorCount);  // colours important

    for (int i = 0; i < kColorCount; ++i) {
        Rgb c = palette.Color(static_cast<uint8_t>(i));
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }

    for (int y = image.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.Width(); ++x) {
            out.push_back(image.Get(x, y));
        }
        for (uint32_t pad = static_cast<uint32_t>(image.Width()); pad < rowSize; ++pad) {
            out.push_back(0);
        }
    }
    return out;
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, Image& image) {
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (static_cast<uint32_t>(bytes[at + 3]) << 24));
    };
    if (bytes.size() < kPixelDataOffset || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 8) {
        return false;
    }
    const uint32_t offset = u32(10);
    const auto width = static_cast<int32_t>(u32(18));
    const auto height = static_cast<int32_t>(u32(22));
    if (width <= 0 || height <= 0) {
        return false;
    }
    const size_t rowSize = (static_cast<size_t>(width) + 3u) & ~size_t{3};
    if (offset + rowSize * static_cast<size_t>(height) > bytes.size()) {
        return false;
    }
    image = Image(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data() + offset + rowSize * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            image.Set(x, y, row[x]);
        }
    }
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace datagen
