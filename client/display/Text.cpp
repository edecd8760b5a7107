/*
 * Draws outlined text on a surface and measures text, in either the normal or the small font of
 * the shared graphics state. The four public methods only choose font and colour; the two helpers
 * borrow a device context, select the font, do the work, then put the old font back and release
 * the context. The fonts are read from the state at each call.
 */
#include <cstring>

#include "client/display/Graphics.h"
#include "client/display/GraphicsState.h"
#include "platform/display/DeviceContext.h"

namespace client {

namespace {

// Colours as 0x00BBGGRR.
constexpr uint32_t kOutlineColor = 0xF0FFDC;
// Blue 255, green 66, red 66. DrawText uses it, while DrawSmallText takes the letter colour from
// its caller.
constexpr uint32_t kLetterColor = 0xFF4242;

}  // namespace

namespace {

bool DrawOutlined(Graphics& graphics, SurfaceHandle surface, int32_t x, int32_t y, const char* text,
                  platform::Font* font, uint32_t letterColor) {
    uint32_t slot = 0;
    platform::DeviceContext* context = nullptr;
    if (!graphics.HandleToSlot(surface, &slot) || !graphics.GetSurfaceDC(slot, &context)) {
        return false;
    }
    // Success without a context counts as done: nothing is drawn and there is nothing to release.
    if (context == nullptr) {
        return true;
    }
    const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    platform::Font* kept = context->SelectFont(font);
    // The outline is the same text drawn four times, one pixel off. For (10, 20) it goes to (9,
    // 20), (11, 20), (10, 19) and (10, 21); the letters follow at (10, 20), last so that they lie
    // on top.
    context->SetTextColor(kOutlineColor);
    context->TextOut(x - 1, y, text, length);
    context->TextOut(x + 1, y, text, length);
    context->TextOut(x, y - 1, text, length);
    context->TextOut(x, y + 1, text, length);
    context->SetTextColor(letterColor);
    context->TextOut(x, y, text, length);
    context->SelectFont(kept);
    graphics.ReleaseSurfaceDC(slot, context);
    return true;
}

// Borrows the primary surface's context without drawing on it. The size stays untouched when there
// is no context or the extent call fails, yet the result is still true, so callers should
// initialise it. The one-pixel outline is not included.
bool Measure(Graphics& graphics, const char* text, platform::Font* font, TextSize* size) {
    platform::DeviceContext* context = nullptr;
    if (!graphics.GetSurfaceDC(Graphics::kPrimarySlot, &context)) {
        return false;
    }
    if (context == nullptr) {
        return true;
    }
    const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    platform::Font* kept = context->SelectFont(font);
    int32_t width = 0;
    int32_t height = 0;
    if (context->GetTextExtent(text, length, &width, &height)) {
        size->cx = width;
        size->cy = height;
    }
    context->SelectFont(kept);
    graphics.ReleaseSurfaceDC(Graphics::kPrimarySlot, context);
    return true;
}

}  // namespace

bool Graphics::DrawText(SurfaceHandle surface, int32_t x, int32_t y, const char* text) {
    return DrawOutlined(*this, surface, x, y, text, TheGraphicsState().font, kLetterColor);
}

bool Graphics::MeasureText(const char* text, TextSize* size) {
    return Measure(*this, text, TheGraphicsState().font, size);
}

bool Graphics::DrawSmallText(SurfaceHandle surface, int32_t x, int32_t y, const char* text,
                             uint32_t letterColor) {
    return DrawOutlined(*this, surface, x, y, text, TheGraphicsState().smallFont, letterColor);
}

bool Graphics::MeasureSmallText(const char* text, TextSize* size) {
    return Measure(*this, text, TheGraphicsState().smallFont, size);
}

}  // namespace client
