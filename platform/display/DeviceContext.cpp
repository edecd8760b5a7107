/*
 * Draws text and pictures into a surface's rows of palette indices. Both paths work in offsets
 * relative to the rectangle being drawn: they first narrow the range to what lies on the surface,
 * then write only that range. Text goes through the selected font's mask and the primary palette,
 * while BitBlt copies indices unchanged, so a picture must already be matched to the palette on
 * screen.
 */
#include "platform/display/DeviceContext.h"

#include <algorithm>
#include <cstring>

#include "platform/display/Bitmap.h"
#include "platform/display/Display.h"
#include "platform/display/Font.h"
#include "platform/display/Surface.h"

namespace platform {

Font* DeviceContext::SelectFont(Font* font) {
    Font* previous = font_;
    font_ = font;
    return previous;
}

uint32_t DeviceContext::SetTextColor(uint32_t color) {
    const uint32_t previous = color_;
    color_ = color;
    return previous;
}

bool DeviceContext::TextOut(int32_t x, int32_t y, const char* text, int32_t length) {
    if (font_ == nullptr || text == nullptr || length < 0) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    drew_ = true;
    const Font::Mask& mask = font_->Render(text, length);
    const Palette* palette = surface_->display_->PrimaryPalette();
    const uint8_t red = color_ & 0xFF;
    const uint8_t green = (color_ >> 8) & 0xFF;
    const uint8_t blue = (color_ >> 16) & 0xFF;
    // The index is looked up at each call, so text already drawn keeps its index when the palette
    // changes later.
    const uint8_t index = palette != nullptr ? palette->Nearest(red, green, blue) : 0;
    // Rows and columns count within the mask. At x = -3 drawing starts at mask column 3; at x =
    // 635 on a surface 640 wide it ends before column 5. A range that comes out empty draws
    // nothing.
    const int32_t top = std::max(0, -y);
    const int32_t bottom = std::min(mask.height, surface_->height_ - y);
    const int32_t left = std::max(0, -x);
    const int32_t right = std::min(mask.width, surface_->width_ - x);
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* covered = mask.covered.data() + static_cast<size_t>(row) * mask.width;
        uint8_t* out = surface_->Row(y + row) + x;
        for (int32_t column = left; column < right; ++column) {
            if (covered[column] != 0) {
                out[column] = index;
            }
        }
    }
    return true;
}

// Measures by rendering the text, so the width agrees with the mask TextOut draws. Empty text
// still has the font's cell height.
bool DeviceContext::GetTextExtent(const char* text, int32_t length, int32_t* width,
                                  int32_t* height) {
    if (font_ == nullptr || text == nullptr || length < 0) {
        return false;
    }
    *width = length == 0 ? 0 : font_->Render(text, length).width;
    *height = font_->CellHeight();
    return true;
}

bool DeviceContext::BitBlt(int32_t x, int32_t y, int32_t width, int32_t height,
                           const BitmapImage& source, int32_t sourceX, int32_t sourceY) {
    drew_ = true;
    // Cut the rectangle to what lies inside both the picture and the surface.
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = width;
    int64_t bottom = height;
    // Cutting one side moves the other along with it: with x = -5 and sourceX = 2, left becomes 5,
    // so source column 7 lands on surface column 0.
    left = std::max({left, int64_t{-x}, int64_t{-sourceX}});
    top = std::max({top, int64_t{-y}, int64_t{-sourceY}});
    right = std::min({right, int64_t{surface_->width_} - x, int64_t{source.Width()} - sourceX});
    bottom = std::min({bottom, int64_t{surface_->height_} - y, int64_t{source.Height()} - sourceY});
    for (int64_t row = top; row < bottom; ++row) {
        // Without this, a negative width would become a huge size in memcpy.
        if (left >= right) {
            break;
        }
        const uint8_t* in = source.Row(static_cast<int>(sourceY + row)) + sourceX + left;
        uint8_t* out = surface_->Row(static_cast<int>(y + row)) + x + left;
        std::memcpy(out, in, static_cast<size_t>(right - left));
    }
    return true;
}

}  // namespace platform
