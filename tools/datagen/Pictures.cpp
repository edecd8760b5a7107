#include "tools/datagen/Pictures.h"

#include <algorithm>
#include <cstdlib>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"
#include "tools/datagen/Sprites.h"

namespace datagen {

namespace {

bool InRect(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Distance from (x, y) to the outside of the rectangle, negative outside.
int DepthInto(const Rect& r, int x, int y) {
    return std::min(std::min(x - r.left, r.right - 1 - x), std::min(y - r.top, r.bottom - 1 - y));
}

// A bevelled border `width` pixels wide around `hole`: dark edges, a gold
// trim, shaded on the top and left and lit on the bottom and right, so the
// hole looks sunk into the frame.
void SunkenBorder(Image& img, const Palette& p, const Rect& hole, int width) {
    Rect outer{hole.left - width, hole.top - width, hole.right + width, hole.bottom + width};
    for (int y = outer.top; y < outer.bottom; ++y) {
        for (int x = outer.left; x < outer.right; ++x) {
            if (InRect(hole, x, y)) {
                continue;
            }
            int d = DepthInto(outer, x, y);
            bool upperLeft = (y < hole.top && x < hole.right + (hole.top - y)) ||
                             (x < hole.left && y < hole.bottom + (hole.left - x));
            if (d == 0 || d == width - 1) {
                img.Set(x, y, p.Ink());
            } else if (d == 1) {
                img.Set(x, y, p.Tone(Ramp::kGold, 0.85));
            } else {
                img.Set(x, y, p.Tone(Ramp::kWood, upperLeft ? 0.2 : 0.6));
            }
        }
    }
}

}  // namespace

Image DrawCursor(const Palette& p) {
    constexpr int kSize = 32;
    Image img(kSize, kSize, kSpriteKey);
    // The arrow's shape, row by row: '#' outline, '.' fill.
    static const char* const rows[] = {
        "#",           "##",           "#.#",          "#..#",       "#...#",
        "#....#",      "#.....#",      "#......#",     "#.......#",  "#........#",
        "#.........#", "#..........#", "#......#####", "#...#..#",   "#..##..#",
        "#.#  #..#",   "##   #..#",    "#     #..#",   "      #..#", "       ##",
    };
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x] != '\0'; ++x) {
            if (row[x] == '#') {
                img.Set(x, y, p.Ink());
            } else if (row[x] == '.') {
                // Lit at the top, a touch greyer towards the tail.
                img.Set(x, y, y < 9 ? p.White() : p.Tone(Ramp::kGhost, 0.9));
            }
        }
        ++y;
    }
    return img;
}

Image DrawScreenFrame(const Palette& p) {
    Image img(kScreenWidth, kScreenHeight);
    // Dark carved wood everywhere, with a fine grain.
    ValueNoise grain(0xcabe);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            double t = 0.22 + 0.14 * grain.Fractal(x / 24.0, y / 3.0, 3);
            img.Set(x, y, p.Tone(Ramp::kWood, t));
        }
    }
    // An outer rim around the whole screen.
    Rect screen{0, 0, kScreenWidth, kScreenHeight};
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            int d = DepthInto(screen, x, y);
            if (d == 0) {
                img.Set(x, y, p.Ink());
            } else if (d == 2) {
                img.Set(x, y, p.Tone(Ramp::kGold, 0.6));
            }
        }
    }
    // The side panel: a stone plate right of the view, with the status window sunk in it.
    Rect panel{458, 24, 632, 456};
    for (int y = panel.top; y < panel.bottom; ++y) {
        for (int x = panel.left; x < panel.right; ++x) {
            int d = DepthInto(panel, x, y);
            double t = 0.42 + 0.06 * (HashUnit(0x51de, x / 2, y / 2) - 0.5);
            if (d < 2) {
                t = d == 0 ? 0.08 : 0.75;
            }
            img.Set(x, y, p.Tone(Ramp::kStone, t));
        }
    }
    SunkenBorder(img, p, kMapView, 6);
    SunkenBorder(img, p, kStatusLines, 4);
    // Three gems down the panel, below the status window: red, blue, green
    // for the hit points, magic points and stamina above them.
    const Ramp gems[] = {Ramp::kRed, Ramp::kBlue, Ramp::kGreen};
    for (int i = 0; i < 3; ++i) {
        int cx = 545 + (i - 1) * 40;
        int cy = 230;
        img.FillEllipse(cx - 12, cy - 12, 24, 24, p.Ink());
        img.FillEllipse(cx - 11, cy - 11, 22, 22, p.Tone(Ramp::kGold, 0.55));
        img.FillEllipse(cx - 8, cy - 8, 16, 16, p.Tone(gems[i], 0.45));
        img.FillEllipse(cx - 6, cy - 7, 8, 7, p.Tone(gems[i], 0.8));
        img.Set(cx - 4, cy - 5, p.White());
    }
    // A carved emblem: a sword over a shield, lower in the panel.
    int ex = 545;
    int ey = 340;
    img.FillEllipse(ex - 34, ey - 40, 68, 86, p.Ink());
    img.FillEllipse(ex - 32, ey - 38, 64, 82, p.Tone(Ramp::kBlue, 0.35));
    img.FillRect(ex - 32, ey - 38, 64, 20, p.Tone(Ramp::kStone, 0.42));
    img.FillRect(ex - 32, ey - 20, 64, 2, p.Ink());
    img.FillEllipse(ex - 28, ey - 34, 56, 74, p.Tone(Ramp::kBlue, 0.45));
    img.FillRect(ex - 28, ey - 34, 56, 14, p.Tone(Ramp::kStone, 0.42));
    img.FillRect(ex - 30, ey - 22, 60, 2, p.Tone(Ramp::kGold, 0.8));
    img.FillRect(ex - 2, ey - 60, 5, 100, p.Tone(Ramp::kSteel, 0.8));
    img.FillRect(ex - 2, ey - 60, 2, 100, p.Tone(Ramp::kSteel, 1.0));
    img.FillRect(ex - 14, ey + 32, 29, 5, p.Tone(Ramp::kGold, 0.7));
    img.FillRect(ex - 2, ey + 37, 5, 14, p.Tone(Ramp::kWood, 0.5));
    img.FillEllipse(ex - 4, ey + 50, 9, 9, p.Tone(Ramp::kGold, 0.8));
    // Nothing outside the two windows may be the transparent index.
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            bool open = InRect(kMapView, x, y) || InRect(kStatusLines, x, y);
            if (open) {
                img.Set(x, y, kOverlayKey);
            } else if (img.Get(x, y) == kOverlayKey) {
                img.Set(x, y, p.Ink());
            }
        }
    }
    return img;
}

Image DrawStatusPanel(const Palette& p) {
    Image img(kStatusPanelWidth, kStatusPanelHeight, kSpriteKey);
    const int r = 10;  // corner radius
    Rect sheet{0, 0, kStatusPanelWidth, kStatusPanelHeight};
    for (int y = 0; y < kStatusPanelHeight; ++y) {
        for (int x = 0; x < kStatusPanelWidth; ++x) {
            int cx = std::clamp(x, r, kStatusPanelWidth - 1 - r);
            int cy = std::clamp(y, r, kStatusPanelHeight - 1 - r);
            int dx = x - cx;
            int dy = y - cy;
            int dist2 = dx * dx + dy * dy;
            if (dist2 > r * r) {
                continue;  // outside the rounded corners
            }
            int d = DepthInto(sheet, x, y);
            bool rim = dist2 > (r - 2) * (r - 2) || d < 2;
            double t = 0.72 + 0.08 * (HashUnit(0x9a9e, x / 3, y / 2) - 0.5);
            if (rim) {
                img.Set(x, y, p.Tone(Ramp::kWood, 0.3));
            } else if (d < 5) {
                img.Set(x, y, p.Tone(Ramp::kGold, 0.75));
            } else {
                img.Set(x, y, p.Tone(Ramp::kSand, t));
            }
        }
    }
    // Ruled lines for the record's text lines.
    for (int y = 30; y < kStatusPanelHeight - 12; y += 16) {
        img.FillRect(12, y, kStatusPanelWidth - 24, 1, p.Tone(Ramp::kSand, 0.35));
    }
    img.FillRect(12, 12, kStatusPanelWidth - 24, 12, p.Tone(Ramp::kWood, 0.5));
    img.FillRect(12, 12, kStatusPanelWidth - 24, 1, p.Tone(Ramp::kWood, 0.8));
    return img;
}

Image DrawIcon(const Palette& p) {
    constexpr int kSize = 64;
    constexpr int kFrame = 32;
    constexpr int kScale = 2;
    // The middle walking frame of the row facing down (the third row).
    const Image frame = DrawFigure(p, 0).Crop(kFrame, 2 * kFrame, kFrame, kFrame);
    Image icon(kSize, kSize, kSpriteKey);
    icon.FillEllipse(2, 30, kSize - 4, 32, p.Tone(Ramp::kGrass, 0.45));
    icon.FillEllipse(6, 33, kSize - 12, 24, p.Tone(Ramp::kGrass, 0.65));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t color = frame.Get(x / kScale, y / kScale);
            if (color != kSpriteKey) {
                icon.Set(x, y, color);
            }
        }
    }
    return icon;
}

Image DrawPaletteSwatch() {
    Image img(16, 16);
    for (int i = 0; i < kColorCount; ++i) {
        img.Set(i % 16, i / 16, static_cast<uint8_t>(i));
    }
    return img;
}

}  // namespace datagen
