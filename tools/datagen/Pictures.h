#pragma once

#include "tools/datagen/Image.h"
#include "tools/datagen/Palette.h"

namespace datagen {

// The arrow cursor, its tip on the top-left pixel, on the transparent index.
Image DrawCursor(const Palette& palette);
// The 640 x 480 frame over the game: index 0 exactly where the map view and
// the status lines show through, a carved frame and a side panel elsewhere.
Image DrawScreenFrame(const Palette& palette);
// The 192 x 256 status panel: a parchment sheet on the transparent index.
Image DrawStatusPanel(const Palette& palette);
// The 64 x 64 desktop icon: the first figure facing the player, twice its
// size, on a round patch of grass; the transparent index around it.
Image DrawIcon(const Palette& palette);
// A 16 x 16 swatch of all 256 colours, the picture the palette files carry.
Image DrawPaletteSwatch();

}  // namespace datagen
