/*
 * Draws the 32 x 32 picture for an obstacle tile id. DrawObstacleTile picks a painter, which lays
 * down grass, water or floor, or fills the cell with its own surface, and then paints shadow, body
 * and highlights from back to front. Later calls overwrite earlier ones without blending, so the
 * order of the drawing calls is part of the artwork. Noise seeds are constants or tile ids, so
 * repeated calls give the same picture.
 */
#include "tools/datagen/ObstacleArt.h"

#include <cmath>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GroundArt.h"
#include "tools/datagen/Random.h"
#include "tools/datagen/TileLayout.h"

namespace datagen {

namespace {

// The painters below use literal pixel positions for a 32-pixel tile, so they do not scale with
// this value.
constexpr int T = kTileSize;

// Shades a round body lit from the top left: t falls from the lit side to
// the shadowed side; the rim gets the darkest tone.
void ShadedBlob(Image& tile, const Palette& p, Ramp ramp, int x0, int y0, int w, int h, double base,
                uint64_t seed) {
    // A mask of the body: the key marks the outside and 1 the inside. Parts of the ellipse beyond
    // the tile are clipped.
    Image shape(T, T, kSpriteKey);
    shape.FillEllipse(x0, y0, w, h, 1);
    double cx = x0 + w / 2.0;
    double cy = y0 + h / 2.0;
    ValueNoise clumps(seed);
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            if (shape.Get(x, y) == kSpriteKey) {
                continue;
            }
            double dx = (x + 0.5 - cx) / (w / 2.0);
            double dy = (y + 0.5 - cy) / (h / 2.0);
            // dx and dy run from -1 to 1 across the box. With a base of 0.55, a point at (-0.7,
            // -0.7) gets 0.94 and one at (0.7, 0.7) gets 0.16, before the noise adds its small
            // clumps.
            double t = base - 0.28 * (dx + dy) + 0.25 * (clumps.At(x / 3.5, y / 3.5) - 0.5);
            // A pixel is rim when one of its four neighbours is outside the body or the tile, so a
            // body that touches the tile border is outlined there too. Contains comes first
            // because Get does not check its range.
            bool rim = !shape.Contains(x + 1, y) || shape.Get(x + 1, y) == kSpriteKey ||
                       !shape.Contains(x, y + 1) || shape.Get(x, y + 1) == kSpriteKey ||
                       !shape.Contains(x - 1, y) || shape.Get(x - 1, y) == kSpriteKey ||
                       !shape.Contains(x, y - 1) || shape.Get(x, y - 1) == kSpriteKey;
            tile.Set(x, y, rim ? p.Shade(ramp, 0) : p.Tone(ramp, t));
        }
    }
}

// Paints a flat dark grass tone, so it suits tiles on grass; the painters that start from
// PaintFloor do not call it. It has to run after the ground and before the object, or it would
// cover the object.
void Shadow(Image& tile, const Palette& p, int x, int y, int w, int h) {
    Image shape(T, T, kSpriteKey);
    shape.FillEllipse(x, y, w, h, 1);
    for (int j = 0; j < T; ++j) {
        for (int i = 0; i < T; ++i) {
            if (shape.Get(i, j) != kSpriteKey) {
                tile.Set(i, j, p.Tone(Ramp::kGrass, 0.12));
            }
        }
    }
}

// Light falls from the left: two columns at tone + 0.2, two at the plain tone and two at tone -
// 0.2. The frame goes last and takes over the top row of the fill.
void Trunk(Image& tile, const Palette& p, Ramp ramp, double tone) {
    tile.FillRect(13, 20, 6, 9, p.Tone(ramp, tone));
    tile.FillRect(13, 20, 2, 9, p.Tone(ramp, tone + 0.2));
    tile.FillRect(17, 20, 2, 9, p.Tone(ramp, tone - 0.2));
    tile.FrameRect(12, 20, 8, 10, p.Shade(Ramp::kDark, 0));
}

Image Tree(const Palette& p, int tile) {
    Image out(T, T);
    PaintGrass(out, p);
    Shadow(out, p, 4, 21, 26, 10);
    // The parameter does not hide the namespace of the same name, since a name before :: is looked
    // up among namespaces and types, not variables.
    bool birch = tile == tile::kBirch;
    Trunk(out, p, birch ? Ramp::kBone : Ramp::kWood, birch ? 0.8 : 0.4);
    if (birch) {
        out.Set(15, 23, p.Shade(Ramp::kDark, 1));
        out.Set(16, 26, p.Shade(Ramp::kDark, 1));
    }
    double base = tile == tile::kOakDark ? 0.42 : (birch ? 0.70 : 0.55);
    // The crown follows the trunk and hides its upper part, reaching down to row 25 in the middle.
    // The tile id as seed gives each kind of tree its own pattern of clumps.
    ShadedBlob(out, p, birch ? Ramp::kGrass : Ramp::kFoliage, 0, 0, 32, 26, base,
               static_cast<uint64_t>(tile));
    if (tile == tile::kFruitTree) {
        Rng rng(5);
        for (int i = 0; i < 7; ++i) {
            // These ranges keep the fruit on the crown: even (6, 4) lies inside its ellipse, at
            // about 0.35 + 0.43 = 0.78.
            int x = rng.Between(6, 24);
            int y = rng.Between(4, 18);
            out.FillRect(x, y, 2, 2, p.Tone(Ramp::kRed, 0.55));
            out.Set(x, y, p.Tone(Ramp::kRed, 0.9));
        }
    }
    return out;
}

Image Pine(const Palette& p, int tile) {
    Image out(T, T);
    PaintGrass(out, p);
    Shadow(out, p, 6, 23, 22, 8);
    Trunk(out, p, Ramp::kWood, 0.35);
    double base = tile == tile::kPineDark ? 0.38 : 0.52;
    // Three layers of branches, each a wide triangle, the lower ones wider.
    for (int layer = 2; layer >= 0; --layer) {
        // The lowest layer is drawn first so that the ones above overlap it. The layers start at
        // rows 1, 8 and 15 and are 11 rows high, so neighbours share four rows.
        int top = 1 + layer * 7;
        int height = 11;
        for (int y = 0; y < height; ++y) {
            // Integer steps widen the triangle. In the last row, y = 10, half is 2 + 60 / 11 = 7
            // for the top layer and 2 + 120 / 11 = 12 for the lowest.
            int half = 2 + (y * (6 + layer * 3)) / height;
            for (int x = -half; x <= half; ++x) {
                int px = 16 + x;
                int py = top + y;
                double t = base - 0.03 * x + 0.15 * (HashUnit(90, px, py) - 0.5);
                bool rim = x == -half || x == half || y == height - 1;
                out.Set(px, py, rim ? p.Shade(Ramp::kFoliage, 0) : p.Tone(Ramp::kFoliage, t));
            }
        }
    }
    return out;
}

Image Water(const Palette& p, int tile) {
    Image out(T, T);
    PaintWater(out, p);
    if (tile == tile::kWaterRipples) {
        Image ring(T, T, kSpriteKey);
        ring.FillEllipse(7, 9, 18, 12, 1);
        // Filling with the key cuts a hole, which leaves a ring; the next ellipse puts a small
        // spot back in its middle.
        ring.FillEllipse(9, 11, 14, 8, kSpriteKey);
        ring.FillEllipse(13, 13, 6, 4, 1);
        out.Paste(ring, 0, 0, kSpriteKey);
        for (int y = 0; y < T; ++y) {
            for (int x = 0; x < T; ++x) {
                // The value 1 is a mask and not a chosen colour, so the pixels marked with it get
                // their water tone here.
                if (ring.Get(x, y) == 1) {
                    out.Set(x, y, p.Tone(Ramp::kWater, 0.72));
                }
            }
        }
    } else if (tile == tile::kWaterLilies) {
        const int pads[2][3] = {{6, 8, 10}, {18, 17, 8}};
        for (const auto& pad : pads) {
            out.FillEllipse(pad[0], pad[1], pad[2], pad[2] - 2, p.Tone(Ramp::kGreen, 0.45));
            out.FillEllipse(pad[0] + 1, pad[1], pad[2] - 3, pad[2] - 4, p.Tone(Ramp::kGreen, 0.65));
            // A line in a water tone from the pad's centre to its right side cuts the notch; for
            // the first pad it runs from (11, 12) to (16, 9).
            out.Line(pad[0] + pad[2] / 2, pad[1] + (pad[2] - 2) / 2, pad[0] + pad[2], pad[1] + 1,
                     p.Tone(Ramp::kWater, 0.4));
        }
        out.FillRect(10, 11, 2, 2, p.Tone(Ramp::kPink, 0.8));
        out.Set(10, 11, p.White());
    }
    return out;
}

Image Rock(const Palette& p, int tile) {
    Image out(T, T);
    PaintGrass(out, p);
    if (tile == tile::kBoulder) {
        Shadow(out, p, 3, 18, 28, 12);
        ShadedBlob(out, p, Ramp::kStone, 3, 4, 26, 23, 0.55, 77);
        out.Line(10, 12, 15, 16, p.Tone(Ramp::kStone, 0.3));
        out.Line(15, 16, 14, 21, p.Tone(Ramp::kStone, 0.3));
    } else {
        // Both shadows come before the stones, so neither darkens a stone. The small stone is
        // drawn last and lies in front of the other two.
        Shadow(out, p, 1, 17, 18, 10);
        Shadow(out, p, 15, 22, 16, 8);
        ShadedBlob(out, p, Ramp::kStone, 1, 5, 18, 17, 0.5, 78);
        ShadedBlob(out, p, Ramp::kStone, 15, 12, 15, 14, 0.58, 79);
        ShadedBlob(out, p, Ramp::kStone, 6, 20, 9, 8, 0.62, 80);
    }
    return out;
}

Image StoneWall(const Palette& p) {
    // Courses of 16 x 8 stones, each course offset by half a stone.
    Image out(T, T);
    for (int y = 0; y < T; ++y) {
        int course = y / 8;
        for (int x = 0; x < T; ++x) {
            // The shift wraps at the tile width, so in odd courses columns 24 to 31 and 0 to 7
            // belong to stone 0 and share its tone. Walls therefore join sideways.
            int sx = (x + (course % 2) * 8) % T;
            int stone = sx / 16;
            int lx = sx % 16;
            int ly = y % 8;
            double t = 0.36 + 0.14 * (HashUnit(95, stone, course) - 0.5) +
                       0.06 * (HashUnit(96, x, y) - 0.5);
            if (ly == 7 || lx == 15) {
                out.Set(x, y, p.Ink());  // deep mortar joints
                continue;
            }
            if (ly == 0 || lx == 0) {
                t += 0.22;
            } else if (ly == 6 || lx == 14) {
                t -= 0.14;
            }
            // A little moss on some stones.
            bool moss = HashUnit(97, stone, course) < 0.3 && HashUnit(98, x, y) < 0.25 && ly > 3;
            // Two hashes decide on moss: one selects the stone, the other about a quarter of its
            // pixels. Joint pixels have already been skipped, so moss is limited to rows 4 to 6 of
            // a course.
            out.Set(x, y, moss ? p.Tone(Ramp::kGrass, 0.3) : p.Tone(Ramp::kStone, t));
        }
    }
    return out;
}

Image Lantern(const Palette& p) {
    Image out(T, T);
    PaintFloor(out, p);
    uint8_t ink = p.Ink();
    out.FillRect(9, 26, 14, 4, p.Tone(Ramp::kStone, 0.45));  // base
    out.FillRect(13, 17, 6, 9, p.Tone(Ramp::kStone, 0.55));  // post
    out.FillRect(9, 9, 14, 9, p.Tone(Ramp::kStone, 0.6));    // lamp box
    out.FillRect(12, 11, 8, 5, p.Tone(Ramp::kGold, 0.9));    // light
    out.FillRect(14, 12, 4, 3, p.Tone(Ramp::kGold, 1.0));
    out.FillRect(6, 5, 20, 4, p.Tone(Ramp::kStone, 0.4));  // roof
    out.FillRect(10, 2, 12, 3, p.Tone(Ramp::kStone, 0.5));
    out.FillRect(15, 0, 2, 2, p.Tone(Ramp::kStone, 0.5));
    // The frames follow the fills, whose edge pixels they replace.
    out.FrameRect(9, 26, 14, 4, ink);
    out.FrameRect(9, 9, 14, 9, ink);
    out.FrameRect(6, 5, 20, 4, ink);
    return out;
}

Image Bush(const Palette& p, int tile) {
    Image out(T, T);
    PaintGrass(out, p);
    if (tile == tile::kHedge) {
        // A hedge fills the cell from side to side so that a row of them joins.
        Shadow(out, p, -4, 22, 40, 10);
        // There is no rim at the sides, as it would show as a line between two hedge cells. The
        // tone falls by 0.02 a row, from about 0.55 towards 0.11 near the bottom, and halved
        // coordinates make the leaves 2 x 2 pixels.
        for (int y = 4; y < 28; ++y) {
            for (int x = 0; x < T; ++x) {
                double t = 0.55 - 0.02 * (y - 4) + 0.3 * (HashUnit(97, x / 2, y / 2) - 0.5);
                if (y == 4 || y == 27) {
                    t = 0.1;
                }
                out.Set(x, y, p.Tone(Ramp::kFoliage, t));
            }
        }
        return out;
    }
    Shadow(out, p, 4, 19, 26, 11);
    ShadedBlob(out, p, Ramp::kGreen, 4, 7, 24, 20, 0.55, 98);
    Rng rng(8);
    for (int i = 0; i < 5; ++i) {
        out.Set(rng.Between(9, 22), rng.Between(11, 22), p.Tone(Ramp::kPurple, 0.7));
    }
    return out;
}

Image Haystack(const Palette& p) {
    Image out(T, T);
    PaintGrass(out, p);
    Shadow(out, p, 3, 20, 28, 10);
    ShadedBlob(out, p, Ramp::kGold, 3, 4, 26, 24, 0.6, 99);
    for (int i = 0; i < 12; ++i) {
        // The remainders scatter the straws without a random generator: i = 3 gives x = 7 + 21 %
        // 18 = 10 and y = 8 + 15 % 14 = 9. Ends stay within columns 7 to 26 and rows 8 to 23.
        int x = 7 + (i * 7) % 18;
        int y = 8 + (i * 5) % 14;
        out.Line(x, y, x + 2, y + 2, p.Tone(Ramp::kGold, 0.35));
    }
    return out;
}

Image Crates(const Palette& p) {
    Image out(T, T);
    PaintGrass(out, p);
    uint8_t ink = p.Ink();
    // Draws a square crate with side s: an ink border, a dark inner frame and a diagonal brace
    // with a light line just below it.
    auto crate = [&](int x, int y, int s) {
        out.FillRect(x, y, s, s, p.Tone(Ramp::kWood, 0.6));
        out.FrameRect(x, y, s, s, ink);
        out.FrameRect(x + 1, y + 1, s - 2, s - 2, p.Tone(Ramp::kWood, 0.35));
        out.Line(x + 1, y + 1, x + s - 2, y + s - 2, p.Tone(Ramp::kWood, 0.35));
        out.Line(x + 1, y + 2, x + s - 3, y + s - 2, p.Tone(Ramp::kWood, 0.8));
    };
    out.FillRect(4, 27, 26, 3, p.Tone(Ramp::kGrass, 0.12));
    crate(3, 14, 14);
    crate(16, 16, 12);
    // A barrel at the back.
    out.FillRect(9, 3, 12, 12, p.Tone(Ramp::kWood, 0.5));
    out.FillRect(9, 6, 12, 2, p.Tone(Ramp::kSteel, 0.4));
    out.FillRect(9, 11, 12, 2, p.Tone(Ramp::kSteel, 0.4));
    // The barrel's bottom edge is row 14, also the top edge of the left crate, so the two share
    // one ink line.
    out.FrameRect(9, 3, 12, 12, ink);
    return out;
}

Image Well(const Palette& p) {
    Image out(T, T);
    PaintGrass(out, p);
    Shadow(out, p, 3, 19, 28, 11);
    // The ellipses are solid, so they go from the outside in; what stays visible of each is a
    // ring: ink, stone, ink, then water.
    out.FillEllipse(3, 5, 26, 24, p.Ink());
    out.FillEllipse(4, 6, 24, 22, p.Tone(Ramp::kStone, 0.6));
    out.FillEllipse(8, 10, 16, 14, p.Ink());
    out.FillEllipse(9, 11, 14, 12, p.Tone(Ramp::kWater, 0.15));
    out.FillRect(13, 14, 4, 2, p.Tone(Ramp::kWater, 0.5));
    // The winch beam and its posts.
    out.FillRect(3, 14, 26, 3, p.Tone(Ramp::kWood, 0.55));
    out.FrameRect(3, 14, 26, 3, p.Ink());
    out.FillRect(14, 11, 4, 6, p.Tone(Ramp::kWood, 0.3));
    return out;
}

Image Fountain(const Palette& p) {
    Image out(T, T);
    PaintFloor(out, p);
    // Nested from the outside in like the well, with the column and the jet added last so that
    // they stand in front of the water.
    out.FillEllipse(1, 3, 30, 28, p.Ink());
    out.FillEllipse(2, 4, 28, 26, p.Tone(Ramp::kStone, 0.72));
    out.FillEllipse(5, 7, 22, 20, p.Tone(Ramp::kStone, 0.4));
    out.FillEllipse(6, 8, 20, 18, p.Tone(Ramp::kWater, 0.5));
    out.FillEllipse(9, 11, 14, 11, p.Tone(Ramp::kWater, 0.7));
    out.FillRect(14, 9, 4, 10, p.Tone(Ramp::kStone, 0.8));
    out.FillRect(13, 5, 6, 4, p.Tone(Ramp::kWater, 0.95));
    out.Set(12, 7, p.White());
    out.Set(19, 7, p.White());
    out.Set(15, 4, p.White());
    return out;
}

Image Statue(const Palette& p) {
    // The revival shrine's crystal on its pedestal.
    Image out(T, T);
    PaintFloor(out, p);
    uint8_t ink = p.Ink();
    out.FillRect(5, 22, 22, 8, p.Tone(Ramp::kStone, 0.75));
    out.FillRect(5, 27, 22, 3, p.Tone(Ramp::kStone, 0.5));
    out.FrameRect(5, 22, 22, 8, ink);
    for (int y = 0; y < 22; ++y) {
        // Half the crystal's width grows by one a row to 7 at y = 7, then shrinks more slowly: 13
        // * 8 / 14 = 7 at y = 8, 4 at y = 14 and 0 at y = 21. That last point lands on row 22, the
        // pedestal's top edge.
        int half = y < 8 ? y : (21 - y) * 8 / 14;
        for (int x = -half; x <= half; ++x) {
            double t = 0.75 - 0.05 * x + (y < 8 ? 0.1 : -0.1);
            bool rim = x == -half || x == half;
            out.Set(16 + x, 1 + y, rim ? p.Shade(Ramp::kBlue, 1) : p.Tone(Ramp::kTeal, t));
        }
    }
    out.Line(16, 2, 16, 20, p.Tone(Ramp::kGhost, 1.0));
    out.Set(12, 8, p.White());
    out.Set(20, 5, p.White());
    return out;
}

// Houses: a red shingle roof over a plastered front wall with a timber frame.
Image Roof(const Palette& p, bool top, int side) {
    // top adds the ridge, and side is -1 for the left end, 1 for the right end and 0 for a middle
    // piece. Shingles are 8 wide, a divisor of 32, so their joints continue from one piece to the
    // next.
    Image out(T, T);
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            int row = y / 5;
            int sx = (x + (row % 2) * 4) % 8;
            double t = 0.55 - 0.012 * y + 0.06 * (HashUnit(110, x / 8, y / 5) - 0.5);
            if (y % 5 == 4) {
                t = 0.25;
            } else if (sx == 0) {
                t -= 0.15;
            } else if (y % 5 == 0) {
                t += 0.15;
            }
            out.Set(x, y, p.Tone(Ramp::kRoof, t));
        }
    }
    if (top) {
        out.FillRect(0, 0, T, 4, p.Tone(Ramp::kRoof, 0.2));
        out.FillRect(0, 1, T, 2, p.Tone(Ramp::kRoof, 0.75));
    }
    if (side < 0) {
        out.FillRect(0, 0, 3, T, p.Tone(Ramp::kRoof, 0.15));
        out.FillRect(0, 0, 1, T, p.Ink());
    } else if (side > 0) {
        out.FillRect(T - 3, 0, 3, T, p.Tone(Ramp::kRoof, 0.15));
        out.FillRect(T - 1, 0, 1, T, p.Ink());
    }
    // Repeated after the sides because their strips start at row 0 and would otherwise break the
    // ink line at the corners.
    if (top) {
        out.FillRect(0, 0, T, 1, p.Ink());
    }
    return out;
}

Image Wall(const Palette& p, int tile) {
    Image out(T, T);
    uint8_t ink = p.Ink();
    for (int y = 0; y < T; ++y) {
        for (int x = 0; x < T; ++x) {
            out.Set(x, y, p.Tone(Ramp::kBone, 0.78 + 0.08 * (HashUnit(120, x, y) - 0.5)));
        }
    }
    out.FillRect(0, 0, T, 4, p.Tone(Ramp::kRoof, 0.1));     // shadow under the eaves
    out.FillRect(0, 4, T, 3, p.Tone(Ramp::kWood, 0.45));    // beam
    out.FillRect(0, 28, T, 4, p.Tone(Ramp::kStone, 0.45));  // footing
    out.FillRect(0, 28, T, 1, p.Tone(Ramp::kStone, 0.25));
    out.FillRect(0, T - 1, T, 1, ink);
    if (tile == tile::kWallLeft) {
        out.FillRect(0, 4, 4, 24, p.Tone(Ramp::kWood, 0.4));
        out.FillRect(0, 0, 1, T, ink);
    } else if (tile == tile::kWallRight) {
        out.FillRect(T - 4, 4, 4, 24, p.Tone(Ramp::kWood, 0.3));
        out.FillRect(T - 1, 0, 1, T, ink);
    }
    if (tile == tile::kWallWindow || tile == tile::kWallLeft || tile == tile::kWallRight) {
        // The window is centred on a middle piece and moves two pixels away from the corner post
        // on the end pieces.
        int x = tile == tile::kWallWindow ? 9 : (tile == tile::kWallLeft ? 11 : 7);
        out.FillRect(x - 1, 10, 16, 14, p.Tone(Ramp::kWood, 0.35));
        out.FillRect(x + 1, 12, 12, 10, p.Tone(Ramp::kBlue, 0.55));
        // The bright patch covers columns x + 1 to x + 5 and rows 12 to 15, just the upper left
        // pane once the bars at x + 6 and row 16 are drawn.
        out.FillRect(x + 1, 12, 5, 4, p.Tone(Ramp::kBlue, 0.85));
        out.FillRect(x + 6, 12, 1, 10, p.Tone(Ramp::kWood, 0.35));
        out.FillRect(x + 1, 16, 12, 1, p.Tone(Ramp::kWood, 0.35));
        out.FrameRect(x - 1, 10, 16, 14, ink);
        out.FillRect(x - 2, 24, 18, 2, p.Tone(Ramp::kWood, 0.6));  // sill
    } else if (tile == tile::kWallDoor) {
        out.FillRect(8, 9, 16, 20, p.Tone(Ramp::kWood, 0.3));
        out.FillRect(10, 11, 12, 18, p.Tone(Ramp::kWood, 0.55));
        for (int x = 13; x < 22; x += 4) {
            out.FillRect(x, 11, 1, 18, p.Tone(Ramp::kWood, 0.4));
        }
        out.FrameRect(8, 9, 16, 20, ink);
        out.FillRect(19, 19, 2, 2, p.Tone(Ramp::kGold, 0.9));
        // Comes last to cover the footing, the bottom ink line and the lower edge of the door
        // frame.
        out.FillRect(7, 28, 18, 4, p.Tone(Ramp::kStone, 0.6));  // doorstep
    }
    return out;
}

}  // namespace

// Ids that share a painter are passed on, so that it can choose the variant; roof pieces are
// translated into a ridge flag and a side instead. An id without a case gets the rocks picture, so
// the caller receives a full tile for it too.
Image DrawObstacleTile(const Palette& p, int tile) {
    switch (tile) {
        case tile::kOak:
        case tile::kOakDark:
        case tile::kFruitTree:
        case tile::kBirch:
            return Tree(p, tile);
        case tile::kPine:
        case tile::kPineDark:
            return Pine(p, tile);
        case tile::kWater:
        case tile::kWaterRipples:
        case tile::kWaterLilies:
            return Water(p, tile);
        case tile::kBoulder:
        case tile::kRocks:
            return Rock(p, tile);
        case tile::kStoneWall:
            return StoneWall(p);
        case tile::kLantern:
            return Lantern(p);
        case tile::kBush:
        case tile::kHedge:
            return Bush(p, tile);
        case tile::kHaystack:
            return Haystack(p);
        case tile::kCrates:
            return Crates(p);
        case tile::kWell:
            return Well(p);
        case tile::kFountain:
            return Fountain(p);
        case tile::kStatue:
            return Statue(p);
        case tile::kRoofTopLeft:
            return Roof(p, true, -1);
        case tile::kRoofTop:
            return Roof(p, true, 0);
        case tile::kRoofTopRight:
            return Roof(p, true, 1);
        case tile::kRoofLeft:
            return Roof(p, false, -1);
        case tile::kRoof:
            return Roof(p, false, 0);
        case tile::kRoofRight:
            return Roof(p, false, 1);
        case tile::kWallLeft:
        case tile::kWallWindow:
        case tile::kWallDoor:
        case tile::kWallRight:
            return Wall(p, tile);
        default:
            return Rock(p, tile::kRocks);
    }
}

}  // namespace datagen
