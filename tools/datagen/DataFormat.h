#pragma once

// What the client expects of the files in its "dat" folder: names, sizes,
// colour keys, the tile numbering of the world map and the tiles that block.
// The generator writes to these rules and its tests read them back.

#include <cstdint>

#include "protocol/Constants.h"
#include "protocol/GameRules.h"
#include "protocol/Terrain.h"

namespace datagen {

// File names, relative to the folder the client runs in.
inline constexpr const char* kConnectionFile = "connection";
inline constexpr const char* kConnectionHost = "localhost";
inline constexpr const char* kDataFolder = "dat";
inline constexpr const char* kSetupPaletteFile = "dat/0000";
inline constexpr const char* kNormalPaletteFile = "dat/Gwcha01";
inline constexpr const char* kGreyPaletteFile = "dat/Graypal";
inline constexpr const char* kTileSheetFile = "dat/worldmap256s";
inline constexpr const char* kWorldDataFile = "dat/worlddata";
inline constexpr const char* kCharacterFile = "dat/characterfile";
inline constexpr const char* kSpriteBitmapFile = "dat/chara256.bmp";
inline constexpr const char* kCursorFile = "dat/mouse.bmp";
inline constexpr const char* kFrameFile = "dat/kabe";
inline constexpr const char* kStatusPanelFile = "dat/GwIta1_256_2";
inline constexpr const char* kNameFile = "dat/npcname";

// Sound effects: PCM WAV files, one channel of 16-bit samples at 22050 Hz,
// each short enough to finish before the next like it comes.
inline constexpr const char* kStepSoundFile = "dat/step.wav";
inline constexpr const char* kHitGivenSoundFile = "dat/hit.wav";
inline constexpr const char* kHitTakenSoundFile = "dat/hurt.wav";
inline constexpr const char* kDeathSoundFile = "dat/death.wav";
inline constexpr const char* kRevivalSoundFile = "dat/revival.wav";
inline constexpr const char* kChatSoundFile = "dat/chat.wav";
inline constexpr const char* kArrivalSoundFile = "dat/arrival.wav";
inline constexpr const char* kConnectionLostSoundFile = "dat/lost.wav";
inline constexpr int kSoundRate = 22050;
inline constexpr int kSoundBits = 16;
inline constexpr int kSoundChannels = 1;
inline constexpr int kWaveHeaderSize = 44;
// No effect is longer than this.
inline constexpr int kMaxSoundMs = 1500;

// BMP layout: 14-byte file header, 40-byte info header, then the colour table.
inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpInfoHeaderSize = 40;
inline constexpr int kColorTableOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
inline constexpr int kColorCount = 256;
inline constexpr int kColorTableSize = kColorCount * 4;
inline constexpr int kPixelDataOffset = kColorTableOffset + kColorTableSize;

// Palette indices with a fixed meaning.
inline constexpr uint8_t kOverlayKey = 0;   // transparent in the frame overlay; the cleared screen
inline constexpr uint8_t kSpriteKey = 254;  // transparent in cursor, panel and sprites
inline constexpr uint8_t kMarkedStripe = 120;  // stripes of a marked character (134 ^ 254)
inline constexpr uint8_t kAttackRed = 167;     // attack-mode outline and stripes (89 ^ 254)
inline constexpr uint8_t kHoverStripe = 181;   // stripes under the mouse (75 ^ 254)

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The two colours text is drawn in; the palette holds both exactly.
inline constexpr Rgb kTextOutline{220, 255, 240};
inline constexpr Rgb kTextLetters{66, 66, 255};

// World map: 1000 x 1000 cells of two bytes (sheet column, sheet row).
inline constexpr int kWorldSize = protocol::kWorldCells;
inline constexpr int kWorldDataSize = static_cast<int>(protocol::kWorldDataSize);
// The cells a character may stand on are protocol::kMoveMin..kMoveMax.
inline constexpr int kStartX = protocol::kStartBlock.x, kStartY = protocol::kStartBlock.y;
inline constexpr int kRevivalX = protocol::kRevivalBlock.x, kRevivalY = protocol::kRevivalBlock.y;

// Tile sheet: 33 x 32 tiles of 32 x 32 pixels; tile n sits at column n % 33, row n / 33.
inline constexpr int kTileSize = 32;
inline constexpr int kSheetColumns = protocol::kTileSheetColumns;
inline constexpr int kSheetRows = protocol::kTileSheetRows;
inline constexpr int kTileCount = protocol::kTileCount;
inline constexpr int kSheetWidth = kSheetColumns * kTileSize;
inline constexpr int kSheetHeight = kSheetRows * kTileSize;

// The tiles nobody walks through: the one rule of both programs.
using protocol::IsBlockingTile;

// Sprites: 17 living figures and the look of the dead, regions of 96 x 128
// pixels, three walking frames of 32 x 32 by four rows (up, right, down,
// left). The dead have a region of their own, after the living, so that no
// living figure looks like them.
inline constexpr int kSpriteTypes = 17;
inline constexpr int kDeadLookRegion = kSpriteTypes;
inline constexpr int kSpriteRegions = kSpriteTypes + 1;
inline constexpr int kSpriteFrameSize = 32;
inline constexpr int kSpriteFrames = 3;
inline constexpr int kSpriteDirections = 4;
inline constexpr int kSpriteRegionWidth = kSpriteFrames * kSpriteFrameSize;
inline constexpr int kSpriteRegionHeight = kSpriteDirections * kSpriteFrameSize;
inline constexpr int kMaxSpritePathLength = 37;

// Screen layout the frame overlay leaves open.
inline constexpr int kScreenWidth = protocol::kScreenWidth;
inline constexpr int kScreenHeight = protocol::kScreenHeight;
struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
};
inline constexpr Rect kMapView{32, 32, 448, 448};
inline constexpr Rect kStatusLines{470, 100, 620, 180};

inline constexpr int kStatusPanelWidth = 192;
inline constexpr int kStatusPanelHeight = 256;

// Names: the client takes one of the first protocol::kNameWordsUsed words;
// the file holds more, each at most 20 bytes.
inline constexpr int kMinNameCount = 600;
static_assert(kMinNameCount >= static_cast<int>(protocol::kNameWordsUsed));
inline constexpr int kMaxNameLength = 20;

}  // namespace datagen
