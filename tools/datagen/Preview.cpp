/*
 * Turns the generated files, still in memory, back into pictures and saves them as bitmaps.
 * WritePreviews first has Load look up and decode the inputs into one Sources. Screen, Window and
 * Overview then read only from that, each returning a new image of palette indices. Load must
 * succeed before any of them runs, because they index its world bytes and sprite regions without
 * checking. The palette comes in only at the end, when the finished images are encoded.
 */
#include "tools/datagen/Preview.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "tools/datagen/Bmp.h"
#include "tools/datagen/DataFormat.h"

namespace datagen {

namespace {

// Returns a pointer into `files`, valid as long as that vector is not changed, or null when no
// entry has exactly this path.
const std::vector<uint8_t>* Find(const std::vector<GameFile>& files, const std::string& path) {
    for (const GameFile& f : files) {
        if (f.path == path) {
            return &f.bytes;
        }
    }
    return nullptr;
}

// Wraps around the world's edges, so x = -1 reads column kWorldSize - 1. One kWorldSize is added
// before the remainder, which covers coordinates down to -kWorldSize but no lower.
int TileAt(const std::vector<uint8_t>& world, int x, int y) {
    x = (x + kWorldSize) % kWorldSize;
    y = (y + kWorldSize) % kWorldSize;
    // Two bytes a cell, row by row: the sheet column first, then the sheet row. Bytes 3 and 2 give
    // tile 2 * kSheetColumns + 3.
    size_t at = (static_cast<size_t>(y) * kWorldSize + x) * 2;
    return world[at + 1] * kSheetColumns + world[at];
}

// The first cell may lie outside the world, since TileAt wraps it. The tile number is split back
// into sheet column and row, and the square is pasted without a key, so each tile covers what was
// there.
void DrawCells(Image& out, const Image& sheet, const std::vector<uint8_t>& world, int firstX,
               int firstY, int columns, int rows, int atX, int atY) {
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            int tile = TileAt(world, firstX + i, firstY + j);
            Image square = sheet.Crop((tile % kSheetColumns) * kTileSize,
                                      (tile / kSheetColumns) * kTileSize, kTileSize, kTileSize);
            out.Paste(square, atX + i * kTileSize, atY + j * kTileSize);
        }
    }
}

struct Sources {
    Image sheet, sprites, frame, cursor;
    std::vector<uint8_t> world;
    std::vector<std::pair<int, int>> regions;  // sprite regions by type
};

// Fills `s` and returns false if a file is absent, a bitmap does not decode or the region count is
// wrong. On failure `s` may be partly filled.
bool Load(const std::vector<GameFile>& files, Sources& s) {
    const auto* sheet = Find(files, kTileSheetFile);
    const auto* sprites = Find(files, kSpriteBitmapFile);
    const auto* frame = Find(files, kFrameFile);
    const auto* cursor = Find(files, kCursorFile);
    const auto* world = Find(files, kWorldDataFile);
    const auto* table = Find(files, kCharacterFile);
    if (!sheet || !sprites || !frame || !cursor || !world || !table ||
        !DecodeBmp(*sheet, s.sheet) || !DecodeBmp(*sprites, s.sprites) ||
        !DecodeBmp(*frame, s.frame) || !DecodeBmp(*cursor, s.cursor)) {
        return false;
    }
    s.world = *world;
    std::istringstream text(std::string(table->begin(), table->end()));
    std::string path, label;
    // The table opens with a path, which is read only to step past it. What follows is records of
    // a label without spaces, x and y.
    text >> path;
    int x = 0, y = 0;
    while (text >> label >> x >> y) {
        s.regions.push_back({x, y});
    }
    // Reading stops at the first record that does not parse, so a damaged table shows up here as
    // too few regions. Screen relies on this count when it indexes them.
    return static_cast<int>(s.regions.size()) == kSpriteRegions;
}

// The screen as the frame loop composes it: map view, characters standing
// on the walkable cells nearby, the player in the middle, frame and cursor.
Image Screen(const Sources& s, int cx, int cy, bool ghost) {
    Image screen(kScreenWidth, kScreenHeight, kOverlayKey);
    // Drawn 15 cells square with (cx, cy) at cell 7, then cut to the inner 13, which leaves the
    // player at cell 6, still the middle.
    Image view(15 * kTileSize, 15 * kTileSize);
    DrawCells(view, s.sheet, s.world, cx - 7, cy - 7, 15, 15, 0, 0);
    int type = 0;
    // Tries every second row and every third column, 7 * 5 = 35 places at most. `type` moves on
    // only when a figure is placed, so a blocked cell costs a place but skips no type; with too
    // few open cells the last types are not shown.
    for (int j = 1; j < 14 && type < kSpriteTypes; j += 2) {
        for (int i = 1; i < 14 && type < kSpriteTypes; i += 3) {
            int tile = TileAt(s.world, cx - 7 + i, cy - 7 + j);
            if (IsBlockingTile(tile) || (i == 7 && j == 7)) {
                continue;
            }
            // For a ghost screen all the figures share one region, while `type` still counts them
            // and turns them through the four direction rows.
            int t = ghost ? kDeadLookRegion : type;
            int dirRow = (type % 4) * kSpriteFrameSize;
            Image figure =
                s.sprites.Crop(s.regions[t].first + kSpriteFrameSize, s.regions[t].second + dirRow,
                               kSpriteFrameSize, kSpriteFrameSize);
            view.Paste(figure, i * kTileSize, j * kTileSize, kSpriteKey);
            ++type;
        }
    }
    Image player = s.sprites.Crop(s.regions[0].first, s.regions[0].second + 2 * kSpriteFrameSize,
                                  kSpriteFrameSize, kSpriteFrameSize);
    view.Paste(player, 7 * kTileSize, 7 * kTileSize, kSpriteKey);
    // The crop drops the one-cell border, and the frame pasted next leaves the view visible only
    // where it holds kOverlayKey. The cursor goes last to lie on top.
    screen.Paste(view.Crop(kTileSize, kTileSize, 13 * kTileSize, 13 * kTileSize), kMapView.left,
                 kMapView.top);
    screen.Paste(s.frame, 0, 0, kOverlayKey);
    screen.Paste(s.cursor, 300, 200, kSpriteKey);
    return screen;
}

// With an even 20 cells there is no exact middle: (cx, cy) lands at column and row 10, with ten
// cells before it and nine after.
Image Window(const Sources& s, int cx, int cy) {
    Image out(20 * kTileSize, 20 * kTileSize);
    DrawCells(out, s.sheet, s.world, cx - 10, cy - 10, 20, 20, 0, 0);
    return out;
}

Image Overview(const Sources& s) {
    // Each cell in the colour at the middle of its tile.
    Image out(kWorldSize, kWorldSize);
    for (int y = 0; y < kWorldSize; ++y) {
        for (int x = 0; x < kWorldSize; ++x) {
            int tile = TileAt(s.world, x, y);
            out.Set(x, y,
                    s.sheet.Get((tile % kSheetColumns) * kTileSize + 16,
                                (tile / kSheetColumns) * kTileSize + 12));
        }
    }
    return out;
}

}  // namespace

// Stops at the first picture that cannot be written; those already saved stay on disk.
bool WritePreviews(const std::string& root, const std::vector<GameFile>& files) {
    Sources s;
    if (!Load(files, s)) {
        std::fprintf(stderr, "datagen: the generated files do not read back\n");
        return false;
    }
    const Palette palette = Palette::Game();
    std::filesystem::path dir = std::filesystem::path(root) / "preview";
    std::error_code error;
    // The error_code overload does not throw when the directory cannot be made. The code is not
    // examined, and the writes below do the reporting.
    std::filesystem::create_directories(dir, error);
    // All the pictures are composed before the first is written. The road window is centred three
    // columns right of the start, halfway down between the start and revival rows.
    const std::pair<const char*, Image> pictures[] = {
        {"screen_start.bmp", Screen(s, kStartX, kStartY, false)},
        {"screen_revival.bmp", Screen(s, kRevivalX, kRevivalY, true)},
        {"map_start.bmp", Window(s, kStartX, kStartY)},
        {"map_revival.bmp", Window(s, kRevivalX, kRevivalY)},
        {"map_road.bmp", Window(s, kStartX + 3, (kStartY + kRevivalY) / 2)},
        {"overview.bmp", Overview(s)},
        {"sprites.bmp", s.sprites},
    };
    for (const auto& [name, image] : pictures) {
        if (!WriteBytes((dir / name).string(), EncodeBmp(image, palette))) {
            std::fprintf(stderr, "datagen: cannot write %s\n", (dir / name).string().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace datagen
