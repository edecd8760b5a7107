/*
 * Implements the palette-index canvas that the tile painters draw on. The shape operations end in
 * Set, which drops pixels outside the picture, so callers may let shapes hang over an edge. Get
 * has no such check, and code that reads near a border has to ask Contains first.
 */
#include "tools/datagen/Image.h"

#include <cstdlib>

namespace datagen {

// Both sizes must be zero or more; the cast makes the product a size_t before it can overflow an
// int.
Image::Image(int width, int height, uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Image::Set(int x, int y, uint8_t color) {
    if (Contains(x, y)) {
        pixels_[Index(x, y)] = color;
    }
}

void Image::Fill(uint8_t color) {
    for (uint8_t& p : pixels_) {
        p = color;
    }
}

void Image::FillRect(int x, int y, int w, int h, uint8_t color) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            Set(i, j, color);
        }
    }
}

// In a 4 x 4 box the corner pixel gives 0.75² + 0.75² = 1.125 and stays out, while its neighbour
// gives 0.0625 + 0.5625 and is filled. An empty box never reaches the division.
void Image::FillEllipse(int x, int y, int w, int h, uint8_t color) {
    // Pixel centres inside the ellipse inscribed in the box.
    double cx = x + w / 2.0;
    double cy = y + h / 2.0;
    double rx = w / 2.0;
    double ry = h / 2.0;
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            double dx = (i + 0.5 - cx) / rx;
            double dy = (j + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                Set(i, j, color);
            }
        }
    }
}

void Image::Line(int x0, int y0, int x1, int y1, uint8_t color) {
    int dx = std::abs(x1 - x0);
    int dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1;
    int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
        Set(x0, y0, color);
        if (x0 == x1 && y0 == y1) {
            return;
        }
        // Bresenham's line: e2 is saved before either update so that both tests see the same
        // error, and a diagonal move takes both steps in one pass.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Image::FrameRect(int x, int y, int w, int h, uint8_t color) {
    FillRect(x, y, w, 1, color);
    FillRect(x, y + h - 1, w, 1, color);
    FillRect(x, y, 1, h, color);
    FillRect(x + w - 1, y, 1, h, color);
}

void Image::Paste(const Image& source, int x, int y, int key) {
    for (int j = 0; j < source.Height(); ++j) {
        for (int i = 0; i < source.Width(); ++i) {
            uint8_t p = source.Get(i, j);
            // The key is an int, so the default of -1 equals no 8-bit pixel and the whole source
            // is copied.
            if (p != key) {
                Set(x + i, y + j, p);
            }
        }
    }
}

void Image::Outline(uint8_t background, uint8_t color) {
    // Neighbours are read from this copy; otherwise a freshly coloured pixel would count as part
    // of the shape and the outline would spread.
    Image before = *this;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (before.Get(x, y) != background) {
                continue;
            }
            bool touches = false;
            const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& o : offsets) {
                int nx = x + o[0];
                int ny = y + o[1];
                if (before.Contains(nx, ny) && before.Get(nx, ny) != background) {
                    touches = true;
                }
            }
            if (touches) {
                Set(x, y, color);
            }
        }
    }
}

Image Image::Crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Parts of the box outside the picture become 0.
            out.Set(i, j, Contains(x + i, y + j) ? Get(x + i, y + j) : 0);
        }
    }
    return out;
}

Image Image::MirroredX() const {
    Image out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            out.Set(width_ - 1 - x, y, Get(x, y));
        }
    }
    return out;
}

}  // namespace datagen
