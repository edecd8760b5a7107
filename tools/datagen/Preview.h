#pragma once

#include <string>
#include <vector>

#include "tools/datagen/GameData.h"

namespace datagen {

// Pictures for a person to judge the generated data by, drawn from the
// files themselves: the screen as the client composes it at the start cell
// and at the revival cell (map view, figures, frame, cursor), 20 x 20-cell
// windows of the map there, a one-pixel-per-cell overview of the world and
// the sprite sheet. Written as BMP files into <root>/preview.
bool WritePreviews(const std::string& root, const std::vector<GameFile>& files);

}  // namespace datagen
