// The generated pictures, palettes, sprite table and names: formats, sizes,
// colour keys, and the same bytes on every run.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "tools/bmp/BmpCodec.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"

namespace {

using namespace datagen;
using Bitmap = bmp::Picture;

// The files are generated on the first call and kept in a static, so later tests read one cached
// set instead of running the generator again. Keying by path lets a later file with the same path
// replace an earlier one; the count check in TheSameFilesOnEveryRun would then fail.
const std::map<std::string, std::vector<uint8_t>>& Files() {
    static const auto files = [] {
        std::map<std::string, std::vector<uint8_t>> byPath;
        for (auto& f : MakeGameData()) {
            byPath[f.path] = f.bytes;
        }
        return byPath;
    }();
    return files;
}

// An unknown path gives a reference to a static empty vector, so a file the generator left out
// shows up as a failed check in the calling test. Both possible results outlive the caller.
const std::vector<uint8_t>& File(const std::string& path) {
    static const std::vector<uint8_t> none;
    auto it = Files().find(path);
    return it == Files().end() ? none : it->second;
}

// These checks are non-fatal because gtest's ASSERT macros need a function returning void. The
// caller therefore carries on with whatever the decoder left in the bitmap, and the path in the
// message tells which picture was at fault.
Bitmap Read(const std::string& path) {
    Bitmap bitmap;
    std::string problem = bmp::Decode(File(path), bitmap);
    EXPECT_EQ(problem, "") << path;
    // The plain form every reader takes: 8 bits, the rows bottom-up.
    EXPECT_EQ(bitmap.bits, 8) << path;
    EXPECT_FALSE(bitmap.topDown) << path;
    return bitmap;
}

// Colour table entries are four bytes in the order blue, green, red, 0, so they are turned round
// here. Index 2 starts at byte 8: red comes from byte 10, green from 9, blue from 8.
Rgb Entry(const Bitmap& b, int index) {
    const uint8_t* e = b.colorTable.data() + index * 4;
    return {e[2], e[1], e[0]};
}

// Copies the bytes unchanged, with no decoding, so double-byte names reach the tests as the byte
// pairs stored in the file.
std::string Text(const std::string& path) {
    const auto& bytes = File(path);
    return {bytes.begin(), bytes.end()};
}

TEST(DataFiles, EveryPictureIsAnEightBitBmpOfItsSizeInTheGamePalette) {
    struct Case {
        const char* path;
        int width, height;  // 0: any
    };
    const Case cases[] = {
        {kSetupPaletteFile, 0, 0},
        {kNormalPaletteFile, 0, 0},
        {kGreyPaletteFile, 0, 0},
        {kTileSheetFile, kSheetWidth, kSheetHeight},
        {kSpriteBitmapFile, 0, 0},
        {kCursorFile, 0, 0},
        {kFrameFile, kScreenWidth, kScreenHeight},
        {kStatusPanelFile, kStatusPanelWidth, kStatusPanelHeight},
    };
    // The setup palette is the reference for the colour tables below. Its own row in the cases
    // compares it with itself; the comparison matters for the others.
    const Bitmap palette = Read(kSetupPaletteFile);
    for (const Case& c : cases) {
        Bitmap b = Read(c.path);
        if (c.width != 0) {
            EXPECT_EQ(b.width, c.width) << c.path;
            EXPECT_EQ(b.height, c.height) << c.path;
        }
        // Every picture is drawn in the screen palette, so its indices stay.
        if (std::string(c.path) != kGreyPaletteFile) {
            EXPECT_EQ(b.colorTable, palette.colorTable) << c.path;
        }
    }
}

TEST(DataFiles, PaletteColoursAreDistinctAndHoldTheFixedColours) {
    const Bitmap normal = Read(kNormalPaletteFile);
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < kColorCount; ++i) {
        Rgb c = Entry(normal, i);
        // insert gives false in second when the colour is already in the set, so the message names
        // the later index of a repeated pair.
        EXPECT_TRUE(seen.insert({c.r, c.g, c.b}).second) << "colour " << i << " repeats";
        EXPECT_EQ(normal.colorTable[i * 4 + 3], 0);
    }
    EXPECT_TRUE(seen.count({kTextOutline.r, kTextOutline.g, kTextOutline.b}));
    EXPECT_TRUE(seen.count({kTextLetters.r, kTextLetters.g, kTextLetters.b}));
    // The outline and letter colours may sit at any index, but the attack red must be at its fixed
    // one. It is tested by range, so its exact shade may change as long as it stays clearly red.
    Rgb red = Entry(normal, kAttackRed);
    EXPECT_GT(red.r, 180);
    EXPECT_LT(red.g, 90);
    EXPECT_LT(red.b, 90);
}

TEST(DataFiles, GreyPaletteIsTheLuminanceOfTheNormalOne) {
    const Bitmap normal = Read(kNormalPaletteFile);
    const Bitmap grey = Read(kGreyPaletteFile);
    for (int i = 0; i < kColorCount; ++i) {
        Rgb c = Entry(normal, i);
        Rgb g = Entry(grey, i);
        EXPECT_EQ(g.r, g.g) << i;
        EXPECT_EQ(g.g, g.b) << i;
        // The tolerance of 1.0 accepts rounding as well as truncation. A colour of 200, 100, 50
        // gives 59.8 + 58.7 + 5.7 = 124.2, so greys 124 and 125 pass and 123 fails.
        double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        EXPECT_NEAR(g.r, y, 1.0) << i;
    }
}

// The right and bottom edges are outside: a rectangle from left 10 to right 20 covers columns 10
// to 19.
bool InRect(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(DataFiles, FrameIsTransparentExactlyOverTheMapViewAndTheStatusLines) {
    const Bitmap frame = Read(kFrameFile);
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            bool open = InRect(kMapView, x, y) || InRect(kStatusLines, x, y);
            // The comparison catches both mistakes: a drawn pixel inside an opening and a key
            // pixel outside one. They are counted and checked once after the loops, so a shifted
            // frame gives one failure instead of thousands.
            wrong += open != (frame.At(x, y) == kOverlayKey) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(DataFiles, CursorAndPanelUseTheSpriteKey) {
    const Bitmap cursor = Read(kCursorFile);
    EXPECT_NE(cursor.At(0, 0), kSpriteKey) << "the arrow's tip is the top-left pixel";
    EXPECT_EQ(cursor.At(cursor.width - 1, 0), kSpriteKey);
    EXPECT_EQ(cursor.At(0, cursor.height - 1), kSpriteKey);

    const Bitmap panel = Read(kStatusPanelFile);
    EXPECT_EQ(panel.At(0, 0), kSpriteKey) << "rounded corners are transparent";
    EXPECT_NE(panel.At(panel.width / 2, panel.height / 2), kSpriteKey);
}

// The order of the regions carries meaning: a region's position in the vector is the figure type
// used by the tests below.
struct SpriteTable {
    std::string bitmap;
    std::vector<std::pair<int, int>> regions;
};

SpriteTable ReadSpriteTable() {
    SpriteTable table;
    std::istringstream in(Text(kCharacterFile));
    in >> table.bitmap;
    std::string label;
    int x = 0, y = 0;
    // Reading stops at the first record that is not a word and two numbers. A malformed line thus
    // cuts the table short, which the callers' check on the number of regions reports.
    while (in >> label >> x >> y) {
        EXPECT_LE(label.size(), 63u);
        table.regions.push_back({x, y});
    }
    return table;
}

// Seventeen living figures, then the look of the dead.
TEST(DataFiles, CharacterFileNamesTheBitmapAndEighteenRegionsInsideIt) {
    SpriteTable table = ReadSpriteTable();
    EXPECT_LE(table.bitmap.size(), static_cast<size_t>(kMaxSpritePathLength));
    EXPECT_EQ(table.bitmap, kSpriteBitmapFile);
    ASSERT_EQ(table.regions.size(), static_cast<size_t>(kSpriteRegions));
    const Bitmap sheet = Read(table.bitmap);
    for (const auto& [x, y] : table.regions) {
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        // The sum is one past the region's last column, so a region may end exactly at the sheet's
        // edge.
        EXPECT_LE(x + kSpriteRegionWidth, sheet.width);
        EXPECT_LE(y + kSpriteRegionHeight, sheet.height);
    }
}

// The dead look is one of them: no living figure repeats it.
TEST(DataFiles, EveryFrameOfEveryFigureIsDrawnAndTheFiguresDiffer) {
    SpriteTable table = ReadSpriteTable();
    ASSERT_EQ(table.regions.size(), static_cast<size_t>(kSpriteRegions));
    const Bitmap sheet = Read(table.bitmap);
    std::set<std::vector<uint8_t>> figures;
    for (int type = 0; type < kSpriteRegions; ++type) {
        auto [rx, ry] = table.regions[static_cast<size_t>(type)];
        // Gathers the pixels of the figure's whole block of frames. Two figures may share single
        // frames and still count as different; they clash when the full sequence is equal.
        std::vector<uint8_t> pixels;
        for (int frame = 0; frame < kSpriteFrames * kSpriteDirections; ++frame) {
            // A figure's frames lie in a grid with one row per direction. If a row held three
            // frames, frame 7 would be column 7 % 3 = 1 of row 7 / 3 = 2.
            int fx = rx + (frame % kSpriteFrames) * kSpriteFrameSize;
            int fy = ry + (frame / kSpriteFrames) * kSpriteFrameSize;
            int drawn = 0;
            bool edgeClear = true;
            for (int y = 0; y < kSpriteFrameSize; ++y) {
                for (int x = 0; x < kSpriteFrameSize; ++x) {
                    uint8_t p = sheet.At(fx + x, fy + y);
                    pixels.push_back(p);
                    drawn += p != kSpriteKey ? 1 : 0;
                    // The top row stays clear: the stripe variants keep it unchanged.
                    if (y == 0 && p != kSpriteKey) {
                        edgeClear = false;
                    }
                }
            }
            EXPECT_GT(drawn, 100) << "type " << type << " frame " << frame;
            EXPECT_TRUE(edgeClear) << "type " << type << " frame " << frame;
        }
        EXPECT_TRUE(figures.insert(pixels).second) << "type " << type << " repeats another";
    }
}

TEST(DataFiles, NamesAreManyDistinctShortWordsSomeInKatakana) {
    std::istringstream in(Text(kNameFile));
    std::vector<std::string> names{std::istream_iterator<std::string>(in), {}};
    EXPECT_GE(names.size(), static_cast<size_t>(kMinNameCount));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    int katakana = 0;
    for (const std::string& name : names) {
        // The limit is in bytes, so a katakana character uses two of them.
        EXPECT_LE(name.size(), static_cast<size_t>(kMaxNameLength)) << name;
        // The first byte decides which rule the name must follow. The cast matters where char is
        // signed: 0x83 would be negative there and pass for ASCII.
        auto first = static_cast<unsigned char>(name[0]);
        if (first < 0x80) {
            for (char ch : name) {
                EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(ch))) << name;
            }
            continue;
        }
        // Code page 932 pairs: katakana (0x83 0x40..0x96) or the long-vowel mark (0x81 0x5B).
        ASSERT_EQ(name.size() % 2, 0u) << "a broken double-byte name";
        for (size_t i = 0; i < name.size(); i += 2) {
            auto lead = static_cast<unsigned char>(name[i]);
            auto trail = static_cast<unsigned char>(name[i + 1]);
            // 0x7f lies within the range but is not a valid second byte in this code page.
            bool kana = lead == 0x83 && trail >= 0x40 && trail <= 0x96 && trail != 0x7f;
            bool longMark = lead == 0x81 && trail == 0x5b;
            EXPECT_TRUE(kana || longMark) << "byte pair " << i << " of a katakana name";
        }
        ++katakana;
    }
    EXPECT_GE(katakana, 50);
}

TEST(DataFiles, TheSameFilesOnEveryRun) {
    auto again = MakeGameData();
    // Files() came from a separate MakeGameData call, so state carried from one call to the next
    // would show here. Equal counts also prove that no two files share a path.
    ASSERT_EQ(again.size(), Files().size());
    for (const GameFile& f : again) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole files byte by byte.
        EXPECT_TRUE(f.bytes == File(f.path)) << f.path << " differs between runs";
    }
}

// The stream is opened as binary and read through its buffer, so whitespace and line ends stay as
// stored. A file that cannot be opened gives an empty vector, which fails the comparison with
// non-empty bytes.
std::vector<uint8_t> Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DataFiles, WrittenFilesAndTheBuildsDataMatchTheGeneratedBytes) {
    // A folder of its own, also when several builds run their tests at once.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto dir =
        std::filesystem::path(::testing::TempDir()) / ("datagen_written_" + std::to_string(stamp));
    std::filesystem::remove_all(dir);
    std::vector<GameFile> files;
    for (const auto& [path, bytes] : Files()) {
        files.push_back({path, bytes});
    }
    ASSERT_TRUE(WriteGameData(dir.string(), files));
    // Without this variable the build's own copies are not compared, and the test covers just the
    // round trip through the temporary folder.
    const char* bin = std::getenv("GWA_BIN_DIR");
    for (const auto& [path, bytes] : Files()) {
        EXPECT_TRUE(Slurp(dir / path) == bytes) << path;
        if (bin != nullptr) {
            EXPECT_TRUE(Slurp(std::filesystem::path(bin) / path) == bytes)
                << path << " in the build's bin folder is stale or missing";
        }
    }
    EXPECT_EQ(Text(kConnectionFile).substr(0, 9), "localhost");
    std::filesystem::remove_all(dir);
}

}  // namespace
