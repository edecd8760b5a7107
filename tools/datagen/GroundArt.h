#pragma once

#include <cstdint>

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"
#include "tools/datagen/TileLayout.h"

namespace datagen {

// The walkable ground tiles. Every texture repeats every 32 pixels, so
// neighbouring tiles of the same ground join without a seam, and the
// obstacle tiles paint the same grass, water and floor behind their objects.

void PaintGrass(Image& tile, const Palette& palette);
void PaintWater(Image& tile, const Palette& palette);
void PaintFloor(Image& tile, const Palette& palette);

Image DrawGrassTile(const Palette& palette, int variant);
Image DrawFlowerTile(const Palette& palette, int variant);
Image DrawPatchTile(const Palette& palette, Patch patch, uint8_t neighbours);
Image DrawBridgeTile(const Palette& palette, bool across);
Image DrawFieldTile(const Palette& palette);

}  // namespace datagen
