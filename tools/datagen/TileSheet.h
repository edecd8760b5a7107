#pragma once

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// The whole tile sheet: every tile number drawn as TileLayout describes it.
Image DrawTileSheet(const Palette& palette);
Image DrawTile(const Palette& palette, int tile);

}  // namespace datagen
