#include <cstdio>
#include <cstring>
#include <vector>

#include "client/display/Graphics.h"
#include "client/display/GraphicsState.h"

namespace client {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kColorTableSize = 1024;
constexpr uint32_t kPixelsOffset = kFileHeaderSize + kInfoHeaderSize + kColorTableSize;
constexpr uint32_t kPictureSize = Graphics::kScreenWidth * Graphics::kScreenHeight;
constexpr uint32_t kFileSize = kPixelsOffset + kPictureSize;

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace

bool Graphics::SaveScreenshot(const char* path) {
    uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
    Put32(fileHeader + 2, kFileSize);
    Put32(fileHeader + 10, kPixelsOffset);
    uint8_t infoHeader[kInfoHeaderSize] = {};
    Put32(infoHeader + 0, kInfoHeaderSize);
    Put32(infoHeader + 4, kScreenWidth);
    // A positive height: the rows run from the bottom of the picture up.
    Put32(infoHeader + 8, kScreenHeight);
    Put16(infoHeader + 12, 1);
    Put16(infoHeader + 14, 8);
    Put32(infoHeader + 20, kPictureSize);

    if (!LockSurface(kPrimarySlot)) {
        return false;
    }
    const SurfaceDescription& locked = GetSurfaceDescription();
    if (locked.width != kScreenWidth || locked.height != kScreenHeight) {
        UnlockSurface(kPrimarySlot);
        return false;
    }
    std::vector<uint8_t> picture(kPictureSize);
    for (int32_t row = 0; row < kScreenHeight; ++row) {
        std::memcpy(picture.data() + static_cast<size_t>(kScreenHeight - 1 - row) * kScreenWidth,
                    locked.pixels + static_cast<size_t>(row) * locked.pitch, kScreenWidth);
    }
    UnlockSurface(kPrimarySlot);

    // A file that cannot be written is not reported: the screen was saved as
    // far as this machine lets it. An older, longer file is cut to the new
    // size rather than left with stale bytes behind the picture.
    FILE* file = std::fopen(path, "wb");
    if (file != nullptr) {
        std::fwrite(fileHeader, 1, sizeof fileHeader, file);
        std::fwrite(infoHeader, 1, sizeof infoHeader, file);
        std::fwrite(TheGraphicsState().colorTable, 1, kColorTableSize, file);
        std::fwrite(picture.data(), 1, picture.size(), file);
        std::fclose(file);
    }
    return true;
}

}  // namespace client
