/*
 * Keeps a painted picture of the cells around a centre and copies it to the back buffer. Draw
 * works out the square's first cell, has Paint redo the picture if that cell has changed, and then
 * blits it. ScreenPoint uses the same first cell, so its answers match the picture last painted.
 */
#include "client/world/MiniMap.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace client {

MiniMap::MiniMap(WorldMap& worldMap) : worldMap_(worldMap) {}

MiniMap::~MiniMap() {
    if (made_) {
        ReleaseSurface(picture_);
    }
}

int32_t MiniMap::FirstCell(int32_t centre) {
    return std::clamp(centre - kCells / 2, 0, WorldMap::kMapCells - kCells);
}

bool MiniMap::Draw(uint16_t centreX, uint16_t centreY) {
    if (!made_) {
        // After a failure made_ stays false, so the next Draw tries again and the destructor has
        // nothing to release.
        if (!CreateBlankSurface(&picture_, kPixels, kPixels)) {
            return false;
        }
        made_ = true;
    }
    const int32_t firstX = FirstCell(centreX);
    const int32_t firstY = FirstCell(centreY);
    // FirstCell never returns -1, the starting value, so the first Draw always paints.
    if ((firstX != firstX_ || firstY != firstY_) && !Paint(firstX, firstY)) {
        return false;
    }
    return Blit(kShownAt, kShownAt, SurfaceHandle{BackBuffer, 0}, nullptr, picture_, 0);
}

// Each cell a square of its tile's colour. The colours are looked up first
// (the first look-up counts every tile's, locking each), then written in one
// lock of the picture.
bool MiniMap::Paint(int32_t firstX, int32_t firstY) {
    std::vector<uint8_t> colors(static_cast<size_t>(kCells) * kCells);
    for (int32_t j = 0; j < kCells; ++j) {
        for (int32_t i = 0; i < kCells; ++i) {
            colors[static_cast<size_t>(j) * kCells + i] = worldMap_.GetCellColor(
                static_cast<uint16_t>(firstX + i), static_cast<uint16_t>(firstY + j));
        }
    }
    uint32_t slot = 0;
    if (!HandleToSlot(picture_, &slot) || !LockSurface(slot)) {
        return false;
    }
    const SurfaceDescription& locked = GetSurfaceDescription();
    for (int32_t y = 0; y < kPixels; ++y) {
        // Rows are pitch bytes apart, which may be more than the picture's width.
        uint8_t* row = locked.pixels + static_cast<ptrdiff_t>(y) * locked.pitch;
        // With two pixels to a cell, pixel rows 0 and 1 both read cell row 0.
        const uint8_t* cells = colors.data() + static_cast<size_t>(y / kCellPixels) * kCells;
        for (int32_t x = 0; x < kPixels; ++x) {
            row[x] = cells[x / kCellPixels];
        }
    }
    UnlockSurface(slot);
    // Stored only once the pixels are written; after a failed lock the old values remain and a
    // later Draw for the new square paints again.
    firstX_ = firstX;
    firstY_ = firstY;
    return true;
}

bool MiniMap::ScreenPoint(uint16_t x, uint16_t y, int32_t* screenX, int32_t* screenY) const {
    // A negative first cell means that nothing has been painted yet.
    if (firstX_ < 0 || x < firstX_ || x >= firstX_ + kCells || y < firstY_ ||
        y >= firstY_ + kCells) {
        return false;
    }
    *screenX = kShownAt + (x - firstX_) * kCellPixels;
    *screenY = kShownAt + (y - firstY_) * kCellPixels;
    return true;
}

}  // namespace client
