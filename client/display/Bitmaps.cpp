/*
 * Turns bitmap files and existing surfaces into new surfaces, and sets colour keys and the screen
 * palette. The load methods get a size, from the file header or from the caller, and then share
 * LoadPicture, which makes a surface in a free slot and copies the picture in through a drawing
 * context. Slots are used only inside; callers receive a SurfaceHandle, written once the surface
 * exists.
 */
#include <cstdio>
#include <cstring>

#include "client/display/DataFolder.h"
#include "client/display/Graphics.h"
#include "client/display/GraphicsState.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DeviceContext.h"
#include "platform/display/Surface.h"

namespace client {

namespace {

// In a BMP file the 14-byte file header and the 4-byte size field of the info header come first,
// so the width is at 18 and the height at 22.
constexpr long kSizeOffset = 18;

// Reads a little-endian signed 32-bit value; false on a short read.
bool ReadInt32(FILE* file, int32_t* value) {
    // The bytes are shifted into place one by one, so the host's byte order does not matter: 96,
    // 0, 0, 0 gives 96.
    uint8_t bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        return false;
    }
    *value = static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) |
                                  (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24));
    return true;
}

}  // namespace

bool Graphics::ReadBitmapSize(const char* path, int32_t* width, int32_t* height) {
    FILE* file = std::fopen(DataFolder::Resolve(path).c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    int32_t w = 0;
    int32_t h = 0;
    const bool read =
        std::fseek(file, kSizeOffset, SEEK_SET) == 0 && ReadInt32(file, &w) && ReadInt32(file, &h);
    // Closed before the result is tested, so a short file does not leak the handle; the out values
    // stay untouched on failure.
    std::fclose(file);
    if (!read) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

bool Graphics::CreateBlankSurface(SurfaceHandle* surface, int32_t width, int32_t height) {
    uint32_t slot = 0;
    if (!FindFreeSurfaceSlot(&slot) || !CreateSurface(slot, width, height)) {
        return false;
    }
    return SlotToHandle(slot, surface);
}

// The picture of the file, from (x, y) of it, goes to (0, 0) of a new surface
// of width by height. A picture that cannot be read leaves the surface as it
// was made, and the load still succeeds.
static bool LoadPicture(Graphics* graphics, SurfaceHandle* surface, const char* path, int32_t x,
                        int32_t y, int32_t width, int32_t height) {
    SurfaceHandle made;
    uint32_t slot = 0;
    if (!graphics->CreateBlankSurface(&made, width, height) ||
        !graphics->HandleToSlot(made, &slot)) {
        return false;
    }
    const platform::Display* display = TheGraphicsState().display;
    platform::BitmapImage image;
    if (image.Load(DataFolder::Resolve(path).c_str(), display->PrimaryPalette())) {
        platform::DeviceContext* context = nullptr;
        // GetSurfaceDC passes the surface's answer on untested, so the pointer is checked here as
        // well. The context must go back before the caller gets the handle and blits or locks the
        // surface.
        if (graphics->GetSurfaceDC(slot, &context) && context != nullptr) {
            context->BitBlt(0, 0, width, height, image, x, y);
            graphics->ReleaseSurfaceDC(slot, context);
        }
    }
    *surface = made;
    return true;
}

bool Graphics::LoadBitmap(SurfaceHandle* surface, const char* path) {
    int32_t width = 0;
    int32_t height = 0;
    return ReadBitmapSize(path, &width, &height) &&
           LoadPicture(this, surface, path, 0, 0, width, height);
}

bool Graphics::LoadBitmapSized(SurfaceHandle* surface, const char* path, uint16_t* width,
                               uint16_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    if (!ReadBitmapSize(path, &w, &h)) {
        return false;
    }
    *width = static_cast<uint16_t>(w);
    *height = static_cast<uint16_t>(h);
    // The surface gets the full 32-bit sizes; only the reported width and height are narrowed to
    // 16 bits.
    return LoadPicture(this, surface, path, 0, 0, w, h);
}

bool Graphics::LoadBitmapRegion(SurfaceHandle* surface, const char* path, int32_t x, int32_t y,
                                int32_t width, int32_t height) {
    return LoadPicture(this, surface, path, x, y, width, height);
}

bool Graphics::DuplicateSurface(uint32_t sourceKind, uint32_t sourceNumber,
                                SurfaceHandle* surface) {
    return DuplicateSurface(SurfaceHandle{sourceKind, sourceNumber}, surface);
}

bool Graphics::DuplicateSurface(SurfaceHandle source, SurfaceHandle* surface) {
    uint32_t from = 0;
    int32_t width = 0;
    int32_t height = 0;
    SurfaceHandle made;
    if (!HandleToSlot(source, &from) || !GetSurfaceSize(from, &width, &height) ||
        !CreateBlankSurface(&made, width, height)) {
        return false;
    }
    const Rect whole{0, 0, width, height};
    // The colour key is off, so pixels equal to the source's key are copied too; the key itself is
    // not set on the copy here.
    Blit(0, 0, made, &whole, source, 0);
    *surface = made;
    return true;
}

bool Graphics::SetColorKey(SurfaceHandle surface, uint8_t key) {
    uint32_t slot = 0;
    // A handle can be well formed and still name an empty slot, so both tests are needed.
    if (!HandleToSlot(surface, &slot) || SurfaceInSlot(slot) == nullptr) {
        return false;
    }
    SurfaceInSlot(slot)->SetColorKey(key);
    return true;
}

bool Graphics::GetColorKey(SurfaceHandle surface, uint8_t* key) {
    uint32_t slot = 0;
    return HandleToSlot(surface, &slot) && SurfaceInSlot(slot) != nullptr &&
           SurfaceInSlot(slot)->GetColorKey(key);
}

bool Graphics::LoadScreenPalette(const char* path) {
    // A file that cannot be read leaves the shared table as it was; the same colours are then
    // applied again and the result is still true.
    ReadColorTable(path);
    return ApplyColorTable(kScreenPaletteSlot);
}

}  // namespace client
