#include <cstring>

#include "client/display/Graphics.h"
#include "client/display/GraphicsState.h"
#include "platform/display/DeviceContext.h"

namespace client {

namespace {

// Colours as 0x00BBGGRR.
constexpr uint32_t kOutlineColor = 0xF0FFDC;
constexpr uint32_t kLetterColor = 0xFF4242;

}  // namespace

bool Graphics::DrawText(SurfaceHandle surface, int32_t x, int32_t y, const char* text) {
    uint32_t slot = 0;
    platform::DeviceContext* context = nullptr;
    if (!HandleToSlot(surface, &slot) || !GetSurfaceDC(slot, &context)) {
        return false;
    }
    if (context == nullptr) {
        return true;
    }
    const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    platform::Font* kept = context->SelectFont(TheGraphicsState().font);
    context->SetTextColor(kOutlineColor);
    context->TextOut(x - 1, y, text, length);
    context->TextOut(x + 1, y, text, length);
    context->TextOut(x, y - 1, text, length);
    context->TextOut(x, y + 1, text, length);
    context->SetTextColor(kLetterColor);
    context->TextOut(x, y, text, length);
    context->SelectFont(kept);
    ReleaseSurfaceDC(slot, context);
    return true;
}

bool Graphics::MeasureText(const char* text, TextSize* size) {
    platform::DeviceContext* context = nullptr;
    if (!GetSurfaceDC(kPrimarySlot, &context)) {
        return false;
    }
    if (context == nullptr) {
        return true;
    }
    const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    platform::Font* kept = context->SelectFont(TheGraphicsState().font);
    int32_t width = 0;
    int32_t height = 0;
    if (context->GetTextExtent(text, length, &width, &height)) {
        size->cx = width;
        size->cy = height;
    }
    context->SelectFont(kept);
    ReleaseSurfaceDC(kPrimarySlot, context);
    return true;
}

}  // namespace client
