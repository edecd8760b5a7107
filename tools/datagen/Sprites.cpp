/*
 * Paints the game's character sprites pixel by pixel and writes the text file that tells where
 * each one sits on the sheet. Humanoids come from a table of looks that feeds one shared drawing
 * routine, while the ghost, slime, bat and mushroom have routines of their own. A single-frame
 * function picks the routine, then clears the top rows and adds the outline; frames are pasted
 * into a region, and regions into the sheet. Parts are painted back to front, so the order of the
 * drawing calls decides what covers what. The sheet and the text file compute region positions
 * with the same formula and must stay in step.
 */
#include "tools/datagen/Sprites.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "tools/datagen/DataFormat.h"

namespace datagen {

namespace {

// Frame side in pixels, 32 given the 96 x 128 region of three by four frames. The coordinates in
// the drawing routines are literals for that size, so changing it would not scale the figures.
constexpr int S = kSpriteFrameSize;
// Shared by DrawSpriteSheet and CharacterFileText, so that the positions written to the text file
// match the pasted regions.
constexpr int kRegionsPerRow = 6;

enum class Dir { kUp, kRight, kDown, kLeft };
enum class Hair { kShort, kLong, kBald };
enum class Hat { kNone, kPointy, kHood, kHelmet, kCrown, kTurban, kMask };
enum class Held { kNothing, kStaff, kSword, kBow, kSpear, kAxe };

// A colour as a ramp and a base brightness on it. Pen shifts the tone for light and shade before
// asking the palette for an index.
struct Paint {
    Ramp ramp;
    double tone;
};

// The recipe for one humanoid. The defaults describe a plain short-haired figure, so a table entry
// sets just what differs from it.
struct Look {
    const char* label;
    Paint skin{Ramp::kSkin, 0.6};
    Paint hair{Ramp::kHairBrown, 0.5};
    Hair hairStyle = Hair::kShort;
    Paint top{Ramp::kGreen, 0.5};
    Paint legs{Ramp::kWood, 0.4};
    Paint boots{Ramp::kWood, 0.2};
    Hat hat = Hat::kNone;
    Paint hatPaint{Ramp::kBlue, 0.5};
    bool robe = false;
    bool beard = false;
    Paint beardPaint{Ramp::kBone, 0.9};
    bool cape = false;
    Paint capePaint{Ramp::kRed, 0.5};
    Paint belt{Ramp::kWood, 0.25};
    Held held = Held::kNothing;
    int widen = 0;  // extra pixels of body width on each side
    int lower = 0;  // pixels the head sits lower (short figures)
    // Adds ribs and a spine to the torso and turns the eyes into large sockets.
    bool skeleton = false;
};

// Draws with shading: pixels on the left of a part are lit, on the right shaded.
struct Pen {
    Image& img;
    const Palette& p;

    // Shades in vertical bands: the left third is 0.12 lighter, the right third 0.12 darker. At
    // width 14 that is 4 lit, 6 plain and 4 dark columns; below width 3 the third rounds to 0 and
    // the part stays flat. The shifted tone may leave 0..1, as with a 3-wide eye of tone 0.0,
    // whose last column asks for -0.12.
    void Part(int x, int y, int w, int h, Paint paint) {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                double t = paint.tone + (i < w / 3 ? 0.12 : (i >= w - w / 3 ? -0.12 : 0.0));
                img.Set(x + i, y + j, p.Tone(paint.ramp, t));
            }
        }
    }
    // Shades along the diagonal, lighter to the upper left and darker to the lower right. On the
    // 14 x 13 head the leftmost pixel of the middle row has dx = -0.93 and dy = 0, so skin of tone
    // 0.6 becomes about 0.75.
    void Oval(int x, int y, int w, int h, Paint paint) {
        Image shape(S, S, kSpriteKey);
        // The 1 only marks covered pixels in the scratch image and never reaches the figure as a
        // colour. It has to differ from kSpriteKey, or the background would count as covered.
        shape.FillEllipse(x, y, w, h, 1);
        for (int j = 0; j < S; ++j) {
            for (int i = 0; i < S; ++i) {
                if (shape.Get(i, j) == 1) {
                    double dx = (i + 0.5 - (x + w / 2.0)) / (w / 2.0);
                    double dy = (j + 0.5 - (y + h / 2.0)) / (h / 2.0);
                    img.Set(i, j, p.Tone(paint.ramp, paint.tone - 0.16 * (dx + dy)));
                }
            }
        }
    }
    void Dot(int x, int y, Paint paint) { img.Set(x, y, p.Tone(paint.ramp, paint.tone)); }
};

// The table is built once, on the first call, and the returned reference stays valid until the
// program ends. The type is not range-checked: it must be 0 to kSpriteTypes - 1, so callers handle
// kDeadLookRegion before coming here.
const Look& LookOf(int type) {
    static const std::array<Look, kSpriteTypes> looks = [] {
        std::array<Look, kSpriteTypes> l{};
        // Assigning the braces replaces the whole Look and puts the other fields back to their
        // defaults, so this line has to come before the entry's field settings. The same goes for
        // each entry below.
        l[0] = {"Villager"};
        l[0].top = {Ramp::kGreen, 0.45};

        l[1] = {"Knight"};
        l[1].top = {Ramp::kSteel, 0.6};
        l[1].legs = {Ramp::kSteel, 0.45};
        l[1].boots = {Ramp::kSteel, 0.25};
        l[1].hat = Hat::kHelmet;
        l[1].hatPaint = {Ramp::kSteel, 0.65};
        l[1].cape = true;
        l[1].capePaint = {Ramp::kBlue, 0.45};
        l[1].held = Held::kSword;
        l[1].lower = 1;

        // A living figure in the place the ghost had before the dead had a
        // region of their own.
        l[2] = {"Bard"};
        l[2].hair = {Ramp::kOrange, 0.45};
        l[2].hairStyle = Hair::kLong;
        l[2].top = {Ramp::kTeal, 0.5};
        l[2].legs = {Ramp::kPurple, 0.35};
        l[2].cape = true;
        l[2].capePaint = {Ramp::kGold, 0.6};
        l[2].belt = {Ramp::kBone, 0.85};

        l[3] = {"Wizard"};
        l[3].top = {Ramp::kBlue, 0.45};
        l[3].robe = true;
        l[3].hat = Hat::kPointy;
        l[3].hatPaint = {Ramp::kBlue, 0.4};
        l[3].beard = true;
        l[3].hair = {Ramp::kBone, 0.9};
        l[3].held = Held::kStaff;
        l[3].lower = 3;  // room for the hat
        l[3].belt = {Ramp::kGold, 0.6};

        l[4] = {"Ranger"};
        l[4].top = {Ramp::kWood, 0.55};
        l[4].legs = {Ramp::kGreen, 0.3};
        l[4].hat = Hat::kHood;
        l[4].hatPaint = {Ramp::kGreen, 0.45};
        l[4].held = Held::kBow;

        l[5] = {"Maiden"};
        l[5].hair = {Ramp::kBlonde, 0.6};
        l[5].hairStyle = Hair::kLong;
        l[5].top = {Ramp::kRed, 0.5};
        l[5].robe = true;
        l[5].belt = {Ramp::kBone, 0.9};

        l[6] = {"Priest"};
        l[6].hairStyle = Hair::kBald;
        l[6].top = {Ramp::kBone, 0.85};
        l[6].robe = true;
        l[6].belt = {Ramp::kGold, 0.7};
        l[6].held = Held::kStaff;

        l[7] = {"Thief"};
        l[7].top = {Ramp::kPurple, 0.3};
        l[7].legs = {Ramp::kDark, 0.4};
        l[7].boots = {Ramp::kDark, 0.2};
        l[7].hat = Hat::kMask;
        l[7].hatPaint = {Ramp::kPurple, 0.4};
        l[7].belt = {Ramp::kRed, 0.5};
        l[7].held = Held::kSword;

        l[8] = {"Merchant"};
        l[8].top = {Ramp::kOrange, 0.55};
        l[8].legs = {Ramp::kWood, 0.45};
        l[8].hat = Hat::kTurban;
        l[8].hatPaint = {Ramp::kGold, 0.75};
        l[8].widen = 2;
        l[8].beard = true;
        l[8].beardPaint = {Ramp::kHairBrown, 0.3};

        // Slime, Bat and Mushroom carry a label alone, because DrawFrame sends types 9, 11 and 15
        // to their own routines and reads no look for them.
        l[9] = {"Slime"};
        l[10] = {"Skeleton"};
        l[10].skin = {Ramp::kBone, 0.8};
        l[10].top = {Ramp::kBone, 0.75};
        l[10].legs = {Ramp::kBone, 0.7};
        l[10].boots = {Ramp::kBone, 0.6};
        l[10].hairStyle = Hair::kBald;
        l[10].skeleton = true;
        l[10].belt = {Ramp::kDark, 0.4};
        l[10].held = Held::kSword;

        l[11] = {"Bat"};

        l[12] = {"Orc"};
        l[12].skin = {Ramp::kGreen, 0.5};
        l[12].hair = {Ramp::kDark, 0.2};
        l[12].top = {Ramp::kWood, 0.35};
        l[12].legs = {Ramp::kDark, 0.5};
        l[12].widen = 1;
        l[12].held = Held::kAxe;

        l[13] = {"Princess"};
        l[13].hair = {Ramp::kBlonde, 0.75};
        l[13].hairStyle = Hair::kLong;
        l[13].top = {Ramp::kPink, 0.6};
        l[13].robe = true;
        l[13].hat = Hat::kCrown;
        l[13].lower = 1;
        l[13].hatPaint = {Ramp::kGold, 0.8};
        l[13].belt = {Ramp::kGold, 0.8};

        l[14] = {"Dwarf"};
        l[14].top = {Ramp::kRed, 0.35};
        l[14].legs = {Ramp::kWood, 0.35};
        l[14].hat = Hat::kHelmet;
        l[14].hatPaint = {Ramp::kGold, 0.55};
        l[14].beard = true;
        l[14].beardPaint = {Ramp::kOrange, 0.55};
        l[14].widen = 1;
        l[14].lower = 4;
        l[14].held = Held::kAxe;

        l[15] = {"Mushroom"};

        l[16] = {"Ninja"};
        l[16].skin = {Ramp::kSkin, 0.55};
        l[16].top = {Ramp::kDark, 0.35};
        l[16].legs = {Ramp::kDark, 0.3};
        l[16].boots = {Ramp::kDark, 0.15};
        l[16].hat = Hat::kMask;
        l[16].hatPaint = {Ramp::kDark, 0.3};
        l[16].belt = {Ramp::kRed, 0.55};
        l[16].held = Held::kSpear;
        return l;
    }();
    return looks[static_cast<size_t>(type)];
}

// Within an item the later parts cover the earlier ones: the sword's guard hides the blade's lower
// end, and the spear's head hides the top of its shaft.
void DrawHeld(Pen& pen, Held held, int x, int y) {
    // (x, y): the hand. Items point upwards from it.
    const Paint wood{Ramp::kWood, 0.45};
    const Paint steel{Ramp::kSteel, 0.8};
    switch (held) {
        case Held::kNothing:
            break;
        case Held::kStaff:
            pen.Part(x, y - 14, 2, 20, wood);
            pen.Oval(x - 2, y - 18, 6, 6, {Ramp::kTeal, 0.75});
            break;
        case Held::kSword:
            pen.Part(x, y - 11, 2, 10, steel);
            pen.Part(x - 2, y - 2, 6, 2, {Ramp::kGold, 0.6});
            pen.Part(x, y, 2, 3, wood);
            break;
        case Held::kBow:
            for (int j = -8; j <= 8; ++j) {
                // Integer division makes the curve: 3 pixels out at the middle, 2 at j = 5 (25 /
                // 20 = 1) and 0 at j = 8 (64 / 20 = 3), where the stave meets the string. The
                // string spans the same 17 rows.
                int bend = 3 - (j * j) / 20;
                pen.Dot(x + bend, y - 2 + j, wood);
            }
            pen.Part(x, y - 10, 1, 17, {Ramp::kBone, 0.9});
            break;
        case Held::kSpear:
            pen.Part(x, y - 16, 2, 22, wood);
            pen.Part(x - 1, y - 20, 4, 5, steel);
            pen.Dot(x, y - 21, steel);
            break;
        case Held::kAxe:
            pen.Part(x, y - 10, 2, 14, wood);
            pen.Part(x + 2, y - 10, 5, 6, steel);
            // Overwrites the blade's last column with a lighter edge that stands out one row above
            // and one below it.
            pen.Part(x + 6, y - 11, 1, 8, {Ramp::kSteel, 0.95});
            break;
    }
}

// Paints back to front: cape, legs, torso, arms, head, hair, face, beard, hat. Later parts rely on
// covering the seams of earlier ones, so moving a block changes the picture.
void DrawHumanoid(Image& img, const Palette& p, const Look& look, Dir dir, int frame) {
    Pen pen{img, p};
    const bool side = dir == Dir::kRight || dir == Dir::kLeft;
    // The middle frame is the standing pose; the two stepping frames raise head and torso by one
    // pixel.
    const int bob = frame == 1 ? 0 : -1;
    const int step = frame == 0 ? 1 : (frame == 2 ? -1 : 0);  // which leg leads
    const int headTop = 4 + look.lower + bob;
    const int bodyTop = headTop + 13;
    // The hip line is fixed while the head moves, so Look::lower shortens the torso and leaves the
    // legs alone. In the middle frame a figure with lower 0 has a torso of 7 rows (17 to 23), the
    // dwarf with lower 4 just 3.
    const int bodyBottom = 24;
    const int w = look.widen;

    // Cape behind the body.
    if (look.cape && dir != Dir::kDown) {
        // Seen from the side the cape starts at column 10 and a torso of normal width at 12, so
        // two columns trail behind the back.
        int cx = side ? 10 : 9;
        pen.Part(cx, bodyTop, side ? 8 : 14, bodyBottom - bodyTop + 4, look.capePaint);
    }

    // Legs and boots, or a robe's hem.
    if (look.robe) {
        for (int y = bodyTop + 3; y <= 29; ++y) {
            // The hem widens downwards. From the front with bodyTop 17 and no widening, half goes
            // from 5 at row 20 to 7 at row 29, so the robe grows from 10 to 14 pixels.
            int spread = (y - bodyTop) / 3;
            int half = (side ? 4 : 5) + spread / 2 + w;
            pen.Part(16 - half, y, half * 2, 1, look.top);
        }
        int feet = side ? 2 : 4;
        pen.Part(16 - feet - 2 + step, 30, 3, 1, look.boots);
        pen.Part(16 + feet - 1 - step, 30, 3, 1, look.boots);
    } else if (side) {
        // The legs stand at columns 19 and 11 in frame 0, 17 and 13 in frame 1, and meet at 15 in
        // frame 2. The back leg is drawn first so that the front one covers it where they overlap.
        int front = 17 + step * 2;
        int back = 13 - step * 2;
        for (int leg : {back, front}) {
            Paint paint = leg == back ? Paint{look.legs.ramp, look.legs.tone - 0.15} : look.legs;
            pen.Part(leg, bodyBottom, 3, 5, paint);
            pen.Part(leg, 29, 4, 2, look.boots);
        }
    } else {
        int lift = step;  // the leg that steps is drawn a pixel shorter
        pen.Part(11 - w / 2, bodyBottom, 4, 5 - (lift > 0 ? 1 : 0), look.legs);
        pen.Part(17 + w / 2, bodyBottom, 4, 5 - (lift < 0 ? 1 : 0), look.legs);
        pen.Part(11 - w / 2, 29 - (lift > 0 ? 1 : 0), 4, 2, look.boots);
        pen.Part(17 + w / 2, 29 - (lift < 0 ? 1 : 0), 4, 2, look.boots);
    }

    // Body and arms.
    int bodyX = side ? 12 - w : 10 - w;
    int bodyW = side ? 9 + 2 * w : 12 + 2 * w;
    pen.Part(bodyX, bodyTop, bodyW, bodyBottom - bodyTop, look.top);
    if (look.skeleton) {
        // Dark rows on every second line leave the bone colour between them as ribs. The spine is
        // painted afterwards to join them again, and the belt then covers the lowest two rows.
        for (int y = bodyTop + 1; y < bodyBottom - 1; y += 2) {
            pen.Part(bodyX + 2, y, bodyW - 4, 1, {Ramp::kDark, 0.3});
        }
        pen.Part(15, bodyTop, 2, bodyBottom - bodyTop, look.top);
    }
    pen.Part(bodyX, bodyBottom - 2, bodyW, 2, look.belt);
    if (side) {
        // Hand and item use the same offset as the sleeve, so all three swing together by two
        // pixels. The item is drawn before the head, which therefore covers it where they meet.
        int swing = step * 2;
        int armX = dir == Dir::kRight ? 15 : 14;
        pen.Part(armX + swing, bodyTop + 1, 3, 6, {look.top.ramp, look.top.tone - 0.1});
        pen.Part(armX + swing, bodyTop + 7, 3, 2, look.skin);
        if (dir == Dir::kRight) {
            DrawHeld(pen, look.held, armX + swing + 2, bodyTop + 7);
        }
    } else {
        // The arms move against each other: where one hangs a pixel lower, the other is a pixel
        // higher.
        int swing = step;
        pen.Part(bodyX - 3, bodyTop + 1 + swing, 3, 6, look.top);
        pen.Part(bodyX + bodyW, bodyTop + 1 - swing, 3, 6, look.top);
        pen.Part(bodyX - 3, bodyTop + 7 + swing, 3, 2, look.skin);
        pen.Part(bodyX + bodyW, bodyTop + 7 - swing, 3, 2, look.skin);
    }

    // Head.
    int headX = side ? (dir == Dir::kRight ? 10 : 8) : 9;
    pen.Oval(headX, headTop, 14, 13, look.skin);
    // Hood and mask both wrap the head, so the hair shapes are reused in the cloth's colour. This
    // also applies to a bald figure, and it suppresses long hair.
    bool hood = look.hat == Hat::kHood || look.hat == Hat::kMask;
    Paint hairPaint = hood ? look.hatPaint : look.hair;
    if (look.hairStyle != Hair::kBald || hood) {
        if (dir == Dir::kUp) {
            pen.Oval(headX, headTop, 14, 13, hairPaint);
        } else if (side) {
            pen.Oval(headX, headTop - 1, 14, 8, hairPaint);
            int backX = dir == Dir::kRight ? headX : headX + 8;
            pen.Part(backX, headTop + 2, 6, 9, hairPaint);
        } else {
            pen.Oval(headX, headTop - 1, 14, 7, hairPaint);
            pen.Part(headX, headTop + 2, 2, 7, hairPaint);
            pen.Part(headX + 12, headTop + 2, 2, 7, hairPaint);
        }
        if (look.hairStyle == Hair::kLong && !hood) {
            if (dir == Dir::kUp) {
                pen.Part(headX + 1, headTop + 8, 12, 9, hairPaint);
            } else if (side) {
                int backX = dir == Dir::kRight ? headX - 1 : headX + 9;
                pen.Part(backX, headTop + 4, 6, 12, hairPaint);
            } else {
                pen.Part(headX - 1, headTop + 4, 3, 11, hairPaint);
                pen.Part(headX + 12, headTop + 4, 3, 11, hairPaint);
            }
        }
    }
    if (look.hat == Hat::kMask && dir != Dir::kUp) {
        // Only the eyes show: a cloth across the lower face.
        int mx = side ? (dir == Dir::kRight ? headX + 6 : headX) : headX + 2;
        // Covers rows 8 to 11 of the head, just below the eyes at rows 6 and 7.
        pen.Part(mx, headTop + 8, side ? 8 : 10, 4, look.hatPaint);
    }

    // Face.
    const Paint eye{Ramp::kDark, 0.0};
    if (dir == Dir::kDown) {
        if (look.skeleton) {
            pen.Part(headX + 3, headTop + 5, 3, 3, eye);
            pen.Part(headX + 8, headTop + 5, 3, 3, eye);
            pen.Part(headX + 5, headTop + 10, 4, 1, eye);
        } else {
            pen.Part(headX + 4, headTop + 6, 1, 2, eye);
            pen.Part(headX + 9, headTop + 6, 1, 2, eye);
            // Green skin is what marks an orc here; another look given a green skin ramp would get
            // tusks too.
            if (look.skin.ramp == Ramp::kGreen) {  // tusks
                pen.Dot(headX + 4, headTop + 10, {Ramp::kBone, 1.0});
                pen.Dot(headX + 9, headTop + 10, {Ramp::kBone, 1.0});
            }
        }
    } else if (side) {
        int ex = dir == Dir::kRight ? headX + 10 : headX + 3;
        pen.Part(ex, headTop + 6, 1, 2, eye);
        if (look.skeleton) {
            pen.Part(ex - 1, headTop + 5, 3, 3, eye);
        }
    }
    if (look.beard && dir != Dir::kUp) {
        int bx = side ? (dir == Dir::kRight ? headX + 7 : headX + 1) : headX + 2;
        int bw = side ? 6 : 10;
        pen.Part(bx, headTop + 9, bw, 4, look.beardPaint);
        // The lower part starts at the torso's first row and hangs three rows over the chest,
        // which works because the torso is already painted.
        pen.Part(bx + 1, headTop + 13, bw - 2, 3, look.beardPaint);
    }

    // Headwear.
    switch (look.hat) {
        case Hat::kPointy:
            pen.Part(headX - 2, headTop + 2, 18, 2, look.hatPaint);
            for (int j = 0; j < 7; ++j) {
                // Each row narrows towards the tip: half runs 6, 6, 5, 4, 3, 2, 1, giving widths
                // from 13 down to 3. In side view the lean shifts the upper rows up to two pixels
                // towards the back of the head.
                int half = 6 - j * 6 / 7;
                int lean = side ? (dir == Dir::kRight ? -j / 3 : j / 3) : 0;
                pen.Part(16 - half + lean, headTop + 1 - j, half * 2 + 1, 1, look.hatPaint);
            }
            pen.Dot(16, headTop + 1, {Ramp::kGold, 0.9});
            break;
        case Hat::kHood:
            pen.Oval(headX - 1, headTop - 2, 16, 10, look.hatPaint);
            break;
        case Hat::kHelmet:
            pen.Oval(headX - 1, headTop - 1, 16, 9, look.hatPaint);
            pen.Part(headX - 1, headTop + 4, 16, 2, {look.hatPaint.ramp, look.hatPaint.tone - 0.2});
            // The cape doubles as the sign for a plume, which tells the knight's helmet from the
            // dwarf's. Giving another helmeted look a cape would add the plume as well.
            if (look.cape) {  // the knight's plume
                pen.Part(15, headTop - 3, 3, 4, {Ramp::kRed, 0.6});
            }
            break;
        case Hat::kCrown:
            pen.Part(headX + 3, headTop - 2, 8, 3, look.hatPaint);
            for (int i = 0; i < 3; ++i) {
                pen.Dot(headX + 3 + i * 3 + 1, headTop - 3, look.hatPaint);
            }
            pen.Dot(headX + 7, headTop - 1, {Ramp::kRed, 0.6});
            break;
        case Hat::kTurban:
            pen.Oval(headX - 1, headTop - 2, 16, 9, look.hatPaint);
            pen.Dot(16, headTop + 2, {Ramp::kRed, 0.6});
            break;
        case Hat::kNone:
        // The mask was painted with the hair and the lower face, so nothing is left to add.
        case Hat::kMask:
            break;
    }

    // Front-facing items are held at the figure's right hand (the viewer's left).
    if (dir == Dir::kDown) {
        DrawHeld(pen, look.held, bodyX - 3, bodyTop + 7);
    } else if (dir == Dir::kUp && look.held != Held::kNothing) {
        // From behind, the right hand is on the viewer's right, so the item goes just past that
        // side of the torso, at column 23 for a normal width.
        DrawHeld(pen, look.held, bodyX + bodyW + 1, bodyTop + 7);
    }
}

// Takes no Look, since the dead share one appearance. The frame number itself is the downward
// shift, so the ghost sinks a pixel per frame from row 3 to row 5.
void DrawGhost(Image& img, const Palette& p, Dir dir, int frame) {
    Pen pen{img, p};
    const int lift = frame;  // floats up and down as it goes
    const int top = 3 + lift;
    const Paint sheet{Ramp::kGhost, 0.75};
    pen.Oval(8, top, 16, 14, sheet);
    for (int y = top + 7; y < top + 22; ++y) {
        // The sheet widens by a pixel on each side every five rows, from 8 to 10. In side views it
        // also drifts up to three pixels backwards towards the hem, as if trailing.
        int half = 8 + (y - top - 7) / 5;
        int lean =
            dir == Dir::kRight ? -(y - top - 7) / 4 : (dir == Dir::kLeft ? (y - top - 7) / 4 : 0);
        pen.Part(16 - half + lean, y, half * 2, 1, {Ramp::kGhost, 0.7});
    }
    // A wavy hem that ripples from frame to frame.
    int hem = top + 22;
    for (int x = 4; x < 28; ++x) {
        // The wave comes out as -1, 0 or 1, so the hem is one to three rows deep. Adding frame * 3
        // to the column shifts the pattern sideways between frames.
        int wave = static_cast<int>(std::lround(1.5 * std::sin((x + frame * 3) * 0.8)));
        for (int y = hem; y < hem + 2 + wave; ++y) {
            // Only columns where the sheet's last row was painted get a hem, so it follows the
            // width and lean. That row lies above the hem and is not changed by this loop.
            if (img.Get(x, hem - 1) != kSpriteKey) {
                img.Set(x, y, p.Tone(Ramp::kGhost, 0.6));
            }
        }
    }
    // Little arms raised to the sides.
    if (dir == Dir::kDown || dir == Dir::kUp) {
        pen.Oval(4, top + 10, 6, 5, sheet);
        pen.Oval(22, top + 10, 6, 5, sheet);
    } else {
        pen.Oval(dir == Dir::kRight ? 20 : 6, top + 11, 6, 5, sheet);
    }
    const Paint hollow{Ramp::kDark, 0.15};
    if (dir == Dir::kDown) {
        pen.Oval(11, top + 5, 4, 5, hollow);
        pen.Oval(17, top + 5, 4, 5, hollow);
        pen.Oval(14, top + 11, 4, 3, hollow);
    } else if (dir != Dir::kUp) {
        int ex = dir == Dir::kRight ? 18 : 10;
        pen.Oval(ex, top + 5, 4, 5, hollow);
    }
}

// The body flattens as it widens, from 20 x 19 to 26 x 13, and its base stays on row 29 because
// the top is derived from the height. The frame indexes both arrays and must be 0 to 2.
void DrawSlime(Image& img, const Palette& p, Dir dir, int frame) {
    Pen pen{img, p};
    static constexpr int widths[] = {20, 23, 26};
    static constexpr int heights[] = {19, 16, 13};
    int w = widths[frame];
    int h = heights[frame];
    pen.Oval(16 - w / 2, 30 - h, w, h, {Ramp::kTeal, 0.6});
    pen.Oval(16 - w / 2 + 3, 30 - h + 2, 5, 3, {Ramp::kTeal, 1.0});
    // Keeps the eyes near the middle of the body as it flattens: row 19 at height 19, row 21 at 16
    // and row 22 at 13.
    int eyeY = 30 - h + h / 2 - 1;
    const Paint eye{Ramp::kDark, 0.0};
    if (dir == Dir::kDown) {
        pen.Part(12, eyeY, 2, 3, eye);
        pen.Part(18, eyeY, 2, 3, eye);
        pen.Part(14, eyeY + 4, 4, 1, {Ramp::kTeal, 0.2});
    } else if (dir != Dir::kUp) {
        int ex = dir == Dir::kRight ? 20 : 10;
        pen.Part(ex, eyeY, 2, 3, eye);
    }
}

void DrawBat(Image& img, const Palette& p, Dir dir, int frame) {
    Pen pen{img, p};
    const Paint body{Ramp::kPurple, 0.35};
    const Paint wing{Ramp::kPurple, 0.55};
    const int cy = 14;
    // Wings up, level, down across the three frames.
    static constexpr int tips[] = {-7, 0, 6};
    int tip = tips[frame];
    bool side = dir == Dir::kRight || dir == Dir::kLeft;
    // Seen from the side the wings are foreshortened to 9 columns instead of 14.
    int reach = side ? 9 : 14;
    for (int i = 1; i <= reach; ++i) {
        // Each wing is built column by column from the body outwards: the height moves in
        // proportion towards the tip, while the thickness falls from 6 to 1.
        int y = cy + (tip * i) / reach;
        int thick = 6 - (i * 5) / reach;
        for (int s : {-1, 1}) {
            pen.Part(16 + s * (i + 2) - (s < 0 ? 1 : 0), y - thick / 2, 1, thick + 1, wing);
            // Scalloped lower edge.
            if (i % 4 == 0) {
                img.Set(16 + s * (i + 2), y + thick / 2 + 1, kSpriteKey);
            }
        }
    }
    // Painted after the wings so that it hides their roots, which begin inside the body at columns
    // 12 and 19.
    pen.Oval(11, cy - 5, 10, 11, body);
    pen.Part(12, cy - 8, 2, 4, body);  // ears
    pen.Part(18, cy - 8, 2, 4, body);
    const Paint eye{Ramp::kRed, 0.8};
    if (dir == Dir::kDown) {
        pen.Dot(14, cy - 1, eye);
        pen.Dot(17, cy - 1, eye);
        pen.Dot(15, cy + 2, {Ramp::kBone, 1.0});
        pen.Dot(16, cy + 2, {Ramp::kBone, 1.0});
    } else if (side) {
        pen.Dot(dir == Dir::kRight ? 18 : 13, cy - 1, eye);
    }
}

// The feet shift sideways but stay on the ground, while stem, cap, spots and eyes bob together.
// The cap is painted over the top of the stem.
void DrawMushroom(Image& img, const Palette& p, Dir dir, int frame) {
    Pen pen{img, p};
    const int bob = frame == 1 ? 0 : -1;
    const int step = frame == 0 ? 1 : (frame == 2 ? -1 : 0);
    const Paint stem{Ramp::kBone, 0.8};
    pen.Part(12 + step, 27, 3, 3, {Ramp::kWood, 0.35});
    pen.Part(17 - step, 27, 3, 3, {Ramp::kWood, 0.35});
    pen.Oval(10, 14 + bob, 12, 14, stem);
    pen.Oval(4, 3 + bob, 24, 15, {Ramp::kRed, 0.55});
    // Column, row and diameter of each spot, before the bob is added.
    const int spots[][3] = {{9, 7, 4}, {17, 5, 5}, {22, 10, 3}, {13, 12, 3}, {6, 12, 2}};
    for (const auto& s : spots) {
        // In effect this drops one spot, the one at column 22, and only when facing left.
        if (dir == Dir::kUp || s[0] < 20 || dir != Dir::kLeft) {
            pen.Oval(s[0], s[1] + bob, s[2], s[2], {Ramp::kBone, 1.0});
        }
    }
    const Paint eye{Ramp::kDark, 0.0};
    if (dir == Dir::kDown) {
        pen.Part(13, 20 + bob, 1, 3, eye);
        pen.Part(18, 20 + bob, 1, 3, eye);
    } else if (dir != Dir::kUp) {
        pen.Part(dir == Dir::kRight ? 19 : 12, 20 + bob, 1, 3, eye);
    }
}

// Expects a frame of 0 to 2 and returns a finished picture on the transparent index. Types without
// a case of their own go to LookOf, so they must have an entry there.
Image DrawFrame(const Palette& p, int type, Dir dir, int frame) {
    Image img(S, S, kSpriteKey);
    // Creatures and the figures facing left are drawn as such; the others
    // facing left are the right-facing picture mirrored, with the item
    // moved to the other hand by the mirror.
    switch (type) {
        case kDeadLookRegion:
            DrawGhost(img, p, dir, frame);
            break;
        case 9:
            DrawSlime(img, p, dir, frame);
            break;
        case 11:
            DrawBat(img, p, dir, frame);
            break;
        case 15:
            DrawMushroom(img, p, dir, frame);
            break;
        default:
            if (dir == Dir::kLeft) {
                Image right(S, S, kSpriteKey);
                DrawHumanoid(right, p, LookOf(type), Dir::kRight, frame);
                img = right.MirroredX();
            } else {
                DrawHumanoid(img, p, LookOf(type), dir, frame);
            }
            break;
    }
    // Keep the two top rows clear so the outline stays off row 0, which the
    // client's stripe effect leaves untouched.
    img.FillRect(0, 0, S, 2, kSpriteKey);
    // Comes last so that one line runs around the finished silhouette, after any mirroring and
    // after the top has been cut.
    img.Outline(kSpriteKey, p.Ink());
    return img;
}

}  // namespace

const char* FigureLabel(int type) {
    // The dead look has no entry in the table, so it is tested before LookOf is called. Both
    // branches give string literals, which the caller does not free.
    return type == kDeadLookRegion ? "Ghost" : LookOf(type).label;
}

// The order of the rows array fixes the sheet's layout: the middle frame of the figure facing down
// lands at (32, 64) within its region.
Image DrawFigure(const Palette& palette, int type) {
    Image region(kSpriteRegionWidth, kSpriteRegionHeight, kSpriteKey);
    const Dir rows[kSpriteDirections] = {Dir::kUp, Dir::kRight, Dir::kDown, Dir::kLeft};
    for (int row = 0; row < kSpriteDirections; ++row) {
        for (int frame = 0; frame < kSpriteFrames; ++frame) {
            region.Paste(DrawFrame(palette, type, rows[row], frame), frame * S, row * S);
        }
    }
    return region;
}

Image DrawSpriteSheet(const Palette& palette) {
    // Rounds up, so a partly filled last row still gets its space: 18 regions need (18 + 5) / 6 =
    // 3 rows, and a 19th would add a fourth.
    int rows = (kSpriteRegions + kRegionsPerRow - 1) / kRegionsPerRow;
    Image sheet(kRegionsPerRow * kSpriteRegionWidth, rows * kSpriteRegionHeight, kSpriteKey);
    for (int type = 0; type < kSpriteRegions; ++type) {
        // Column is the remainder and row the quotient, so type 8 goes to column 2 of row 1, at
        // pixel (192, 128).
        sheet.Paste(DrawFigure(palette, type), (type % kRegionsPerRow) * kSpriteRegionWidth,
                    (type / kRegionsPerRow) * kSpriteRegionHeight);
    }
    return sheet;
}

// The positions must use the same arithmetic as DrawSpriteSheet, or the labels would point at the
// wrong pictures. Type 10, for example, gives "Skeleton 384 128".
std::string CharacterFileText() {
    std::string text = std::string(kSpriteBitmapFile) + "\n";
    for (int type = 0; type < kSpriteRegions; ++type) {
        char line[96];
        // snprintf cuts off at 95 characters, and a label long enough to reach that would lose its
        // coordinates and the line break. The present labels are far shorter.
        std::snprintf(line, sizeof line, "%s %d %d\n", FigureLabel(type),
                      (type % kRegionsPerRow) * kSpriteRegionWidth,
                      (type / kRegionsPerRow) * kSpriteRegionHeight);
        text += line;
    }
    return text;
}

}  // namespace datagen
