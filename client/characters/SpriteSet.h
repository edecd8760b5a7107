#pragma once

#include <cstdint>

#include "client/display/Graphics.h"

namespace client {

// The 17 character sprite sheets and their coloured variants, cut once per
// run, by the first construction, from the bitmap that "dat/characterfile"
// names, and the look of the dead (the file's 18th region; sprite type 2 in
// game data of 17). A sheet is 96 x 128: three walking frames of 32 x 32 side by side,
// one row per facing direction (up, right, down, left), colour key 254.
// Each object adds only a walk counter that picks the walking frame.
class SpriteSet : public virtual Graphics {
  public:
    static constexpr uint16_t kTypeCount = 17;
    static constexpr uint16_t kAppearanceCount = 9;
    static constexpr uint16_t kDirectionCount = 9;
    static constexpr int32_t kSheetWidth = 96;
    static constexpr int32_t kSheetHeight = 128;
    static constexpr int32_t kFramePixels = 32;
    static constexpr uint8_t kSheetKey = 254;
    static constexpr const char* kCharacterFilePath = "dat/characterfile";

    // Appearance codes: what a character looks like this frame.
    static constexpr uint16_t kNormal = 0;
    static constexpr uint16_t kMarked = 2;
    static constexpr uint16_t kHovered = 3;
    static constexpr uint16_t kAttackMode = 4;
    static constexpr uint16_t kHiddenFromView = 5;
    static constexpr uint16_t kAttacksPlayer = 6;
    static constexpr uint16_t kDead = 7;
    static constexpr uint16_t kDeadAndHidden = 8;

    SpriteSet();
    ~SpriteSet() override;

    // Forgets the sheets without releasing them, so that the next
    // construction builds them again (tests reset the display layer, which
    // releases every surface, and start each case afresh).
    static void ResetSheets();

    // False for a type above 16 or an appearance above 8, and for a sheet
    // that could not be made; `sheet` is then untouched.
    bool GetSheet(uint16_t type, uint16_t appearance, SurfaceHandle* sheet);
    // False for a direction code above 8.
    bool GetRowY(uint16_t direction, uint32_t* rowY);
    // The walking frame for a character now at pixel (x, y): one frame on
    // per 32 pixels of travel, forwards right or down, backwards left or up.
    bool GetFrameX(int32_t x, int32_t y, uint32_t* frameX);

    bool BuildAll();
    // False when the file cannot be opened.
    bool ReadCharacterFile();
    bool BuildSheets();

    // Pixel effects on an 8-bit surface with a colour key K; false when the
    // surface does not exist or cannot be locked.
    // Every pixel that is not K becomes q.
    bool Recolor(SurfaceHandle surface, uint8_t q);
    // From row 1 down, each pixel that is not K takes its value XOR the
    // (already treated) pixel above; a result of 0 becomes K.
    bool Stripe(SurfaceHandle surface);
    // Each pixel that is not K and has one to three K neighbours becomes q.
    bool Outline(SurfaceHandle surface, uint8_t q);
    bool FillWithKey(SurfaceHandle surface);

  private:
    // Every other row of the shape in the silhouette colour.
    void MakeSilhouetteSheet(SurfaceHandle base, SurfaceHandle* sheet);
    // Stripes of q XOR 254 over the whole sheet: a striped copy keyed onto
    // a plain one.
    bool MakeOverlaidSheet(SurfaceHandle base, uint8_t q, SurfaceHandle* sheet);
    // A locked surface's pixels with its size, pitch and colour key.
    struct LockedPixels {
        uint32_t slot = 0;
        uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t pitch = 0;
        uint8_t key = 0;
    };
    // Locks the surface (give it back with UnlockSurface(locked.slot)).
    bool LockPixels(SurfaceHandle surface, LockedPixels& locked);

    uint32_t walkCounter_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

}  // namespace client
