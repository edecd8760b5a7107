#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class Palette;

// The picture of a BMP file as palette indices, top row first. 8-bit
// uncompressed pictures keep their indices exactly; every other depth (1, 4,
// 16, 24 and 32 bits, uncompressed) takes the index of the nearest colour of
// the given palette (index 0 when no palette is given). Bottom-up and
// top-down files both load.
class BitmapImage {
  public:
    bool Load(const char* path, const Palette* palette);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint8_t* Row(int y) const {
        return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace platform
