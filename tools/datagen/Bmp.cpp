/*
 * Converts between the generator's palette-index images and BMP files, leaving the file layout to
 * the shared codec. EncodeBmp joins an image with a palette; DecodeBmp returns only the indices
 * and drops the colour table.
 */
#include "tools/datagen/Bmp.h"

#include <fstream>

#include "tools/bmp/BmpCodec.h"
#include "tools/datagen/DataFormat.h"

namespace datagen {

std::vector<uint8_t> EncodeBmp(const Image& image, const Palette& palette) {
    bmp::Picture picture;
    picture.width = image.Width();
    picture.height = image.Height();
    for (int i = 0; i < kColorCount; ++i) {
        const Rgb c = palette.Color(static_cast<uint8_t>(i));
        // BMP colours are stored blue first, with a fourth byte of 0.
        picture.colorTable.insert(picture.colorTable.end(), {c.b, c.g, c.r, 0});
    }
    picture.pixels.reserve(static_cast<size_t>(image.Width()) * image.Height());
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            picture.pixels.push_back(image.Get(x, y));
        }
    }
    return bmp::Encode(picture);
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, Image& image) {
    bmp::Picture picture;
    // At() reads one byte a pixel, so 24-bit pictures are turned away. The image is replaced only
    // after this check and keeps its content on failure.
    if (!bmp::Decode(bytes, picture).empty() || picture.bits != 8) {
        return false;
    }
    image = Image(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            image.Set(x, y, picture.At(x, y));
        }
    }
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Without binary mode, Windows would write each byte 0x0A as two.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace datagen
