#include "client/characters/SpriteSet.h"

#include <cstdio>

#include "client/display/DataFolder.h"

namespace client {

namespace {

// Columns of the table for each type. GetSheet indexes them with the appearance code itself, so
// the variant numbers below must keep matching those codes.
constexpr int kVariantCount = 9;
// Must agree with the width in the %37s of ReadCharacterFile; the array adds one byte for the
// terminator.
constexpr int kMaxBitmapPath = 37;

// Sheet variants built from each base sheet (1, 7 and 8 are never built;
// 5 only for sprite type 0, as the one fully transparent sheet).
constexpr int kPlain = 0;
constexpr int kSilhouette = 2;
constexpr int kHoverStripes = 3;
constexpr int kOutlined = 4;
constexpr int kInvisible = 5;
constexpr int kAttackStripes = 6;

constexpr uint8_t kSilhouetteColor = 134;  // shows as 134 ^ 254 = 120
constexpr uint8_t kHoverColor = 75;        // shows as 181
constexpr uint8_t kOutlineColor = 167;
constexpr uint8_t kAttackColor = 89;  // shows as 167
// The dead look like the character file's 18th region, a figure no living
// character has; a file of 17 regions (older game data) gives them sprite
// type 2's.
constexpr uint16_t kDeadLookRegion = SpriteSet::kTypeCount;
constexpr uint16_t kDeadLookType = 2;
constexpr uint16_t kRegionCount = SpriteSet::kTypeCount + 1;

struct Sheets {
    bool built = false;
    char bitmapPath[kMaxBitmapPath + 1] = {};
    int32_t offsetX[kRegionCount] = {};
    int32_t offsetY[kRegionCount] = {};
    bool deadLookRead = false;
    SurfaceHandle table[kRegionCount][kVariantCount] = {};
    uint32_t rowY[SpriteSet::kDirectionCount] = {};
    uint32_t frameX[3] = {};
};
Sheets sheets;

// A default handle names the primary surface, so the kind tells a filled entry from an empty one.
bool IsBuilt(SurfaceHandle sheet) {
    return sheet.kind == Offscreen;
}

uint16_t DeadLook() {
    return IsBuilt(sheets.table[kDeadLookRegion][0]) ? kDeadLookRegion : kDeadLookType;
}

}  // namespace

SpriteSet::SpriteSet() {
    BuildAll();
}

SpriteSet::~SpriteSet() = default;

void SpriteSet::ResetSheets() {
    sheets = Sheets{};
}

bool SpriteSet::GetSheet(uint16_t type, uint16_t appearance, SurfaceHandle* sheet) {
    if (type >= kTypeCount || appearance >= kAppearanceCount) {
        return false;
    }
    if (appearance == kHiddenFromView) {
        type = 0;
    } else if (appearance == 1) {
        appearance = kMarked;
    } else if (appearance == kDead) {
        type = DeadLook();
        appearance = kNormal;
    } else if (appearance == kDeadAndHidden) {
        type = DeadLook();
        appearance = kMarked;
    }
    // An unbuilt entry would name the primary surface; refuse it instead.
    const SurfaceHandle found = sheets.table[type][appearance];
    if (!IsBuilt(found)) {
        return false;
    }
    *sheet = found;
    return true;
}

bool SpriteSet::GetRowY(uint16_t direction, uint32_t* rowY) {
    if (direction >= kDirectionCount) {
        return false;
    }
    *rowY = sheets.rowY[direction];
    return true;
}

// Turns movement into one of three walk frames. The counter adds the change of x and y since the
// last call, so standing still keeps the frame. With the counter at 0, moving kFramePixels to the
// right gives frame 1, and moving back gives frame 0 again.
bool SpriteSet::GetFrameX(int32_t x, int32_t y, uint32_t* frameX) {
    // Unsigned, so that the counter wraps instead of overflowing.
    walkCounter_ += static_cast<uint32_t>(x) - static_cast<uint32_t>(lastX_);
    walkCounter_ += static_cast<uint32_t>(y) - static_cast<uint32_t>(lastY_);
    lastX_ = x;
    lastY_ = y;
    *frameX = sheets.frameX[(walkCounter_ / kFramePixels) % 3];
    return true;
}

bool SpriteSet::BuildAll() {
    if (sheets.built) {
        return false;
    }
    // A missing file is told once; the sheets stay unbuilt and nothing is
    // drawn from them.
    if (!ReadCharacterFile()) {
        std::fprintf(stderr, "missing data file: %s\n",
                     DataFolder::Resolve(kCharacterFilePath).c_str());
    } else {
        int32_t width = 0;
        int32_t height = 0;
        if (!ReadBitmapSize(sheets.bitmapPath, &width, &height)) {
            std::fprintf(stderr, "missing data file: %s\n",
                         DataFolder::Resolve(sheets.bitmapPath).c_str());
        } else {
            BuildSheets();
        }
    }
    // Only the even codes 2, 4 and 6 have a row other than 0, in step with Glide's direction
    // codes: kRight, 2, gives pixel row 32. The rows and frames are filled in even when a file is
    // missing.
    static constexpr uint32_t kRows[kDirectionCount] = {0, 0, 32, 0, 64, 0, 96, 0, 0};
    for (uint16_t direction = 0; direction < kDirectionCount; ++direction) {
        sheets.rowY[direction] = kRows[direction];
    }
    for (uint32_t frame = 0; frame < 3; ++frame) {
        sheets.frameX[frame] = frame * kFramePixels;
    }
    // Set after a failure too, so later constructions do not try the files again; ResetSheets
    // clears it.
    sheets.built = true;
    return true;
}

bool SpriteSet::ReadCharacterFile() {
    std::FILE* file = std::fopen(DataFolder::Resolve(kCharacterFilePath).c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    // Reads are not checked: a short file leaves the rest at 0.
    char label[64];
    (void)std::fscanf(file, "%37s", sheets.bitmapPath);
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        (void)std::fscanf(file, "%63s %d %d", label, &sheets.offsetX[type], &sheets.offsetY[type]);
    }
    sheets.deadLookRead = std::fscanf(file, "%63s %d %d", label, &sheets.offsetX[kDeadLookRegion],
                                      &sheets.offsetY[kDeadLookRegion]) == 3;
    std::fclose(file);
    return true;
}

void SpriteSet::MakeSilhouetteSheet(SurfaceHandle base, SurfaceHandle* sheet) {
    DuplicateSurface(base, sheet);
    SetColorKey(*sheet, kSheetKey);
    Recolor(*sheet, kSilhouetteColor);
    Stripe(*sheet);
}

// Lays a striped, one-colour copy over the plain picture, which shows through where Stripe left
// the key. The striped copy is only a helper and is released after the blit.
bool SpriteSet::MakeOverlaidSheet(SurfaceHandle base, uint8_t q, SurfaceHandle* sheet) {
    SurfaceHandle stripes;
    DuplicateSurface(base, sheet);
    SetColorKey(*sheet, kSheetKey);
    if (!DuplicateSurface(base, &stripes)) {
        return false;
    }
    // The key must be set before Recolor and Stripe, which read it to tell the figure from its
    // background.
    SetColorKey(stripes, kSheetKey);
    Recolor(stripes, q);
    Stripe(stripes);
    Blit(0, 0, *sheet, nullptr, stripes, 1);
    ReleaseSurface(stripes);
    return true;
}

bool SpriteSet::BuildSheets() {
    // Each step runs for every type before the next begins, so that the
    // surfaces take their slots in a fixed order.
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        SurfaceHandle& plain = sheets.table[type][kPlain];
        LoadBitmapRegion(&plain, sheets.bitmapPath, sheets.offsetX[type], sheets.offsetY[type],
                         kSheetWidth, kSheetHeight);
        SetColorKey(plain, kSheetKey);
    }
    // A type whose plain sheet could not be cut gets no variants either: a
    // copy of the unbuilt entry would be a copy of the screen.
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        if (!IsBuilt(sheets.table[type][kPlain])) {
            continue;
        }
        MakeSilhouetteSheet(sheets.table[type][kPlain], &sheets.table[type][kSilhouette]);
    }
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        if (!IsBuilt(sheets.table[type][kPlain])) {
            continue;
        }
        MakeOverlaidSheet(sheets.table[type][kPlain], kHoverColor,
                          &sheets.table[type][kHoverStripes]);
    }
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        if (!IsBuilt(sheets.table[type][kPlain])) {
            continue;
        }
        SurfaceHandle& sheet = sheets.table[type][kOutlined];
        DuplicateSurface(sheets.table[type][kPlain], &sheet);
        SetColorKey(sheet, kSheetKey);
        Outline(sheet, kOutlineColor);
    }
    if (IsBuilt(sheets.table[0][kPlain])) {
        SurfaceHandle& invisible = sheets.table[0][kInvisible];
        DuplicateSurface(sheets.table[0][kPlain], &invisible);
        SetColorKey(invisible, kSheetKey);
        FillWithKey(invisible);
    }
    for (uint16_t type = 0; type < kTypeCount; ++type) {
        if (!IsBuilt(sheets.table[type][kPlain])) {
            continue;
        }
        MakeOverlaidSheet(sheets.table[type][kPlain], kAttackColor,
                          &sheets.table[type][kAttackStripes]);
    }
    // The dead look last, so that the sheets above keep their slots; it
    // needs only the plain sheet and the silhouette (dead and hidden).
    if (sheets.deadLookRead) {
        SurfaceHandle& plain = sheets.table[kDeadLookRegion][kPlain];
        LoadBitmapRegion(&plain, sheets.bitmapPath, sheets.offsetX[kDeadLookRegion],
                         sheets.offsetY[kDeadLookRegion], kSheetWidth, kSheetHeight);
        SetColorKey(plain, kSheetKey);
        if (IsBuilt(plain)) {
            MakeSilhouetteSheet(plain, &sheets.table[kDeadLookRegion][kSilhouette]);
        }
    }
    return true;
}

// Locks last, after the slot and key checks, so a refusal leaves nothing locked. After true the
// caller must unlock locked.slot.
bool SpriteSet::LockPixels(SurfaceHandle surface, LockedPixels& locked) {
    if (!HandleToSlot(surface, &locked.slot) || IsSurfaceSlotFree(locked.slot) ||
        !GetColorKey(surface, &locked.key) || !LockSurface(locked.slot)) {
        return false;
    }
    const SurfaceDescription& description = GetSurfaceDescription();
    locked.pixels = description.pixels;
    locked.width = description.width;
    locked.height = description.height;
    locked.pitch = description.pitch;
    return true;
}

// Flattens the figure to the single colour q and leaves the background alone. A q equal to the key
// would make the figure vanish.
bool SpriteSet::Recolor(SurfaceHandle surface, uint8_t q) {
    LockedPixels locked;
    if (!LockPixels(surface, locked)) {
        return false;
    }
    uint8_t* const pixels = locked.pixels;
    const int32_t width = locked.width, height = locked.height, pitch = locked.pitch;
    const uint8_t key = locked.key;
    for (int32_t y = 0; y < height; ++y) {
        // Rows lie pitch bytes apart, which can be more than width.
        uint8_t* row = pixels + y * pitch;
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != key) {
                row[x] = q;
            }
        }
    }
    return UnlockSurface(locked.slot);
}

// Mixes each figure pixel with the one above it, which this pass has already changed, and so turns
// a flat colour into stripes. With key 254 and colour 134, the first row under the background
// becomes 134 ^ 254 = 120, the next 134 ^ 120 = 254, which is the key and transparent, and the
// next 120 again.
bool SpriteSet::Stripe(SurfaceHandle surface) {
    LockedPixels locked;
    if (!LockPixels(surface, locked)) {
        return false;
    }
    uint8_t* const pixels = locked.pixels;
    const int32_t width = locked.width, height = locked.height, pitch = locked.pitch;
    const uint8_t key = locked.key;
    // Row 0 has no row above it and keeps its colour.
    for (int32_t y = 1; y < height; ++y) {
        uint8_t* row = pixels + y * pitch;
        const uint8_t* above = row - pitch;
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != key) {
                const uint8_t mixed = row[x] ^ above[x];
                // Equal pixels mix to 0, as in row 1 under a flat row 0; the key takes its place
                // so that the pixel is transparent.
                row[x] = mixed == 0 ? key : mixed;
            }
        }
    }
    return UnlockSurface(locked.slot);
}

// Paints with q the figure pixels that have the key on one to three of their four sides. A pixel
// with none lies inside and keeps its colour, as does a lone pixel with four. Sides beyond the
// sheet's border do not count as key.
bool SpriteSet::Outline(SurfaceHandle surface, uint8_t q) {
    LockedPixels locked;
    if (!LockPixels(surface, locked)) {
        return false;
    }
    uint8_t* const pixels = locked.pixels;
    const int32_t width = locked.width, height = locked.height, pitch = locked.pitch;
    const uint8_t key = locked.key;
    // In place: a pixel is never turned into the key, so the counts of the
    // pixels after it are not changed by earlier writes.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * pitch;
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] == key) {
                continue;
            }
            const int keyed = (x > 0 && row[x - 1] == key) + (x < width - 1 && row[x + 1] == key) +
                              (y > 0 && row[x - pitch] == key) +
                              (y < height - 1 && row[x + pitch] == key);
            if (keyed >= 1 && keyed <= 3) {
                row[x] = q;
            }
        }
    }
    return UnlockSurface(locked.slot);
}

// Makes the whole surface transparent by filling it with its own key; fails when it has none.
bool SpriteSet::FillWithKey(SurfaceHandle surface) {
    uint8_t key = 0;
    if (!GetColorKey(surface, &key)) {
        return false;
    }
    return FillSurface(surface, key);
}

}  // namespace client
