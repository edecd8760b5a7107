/*
 * Builds the client's data files in memory and writes them out as a separate step, so the set can
 * be examined without touching the disk. MakeGameData pairs paths from DataFormat.h with bytes
 * from the drawing, naming, world and sound code; WriteGameData puts that list under a folder.
 */
#include "tools/datagen/GameData.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/datagen/Bmp.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Names.h"
#include "tools/datagen/Palette.h"
#include "tools/datagen/Pictures.h"
#include "tools/datagen/Sounds.h"
#include "tools/datagen/Sprites.h"
#include "tools/datagen/TileSheet.h"
#include "tools/datagen/WorldPlan.h"
#include "tools/datagen/WorldTiles.h"

namespace datagen {

namespace {

// The characters go in as they are, with no terminating zero.
std::vector<uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<GameFile> MakeGameData() {
    const Palette palette = Palette::Game();
    // One swatch serves three files: the grey one has the same pixel indices and differs in its
    // colour table.
    const Image swatch = DrawPaletteSwatch();
    std::vector<GameFile> files;
    files.push_back({kSetupPaletteFile, EncodeBmp(swatch, palette)});
    files.push_back({kNormalPaletteFile, EncodeBmp(swatch, palette)});
    files.push_back({kGreyPaletteFile, EncodeBmp(swatch, palette.Grey())});
    files.push_back({kTileSheetFile, EncodeBmp(DrawTileSheet(palette), palette)});
    files.push_back({kWorldDataFile, EncodeWorldData(WorldPlan(kWorldSeed))});
    files.push_back({kCharacterFile, Text(CharacterFileText())});
    files.push_back({kSpriteBitmapFile, EncodeBmp(DrawSpriteSheet(palette), palette)});
    files.push_back({kCursorFile, EncodeBmp(DrawCursor(palette), palette)});
    files.push_back({kFrameFile, EncodeBmp(DrawScreenFrame(palette), palette)});
    files.push_back({kStatusPanelFile, EncodeBmp(DrawStatusPanel(palette), palette)});
    files.push_back({kNameFile, Text(NameFileText(MakeNames()))});
    files.push_back({kConnectionFile, Text(std::string(kConnectionHost) + "\n")});
    // The list returned lives until the loop ends, so its entries can be moved from instead of
    // copied.
    for (GameFile& sound : MakeSounds()) {
        files.push_back(std::move(sound));
    }
    return files;
}

bool WriteGameData(const std::string& root, const std::vector<GameFile>& files) {
    std::error_code error;
    // Makes `root` too if it is missing, which the connection file needs as it lies outside "dat".
    // Folders that exist already are no error, and failures come back in `error` instead of being
    // thrown.
    std::filesystem::create_directories(std::filesystem::path(root) / kDataFolder, error);
    if (error) {
        std::fprintf(stderr, "datagen: cannot create %s/%s: %s\n", root.c_str(), kDataFolder,
                     error.message().c_str());
        return false;
    }
    for (const GameFile& file : files) {
        // The file's path must be relative: joining an absolute one would discard `root`.
        std::string path = (std::filesystem::path(root) / file.path).string();
        if (!WriteBytes(path, file.bytes)) {
            std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
            // Stops at the first failure; files written before it stay on disk.
            return false;
        }
    }
    return true;
}

}  // namespace datagen
