/*
 * Turns the bytes of a BMP file into rows of palette indices. Load reads the whole file into
 * memory, takes size, depth and compression from one of two header layouts, and refuses what it
 * cannot decode before it touches the image. Pictures of up to 8 bits first get their colour table
 * matched to the palette; then one loop converts the pixels row by row, asking ColorMatcher
 * wherever a pixel holds a colour. U16 and U32 put numbers together low byte first and leave
 * bounds checks to Load.
 */
#include "platform/display/Bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/display/Display.h"

namespace platform {
namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr int64_t kMaxSide = 1 << 16;
constexpr int64_t kMaxPixels = int64_t{1} << 26;

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8);
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// Scales the bits of `value` selected by `mask` to 0..255.
uint8_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    // The mask's lowest set bit gives the shift, and what remains is the channel's largest value,
    // with half of it added to round. Mask 0x7C00 shifts by 10 and leaves 31, so a field of 16
    // gives (16 * 255 + 15) / 31 = 132. A zero mask has no bit to find and would divide by zero,
    // hence the early return.
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const uint32_t top = mask >> shift;
    return static_cast<uint8_t>((((value & mask) >> shift) * 255u + top / 2) / top);
}

// Nearest palette colours, remembered per colour: pictures repeat few colours.
class ColorMatcher {
  public:
    // Remembered answers hold only while the palette's entries stay the same, so Load makes its
    // matchers anew on each call.
    explicit ColorMatcher(const Palette* palette) : palette_(palette) {}
    uint8_t Match(uint8_t red, uint8_t green, uint8_t blue) {
        if (palette_ == nullptr) {
            return 0;
        }
        const uint32_t rgb = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
        auto found = known_.find(rgb);
        if (found != known_.end()) {
            return found->second;
        }
        const uint8_t index = palette_->Nearest(red, green, blue);
        known_.emplace(rgb, index);
        return index;
    }

  private:
    const Palette* palette_;
    std::unordered_map<uint32_t, uint8_t> known_;
};

}  // namespace

bool BitmapImage::Load(const char* path, const Palette* palette) {
    std::vector<uint8_t> b;
    // 26 bytes reach just past the depth field of the 12-byte header; the longer layout is checked
    // for its 54 bytes below.
    if (!ReadFile(path, &b) || b.size() < 26 || b[0] != 'B' || b[1] != 'M') {
        return false;
    }
    const uint32_t dataOffset = U32(b, 10);
    const uint32_t headerSize = U32(b, 14);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = kCompressionNone;
    uint32_t colorsUsed = 0;
    size_t tableEntrySize = 4;
    if (headerSize == 12) {
        width = U16(b, 18);
        height = U16(b, 20);
        bits = U16(b, 24);
        tableEntrySize = 3;
    } else if (headerSize >= 40 && b.size() >= 14 + size_t{40}) {
        width = static_cast<int32_t>(U32(b, 18));
        height = static_cast<int32_t>(U32(b, 22));
        bits = U16(b, 28);
        compression = U32(b, 30);
        colorsUsed = U32(b, 46);
    } else {
        return false;
    }
    // Only the longer header can give a negative height, as the short one is read unsigned. The
    // sign is noted before it is dropped.
    const bool topDown = height < 0;
    height = std::llabs(height);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        width * height > kMaxPixels) {
        return false;
    }

    // Masks of 16- and 32-bit pictures: given after a 40-byte header, inside
    // a longer one, or the usual defaults.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    size_t tableAt = 14 + size_t{headerSize};
    if (compression == kCompressionBitFields && (bits == 16 || bits == 32)) {
        if (b.size() < 14 + 40 + 12) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = U32(b, 14 + 40 + 4 * static_cast<size_t>(i));
        }
        if (headerSize == 40) {
            tableAt += 12;
        }
    } else if (compression != kCompressionNone) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }

    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // Dividing what follows the offset by the stride avoids a product that could overflow. The
    // stride is at least 4 here, and passing this test keeps every row read below inside the file.
    if (dataOffset > b.size() || (b.size() - dataOffset) / stride < static_cast<size_t>(height)) {
        return false;
    }
    uint8_t tableIndex[256] = {};
    if (bits <= 8) {
        // A count of 0, or one too large for the depth, means the full table, 16 entries for 4
        // bits. Entries past the end of the file keep index 0.
        const size_t entries =
            colorsUsed != 0 && colorsUsed <= (1u << bits) ? colorsUsed : (size_t{1} << bits);
        ColorMatcher matcher(palette);
        for (size_t i = 0; i < entries && tableAt + (i + 1) * tableEntrySize <= b.size(); ++i) {
            const uint8_t* entry = b.data() + tableAt + i * tableEntrySize;
            tableIndex[i] = matcher.Match(entry[2], entry[1], entry[0]);
        }
    }

    // Nothing can be refused from here on, so a failed Load leaves the earlier picture as it was.
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    pixels_.assign(static_cast<size_t>(width * height), 0);
    ColorMatcher matcher(palette);
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t* in = b.data() + dataOffset + static_cast<size_t>(fileRow) * stride;
        uint8_t* out = pixels_.data() + static_cast<size_t>(y * width);
        for (int64_t x = 0; x < width; ++x) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                    out[x] = tableIndex[(in[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    out[x] = tableIndex[(in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
                    break;
                case 8:
                    out[x] = in[x];
                    break;
                case 16: {
                    const uint32_t v = in[2 * x] | (uint32_t{in[2 * x + 1]} << 8);
                    out[x] = matcher.Match(Channel(v, masks[0]), Channel(v, masks[1]),
                                           Channel(v, masks[2]));
                    break;
                }
                case 24:
                    out[x] = matcher.Match(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                    break;
                default: {
                    const uint8_t* p = in + 4 * x;
                    // The default masks leave out the top byte, so it does not affect the colour.
                    const uint32_t v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                       (uint32_t{p[3]} << 24);
                    out[x] = matcher.Match(Channel(v, masks[0]), Channel(v, masks[1]),
                                           Channel(v, masks[2]));
                    break;
                }
            }
        }
    }
    return true;
}

}  // namespace platform
