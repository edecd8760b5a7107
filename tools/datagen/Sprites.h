#pragma once

#include <string>

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// The 17 figures and the look of the dead (region kDeadLookRegion), each a
// 96 x 128 region of three walking frames (columns) by four directions
// (rows: up, right, down, left) on the transparent index. Regions are laid
// out six to a row in one bitmap.
Image DrawSpriteSheet(const Palette& palette);
Image DrawFigure(const Palette& palette, int type);

// The character file: the bitmap's path, then one "label x y" line per
// region, the living figures' in type order, then the dead look's.
std::string CharacterFileText();
const char* FigureLabel(int type);

}  // namespace datagen
