#pragma once

#include <cstdint>

namespace platform {

class Surface;
class Font;
class BitmapImage;

// Draws bitmaps and text onto one surface; got from Surface::GetDC. Text is
// drawn without anti-aliasing and with a transparent background, in the
// screen palette's index nearest to the text colour; unlike blits, drawing
// here is cut at the surface's edges.
class DeviceContext {
  public:
    explicit DeviceContext(Surface* surface) : surface_(surface) {}

    // Returns the font selected before.
    Font* SelectFont(Font* font);
    // Colour as 0x00BBGGRR; returns the colour set before.
    uint32_t SetTextColor(uint32_t color);

    bool TextOut(int32_t x, int32_t y, const char* text, int32_t length);
    bool GetTextExtent(const char* text, int32_t length, int32_t* width, int32_t* height);
    // Copies width x height pixels of `source` from (sourceX, sourceY) to
    // (x, y) of the surface.
    bool BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const BitmapImage& source,
                int32_t sourceX, int32_t sourceY);

  private:
    friend class Surface;
    Surface* surface_;
    bool drew_ = false;
    Font* font_ = nullptr;
    uint32_t color_ = 0;
};

}  // namespace platform
