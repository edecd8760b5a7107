#pragma once

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// The pictures of the blocking tiles: water, trees, rocks, walls, houses and
// the village and shrine furniture, each on the ground it stands on.
Image DrawObstacleTile(const Palette& palette, int tile);

}  // namespace datagen
