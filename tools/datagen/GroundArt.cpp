/*
 * Computes 32 x 32 ground tiles from seeded hashes and noise, so the same arguments give the same
 * picture. The small functions ending in At return the palette index of one pixel and wrap their
 * coordinates, which makes the textures periodic. Grass, flower and patch tiles start from
 * PaintGrass and draw over it. For a patch, the neighbour bits become a coarse mask, PatchShape
 * smooths it, and PatchPixel textures or outlines what lies inside.
 */
#include "tools/datagen/GroundArt.h"

#include <array>
#include <cmath>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"

namespace datagen {

namespace {

constexpr int T = kTileSize;

// The remainder keeps the sign of v, so -1 % T is -1; adding T and reducing again gives 31.
int Wrap(int v) {
    return ((v % T) + T) % T;
}

// Periodic noise in [-0.5, 0.5] with features `cell` pixels wide.
double Texture(uint64_t seed, int x, int y, int cell) {
    // T / cell is the noise period in cells, 4 for a cell of 8, so the pattern closes at the tile
    // border. The cell width has to divide T for this to hold.
    ValueNoise noise(seed, T / cell);
    return noise.Fractal(static_cast<double>(Wrap(x)) / cell, static_cast<double>(Wrap(y)) / cell,
                         2) -
           0.5;
}

double Grain(uint64_t seed, int x, int y) {
    return HashUnit(seed, Wrap(x), Wrap(y)) - 0.5;
}

uint8_t GrassAt(const Palette& p, int x, int y) {
    double t = 0.48 + 0.30 * Texture(11, x, y, 8) + 0.12 * Grain(12, x, y);
    // Short blades: a light pixel with a dark one under it.
    if (HashUnit(13, Wrap(x), Wrap(y)) < 0.05) {
        t += 0.22;
    } else if (HashUnit(13, Wrap(x), Wrap(y - 1)) < 0.05) {
        // The test asks, with the same seed, whether the pixel one row up is a blade. Row 0 looks
        // at row 31 through Wrap, and a blade right under another stays light because the light
        // case comes first.
        t -= 0.20;
    }
    return p.Tone(Ramp::kGrass, t);
}

uint8_t WaterAt(const Palette& p, int x, int y) {
    double t = 0.42 + 0.22 * Texture(21, x, y, 16) + 0.05 * Grain(22, x, y);
    // Wave crests: short horizontal light strokes with a darker trough below.
    for (int k = 0; k < 4; ++k) {
        // Looking back up to three pixels turns one start pixel into a stroke of four: a start at
        // x = 30 lights 30, 31, 0 and 1. The break keeps overlapping strokes from adding up.
        if (HashUnit(23, Wrap(x - k), Wrap(y)) < 0.012) {
            t += 0.30;
            break;
        }
        if (HashUnit(23, Wrap(x - k), Wrap(y - 1)) < 0.012) {
            t -= 0.10;
            break;
        }
    }
    return p.Tone(Ramp::kWater, t);
}

uint8_t FloorAt(const Palette& p, int x, int y) {
    // Slabs of 16 x 16 in rows offset by half a slab.
    int wx = Wrap(x);
    int wy = Wrap(y);
    int row = wy / 16;
    // Odd rows shift by 8 and wrap, so columns 24 to 31 and 0 to 7 form one slab across the tile
    // border: x = 24 gives sx = 0 and x = 0 gives sx = 8.
    int sx = Wrap(wx + (row % 2) * 8);
    int lx = sx % 16;
    int ly = wy % 16;
    if (lx == 15 || ly == 15) {
        return p.Tone(Ramp::kStone, 0.38);
    }
    // Numbers the four slabs 0 to 3. Using sx and not wx gives both halves of a slab cut by the
    // border the same brightness.
    int slab = sx / 16 + row * 2;
    double t = 0.66 + 0.10 * (HashUnit(31, slab, 0) - 0.5) + 0.06 * Grain(32, x, y);
    if (lx == 0 || ly == 0) {
        t += 0.10;
    } else if (lx == 14 || ly == 14) {
        t -= 0.10;
    }
    return p.Tone(Ramp::kStone, t);
}

uint8_t DirtAt(const Palette& p, int x, int y) {
    double t = 0.55 + 0.25 * Texture(41, x, y, 8) + 0.14 * Grain(42, x, y);
    if (HashUnit(43, Wrap(x), Wrap(y)) < 0.025) {
        return p.Tone(Ramp::kStone, 0.55);  // a pebble
    }
    return p.Tone(Ramp::kDirt, t);
}

uint8_t SandAt(const Palette& p, int x, int y) {
    double t = 0.55 + 0.25 * Texture(51, x, y, 8) + 0.16 * Grain(52, x, y);
    return p.Tone(Ramp::kSand, t);
}

template <typename F>
void PaintWith(Image& tile, F at) {
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            tile.Set(x, y, at(x, y));
        }
    }
}

// A patch cell's shape: the centre square always, a 16-pixel arm towards
// each neighbour in the patch, the corner where both sides and the diagonal
// are in it; then softened (box blur and threshold with a little periodic
// wobble) so that the edges are round and not ruled.
constexpr int kMargin = 8;
constexpr int kBlur = 4;
constexpr int kReach = kBlur + 1;  // the shape is also needed one pixel beyond the tile

// i and j are the cell's offset from this tile. The range test has to come before the lookup,
// since the table covers offsets -1 to 1.
bool CellInPatch(uint8_t n, int i, int j) {
    if (i == 0 && j == 0) {
        return true;
    }
    static constexpr uint8_t bits[3][3] = {
        {kNorthWest, kNorth, kNorthEast}, {kWest, 0, kEast}, {kSouthWest, kSouth, kSouthEast}};
    if (i < -1 || i > 1 || j < -1 || j > 1) {
        return false;
    }
    return (n & bits[j + 1][i + 1]) != 0;
}

int Zone(int local) {
    return local < kMargin ? -1 : (local >= T - kMargin ? 1 : 0);
}

// A margin pixel counts as patch when the cell beyond that margin is patch too; a corner pixel
// needs both side cells and the diagonal. With east alone set, (28, 16) is in, while (28, 4) also
// needs north and is out. Pixels beyond the tile are judged from their own cell, so two tiles
// agree near a shared border.
bool ZoneInPatch(uint8_t n, int px, int py) {
    int i = px < 0 ? -1 : (px >= T ? 1 : 0);
    int j = py < 0 ? -1 : (py >= T ? 1 : 0);
    int zx = Zone(px - i * T);
    int zy = Zone(py - j * T);
    return CellInPatch(n, i, j) && CellInPatch(n, i + zx, j) && CellInPatch(n, i, j + zy) &&
           CellInPatch(n, i + zx, j + zy);
}

constexpr int kShapeSize = T + 2;  // pixels -1 .. 32

// Marks the zones on a 42 x 42 map with 5 spare pixels on each side, averages them over 9 x 9
// windows and cuts at about one half. The result includes one pixel around the tile, hence the + 1
// in its indices.
std::array<std::array<bool, kShapeSize>, kShapeSize> PatchShape(uint8_t n, uint64_t seed) {
    constexpr int kZoneSize = T + 2 * kReach;
    std::array<std::array<int, kZoneSize>, kZoneSize> zones{};
    for (int y = 0; y < kZoneSize; ++y) {
        for (int x = 0; x < kZoneSize; ++x) {
            zones[y][x] = ZoneInPatch(n, x - kReach, y - kReach) ? 1 : 0;
        }
    }
    std::array<std::array<bool, kShapeSize>, kShapeSize> shape{};
    ValueNoise wobble(seed, 4);
    for (int y = -1; y <= T; ++y) {
        for (int x = -1; x <= T; ++x) {
            int sum = 0;
            for (int dy = -kBlur; dy <= kBlur; ++dy) {
                for (int dx = -kBlur; dx <= kBlur; ++dx) {
                    sum += zones[y + dy + kReach][x + dx + kReach];
                }
            }
            double area = (2 * kBlur + 1) * (2 * kBlur + 1);
            // Wrapping gives pixel -1 the wobble of pixel 31, the value the neighbouring tile uses
            // there, so the outlines meet at the border.
            double w = wobble.At(Wrap(x) / 8.0, Wrap(y) / 8.0) - 0.5;
            // With w between -0.5 and 0.5 the cut moves between 0.36 and 0.64. At a straight edge
            // the window holds whole columns, 5 of 9 giving 0.56 and 4 of 9 giving 0.44, so the
            // wobble shifts the edge by about a pixel.
            shape[y + 1][x + 1] = sum / area >= 0.5 + 0.28 * w;
        }
    }
    return shape;
}

uint8_t PatchPixel(const Palette& p, Patch patch, int x, int y, bool edge) {
    switch (patch) {
        case Patch::kPath:
            return edge ? p.Tone(Ramp::kDirt, 0.30) : DirtAt(p, x, y);
        case Patch::kSand:
            return edge ? p.Tone(Ramp::kSand, 0.30) : SandAt(p, x, y);
        case Patch::kFloor:
            return edge ? p.Tone(Ramp::kStone, 0.30) : FloorAt(p, x, y);
    }
    return 0;
}

void PaintFlower(Image& tile, const Palette& p, int x, int y, uint8_t petal, uint8_t centre) {
    tile.Set(x, y + 2, p.Tone(Ramp::kGrass, 0.15));  // stem shadow
    tile.Set(x - 1, y, petal);
    tile.Set(x + 1, y, petal);
    tile.Set(x, y - 1, petal);
    tile.Set(x, y + 1, petal);
    tile.Set(x, y, centre);
    tile.Set(x - 1, y - 1, petal);  // a fuller bloom: the corners half in petal colour
    tile.Set(x + 1, y + 1, petal);
}

}  // namespace

void PaintGrass(Image& tile, const Palette& palette) {
    PaintWith(tile, [&](int x, int y) { return GrassAt(palette, x, y); });
}

void PaintWater(Image& tile, const Palette& palette) {
    PaintWith(tile, [&](int x, int y) { return WaterAt(palette, x, y); });
}

void PaintFloor(Image& tile, const Palette& palette) {
    PaintWith(tile, [&](int x, int y) { return FloorAt(palette, x, y); });
}

Image DrawGrassTile(const Palette& p, int variant) {
    Image tile(T, T);
    PaintGrass(tile, p);
    // One seed per variant. Each draw moves the generator on, so an added call changes the marks
    // that follow it.
    Rng rng(100 + static_cast<uint64_t>(variant));
    // Variants 0 and 1 stay plain so that meadows do not look busy.
    int tufts = variant < 2 ? 0 : (variant < 5 ? 3 : 1);
    for (int i = 0; i < tufts; ++i) {
        int x = rng.Between(4, 26);
        int y = rng.Between(5, 26);
        uint8_t dark = p.Tone(Ramp::kGrass, 0.18);
        uint8_t light = p.Tone(Ramp::kGrass, 0.80);
        tile.Set(x, y, dark);
        tile.Set(x - 1, y - 1, light);
        tile.Set(x - 2, y - 2, light);
        tile.Set(x + 1, y - 1, light);
        tile.Set(x + 2, y - 2, light);
        tile.Set(x, y - 1, dark);
        tile.Set(x, y - 2, light);
        tile.Set(x, y - 3, light);
    }
    if (variant == 5 || variant == 6) {  // pebbles
        for (int i = 0; i < 3; ++i) {
            int x = rng.Between(4, 27);
            int y = rng.Between(4, 27);
            tile.FillRect(x, y, 2, 2, p.Tone(Ramp::kStone, 0.60));
            tile.Set(x, y, p.Tone(Ramp::kStone, 0.85));
            tile.Set(x + 1, y + 2, p.Tone(Ramp::kGrass, 0.12));
        }
    }
    if (variant == 7) {  // clover
        for (int i = 0; i < 4; ++i) {
            int x = rng.Between(4, 27);
            int y = rng.Between(4, 27);
            uint8_t leaf = p.Tone(Ramp::kGreen, 0.75);
            tile.Set(x, y, leaf);
            tile.Set(x + 1, y, leaf);
            tile.Set(x, y + 1, leaf);
            tile.Set(x + 1, y + 1, p.Tone(Ramp::kGrass, 0.2));
        }
    }
    return tile;
}

// variant must be 0 to 7, since it indexes the table of kinds unchecked. In the mixed tiles the
// odd flowers use kind variant - 5, so variant 6 adds kind 1 and variant 7 adds kind 2.
Image DrawFlowerTile(const Palette& p, int variant) {
    Image tile(T, T);
    PaintGrass(tile, p);
    struct Colors {
        Ramp petal;
        double tone;
        Ramp centre;
        double centreTone;
    };
    const Colors kinds[] = {
        {Ramp::kBone, 1.0, Ramp::kGold, 0.7},  {Ramp::kGold, 0.85, Ramp::kOrange, 0.4},
        {Ramp::kPink, 0.7, Ramp::kGold, 0.9},  {Ramp::kPurple, 0.7, Ramp::kBone, 1.0},
        {Ramp::kRed, 0.6, Ramp::kGold, 0.9},   {Ramp::kBlue, 0.75, Ramp::kBone, 1.0},
        {Ramp::kOrange, 0.7, Ramp::kRed, 0.3}, {Ramp::kBone, 1.0, Ramp::kPink, 0.6},
    };
    Rng rng(200 + static_cast<uint64_t>(variant));
    int count = rng.Between(7, 10);
    for (int i = 0; i < count; ++i) {
        // Variants 6 and 7 mix two kinds of flowers.
        const Colors& c = kinds[(variant >= 6 && i % 2) ? (variant - 5) : variant];
        int x = rng.Between(3, 28);
        int y = rng.Between(3, 26);
        PaintFlower(tile, p, x, y, p.Tone(c.petal, c.tone), p.Tone(c.centre, c.centreTone));
    }
    return tile;
}

Image DrawPatchTile(const Palette& p, Patch patch, uint8_t neighbours) {
    Image tile(T, T);
    PaintGrass(tile, p);
    // The seed depends on the patch kind alone, so tiles of one patch share a wobble and their
    // edges line up.
    auto shape = PatchShape(neighbours, 60 + static_cast<uint64_t>(patch));
    auto inside = [&](int x, int y) { return shape[y + 1][x + 1]; };
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            if (inside(x, y)) {
                // The shape's extra ring lets border pixels look into the next tile, so no outline
                // is drawn where the patch continues there.
                bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                            !inside(x, y + 1);
                tile.Set(x, y, PatchPixel(p, patch, x, y, edge));
            } else if (inside(x, y - 1) || inside(x - 1, y)) {
                // A soft shadow on the grass along the patch's lower and right edges.
                tile.Set(x, y, p.Tone(Ramp::kGrass, 0.22));
            }
        }
    }
    return tile;
}

Image DrawBridgeTile(const Palette& p, bool across) {
    // The deck is drawn for a way running east-west on a clear layer, then
    // laid (turned for north-south) over the water.
    Image deck(T, T, kSpriteKey);
    const int top = 5;
    const int bottom = 26;
    deck.FillRect(0, bottom + 1, T, 3, p.Tone(Ramp::kWater, 0.15));  // the deck's shadow
    for (int x = 0; x < T; ++x) {
        int plank = x / 4;
        for (int y = top; y <= bottom; ++y) {
            double t = 0.55 + 0.12 * (HashUnit(71, plank, 0) - 0.5) + 0.06 * Grain(72, x, y);
            if (x % 4 == 3) {
                t = 0.25;  // gap between planks
            }
            deck.Set(x, y, p.Tone(Ramp::kWood, t));
        }
        deck.Set(x, top, p.Tone(Ramp::kWood, 0.85));  // rails
        deck.Set(x, top + 1, p.Tone(Ramp::kWood, 0.35));
        deck.Set(x, bottom - 1, p.Tone(Ramp::kWood, 0.85));
        deck.Set(x, bottom, p.Tone(Ramp::kWood, 0.2));
    }
    for (int x : {2, 18}) {  // posts
        deck.FillRect(x, top - 1, 3, 3, p.Tone(Ramp::kWood, 0.15));
        deck.FillRect(x, bottom - 1, 3, 3, p.Tone(Ramp::kWood, 0.15));
    }
    Image tile(T, T);
    PaintWater(tile, p);
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            // Swapping x and y mirrors the deck on its diagonal: the rails run down the sides and
            // the shadow of rows 27 to 29 falls in columns 27 to 29.
            uint8_t d = across ? deck.Get(x, y) : deck.Get(y, x);
            if (d != kSpriteKey) {
                tile.Set(x, y, d);
            }
        }
    }
    return tile;
}

Image DrawFieldTile(const Palette& p) {
    Image tile(T, T);
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            int furrow = y % 8;
            double t = furrow < 2 ? 0.25 : 0.5 + 0.1 * Grain(81, x, y);
            tile.Set(x, y, p.Tone(Ramp::kDirt, t));
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int x = 2; x < T; x += 6) {
            // Plants stand at rows 4, 12, 20 and 28 and reach one row up and down, which keeps
            // them off the two dark furrow rows.
            int y = row * 8 + 4;
            tile.Set(x, y, p.Tone(Ramp::kGreen, 0.7));
            tile.Set(x - 1, y - 1, p.Tone(Ramp::kGreen, 0.9));
            tile.Set(x + 1, y - 1, p.Tone(Ramp::kGreen, 0.5));
            tile.Set(x, y + 1, p.Tone(Ramp::kGreen, 0.3));
        }
    }
    return tile;
}

}  // namespace datagen
