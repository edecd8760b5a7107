/*
 * Draws every tile number into one picture, filling the sheet left to right, then top to bottom.
 * DescribeTile turns a number into a kind of art plus its variant or neighbour bits, and that kind
 * picks the drawing routine.
 */
#include "tools/datagen/TileSheet.h"

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GroundArt.h"
#include "tools/datagen/ObstacleArt.h"
#include "tools/datagen/TileLayout.h"

namespace datagen {

Image DrawTile(const Palette& palette, int tile) {
    TileInfo info = DescribeTile(tile);
    switch (info.art) {
        case TileArt::kGrass:
            return DrawGrassTile(palette, info.variant);
        case TileArt::kFlowers:
            return DrawFlowerTile(palette, info.variant);
        case TileArt::kPatch:
            return DrawPatchTile(palette, info.patch, info.neighbours);
        case TileArt::kBridgeAcross:
            return DrawBridgeTile(palette, true);
        case TileArt::kBridgeAlong:
            return DrawBridgeTile(palette, false);
        case TileArt::kField:
            return DrawFieldTile(palette);
        case TileArt::kObstacle:
            // Obstacles pass the tile number itself, since TileInfo only tells that a tile is an
            // obstacle, not which one.
            return DrawObstacleTile(palette, tile);
    }
    return DrawGrassTile(palette, 0);
}

Image DrawTileSheet(const Palette& palette) {
    Image sheet(kSheetWidth, kSheetHeight);
    for (int tile = 0; tile < kTileCount; ++tile) {
        sheet.Paste(DrawTile(palette, tile), (tile % kSheetColumns) * kTileSize,
                    (tile / kSheetColumns) * kTileSize);
    }
    return sheet;
}

}  // namespace datagen
