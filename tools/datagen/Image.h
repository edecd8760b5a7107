#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace datagen {

// An 8-bit picture of palette indices, top row first, with the few drawing
// operations the generator's artwork is made of. Drawing outside the
// picture is clipped.
class Image {
  public:
    Image() = default;
    Image(int width, int height, uint8_t fill = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint8_t Get(int x, int y) const { return pixels_[Index(x, y)]; }
    void Set(int x, int y, uint8_t color);

    void Fill(uint8_t color);
    void FillRect(int x, int y, int w, int h, uint8_t color);
    // Axis-aligned ellipse filling the box (x, y, w, h).
    void FillEllipse(int x, int y, int w, int h, uint8_t color);
    void Line(int x0, int y0, int x1, int y1, uint8_t color);
    void FrameRect(int x, int y, int w, int h, uint8_t color);
    // Copies `source` to (x, y); pixels equal to `key` are skipped.
    void Paste(const Image& source, int x, int y, int key = -1);
    // Pixels equal to `background` that touch (4-neighbour) any other pixel
    // become `color`: a one-pixel outline around every shape.
    void Outline(uint8_t background, uint8_t color);
    Image Crop(int x, int y, int w, int h) const;
    Image MirroredX() const;

  private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace datagen
