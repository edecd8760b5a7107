/*
 * Runs the display layer on one state object that all Graphics objects share: a screen, tables of
 * surfaces and palettes, fonts, a colour table and one surface description. SetWindow must come
 * first, because the set-up started by the constructor refuses to run without an application and a
 * window. Set-up then creates the screen, the primary surface with its back buffer and the screen
 * palette, in that order. Drawing calls turn a handle into a table slot and act on the surface
 * there, and Present brings the back buffer to the primary. Locks, size queries and surface
 * creation all overwrite the same description, so its values hold only until the next such call.
 */
#include "client/display/Graphics.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "client/display/DataFolder.h"
#include "client/display/GraphicsState.h"
#include "platform/display/Font.h"
#include "platform/display/Surface.h"

namespace client {

// The platform's screen is below the game's rules and keeps its own copy.
static_assert(platform::Display::kWidth == Graphics::kScreenWidth &&
              platform::Display::kHeight == Graphics::kScreenHeight);

namespace {

// "ＭＳ Ｐゴシック" in code page 932.
constexpr const char* kFontFace = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr int32_t kFontHeight = 14;
constexpr int32_t kFontWeight = 400;
// The names under the characters: smaller than the chat text, so that they
// read as a label.
constexpr int32_t kSmallFontHeight = 11;
constexpr const char* kSetupPaletteFile = "dat/0000";
constexpr long kColorTableOffset = 54;
constexpr uint32_t kDescriptionSize = 108;
constexpr uint8_t kPaletteEntryReserved = 1;

GraphicsState state;

// Starting from a blank record keeps the pixels pointer and pitch of an earlier lock from showing
// through in the next result.
void ResetDescription() {
    state.description = SurfaceDescription{};
    state.description.size = kDescriptionSize;
}

// Deletes what a slot holds. The primary's back buffer belongs to the
// primary, so releasing the primary empties slot 1 as well.
void DeleteSurfaceSlot(uint32_t slot) {
    platform::Surface* surface = state.surfaces[slot];
    if (surface == nullptr) {
        return;
    }
    state.surfaces[slot] = nullptr;
    // When the primary goes, slot 1 is only emptied and not deleted, since the back buffer goes
    // with its owner. The comparison has to come before the delete, while the surface can still be
    // asked.
    if (surface->AttachedBackBuffer() == state.surfaces[Graphics::kBackBufferSlot]) {
        state.surfaces[Graphics::kBackBufferSlot] = nullptr;
    }
    delete surface;
}

// Deletes every palette and surface and the screen itself.
void DeleteEverything() {
    for (platform::Palette*& palette : state.palettes) {
        delete palette;
        palette = nullptr;
    }
    // Ascending order matters: slot 0 goes first and empties slot 1, so the loop finds nothing
    // there and the back buffer is not deleted a second time.
    for (uint32_t slot = 0; slot < Graphics::kSlotCount; ++slot) {
        DeleteSurfaceSlot(slot);
    }
    // The screen goes last, after the palettes and surfaces that were created through it.
    delete state.display;
    state.display = nullptr;
}

}  // namespace

// Hands out the state itself and not a copy, so a change made through the reference is seen by
// every Graphics object.
GraphicsState& TheGraphicsState() {
    return state;
}

// Gives null both for a slot beyond the table and for an empty one, so callers need a single check
// before using the surface.
platform::Surface* SurfaceInSlot(uint32_t slot) {
    return slot < Graphics::kSlotCount ? state.surfaces[slot] : nullptr;
}

// Replaces the shared colour table with the one found 54 bytes into the file. Failure is not
// reported: if the file is missing or too short, the table keeps its earlier contents.
void ReadColorTable(const char* path) {
    FILE* file = std::fopen(DataFolder::Resolve(path).c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    // The bytes go to a local buffer first, so a short read cannot leave the shared table half old
    // and half new.
    uint8_t table[sizeof state.colorTable];
    if (std::fseek(file, kColorTableOffset, SEEK_SET) == 0 &&
        std::fread(table, 1, sizeof table, file) == sizeof table) {
        std::memcpy(state.colorTable, table, sizeof table);
    }
    std::fclose(file);
}

// The result is ignored, because false is also the normal answer once the layer stands. After a
// failed set-up the flag is still unset, so the next construction tries again.
Graphics::Graphics() {
    Initialize();
}

Graphics::~Graphics() = default;

bool Graphics::SetWindow(platform::Application* instance, platform::Window* window) {
    state.instance = instance;
    state.window = window;
    return true;
}

platform::Application* Graphics::GetInstanceHandle() {
    return state.instance;
}

platform::Window* Graphics::GetWindowHandle() {
    return state.window;
}

// Unlike ReleaseAll, this clears the initialized flag. The application, the window and the fonts
// stay, so the next construction can set the layer up without another SetWindow.
void Graphics::ResetLayer() {
    DeleteEverything();
    state.initialized = false;
    state.presentMethod = PresentFastCopy;
    state.description = SurfaceDescription{};
    std::memset(state.colorTable, 0, sizeof state.colorTable);
    for (platform::PaletteEntry& entry : state.paletteEntries) {
        entry = platform::PaletteEntry{};
    }
}

bool Graphics::Initialize() {
    // False here can mean that the layer is already set up, not only that something failed.
    if (state.initialized || state.instance == nullptr || state.window == nullptr) {
        return false;
    }
    // A set-up that failed before leaves its objects behind; they go now.
    DeleteEverything();
    state.description = SurfaceDescription{};
    // All colours start at zero, so if the palette file cannot be read the screen palette is built
    // from zeros and not from an earlier run's colours.
    for (int i = 0; i < 256; ++i) {
        state.paletteEntries[i] = platform::PaletteEntry{};
        state.colorTable[4 * i] = 0;
        state.colorTable[4 * i + 1] = 0;
        state.colorTable[4 * i + 2] = 0;
    }
    // One font for the whole run, made once.
    if (state.font == nullptr) {
        state.font = platform::Font::Create(kFontHeight, kFontWeight, kFontFace);
        state.smallFont = platform::Font::Create(kSmallFontHeight, kFontWeight, kFontFace);
    }

    state.display = platform::Display::Create(state.instance);
    if (state.display == nullptr) {
        return false;
    }
    state.display->SetCooperativeLevel(state.window);
    state.display->SetDisplayMode(kScreenWidth, kScreenHeight);
    state.surfaces[kPrimarySlot] = state.display->CreatePrimary();
    if (state.surfaces[kPrimarySlot] == nullptr) {
        return false;
    }
    // Slot 1 only borrows this pointer; the primary owns the back buffer, which is why the release
    // code treats slot 1 specially.
    state.surfaces[kBackBufferSlot] = state.surfaces[kPrimarySlot]->AttachedBackBuffer();

    uint32_t paletteSlot = 0;
    // DeleteEverything has emptied the palette table, so the first free slot is 0, the one
    // kScreenPaletteSlot names. Any other slot counts as a failed set-up.
    if (!CreateScreenPalette(&paletteSlot, kSetupPaletteFile) ||
        paletteSlot != kScreenPaletteSlot) {
        return false;
    }
    // Set only after every step has succeeded, so that a set-up that stops halfway can be
    // repeated.
    state.initialized = true;
    return true;
}

// Leaves the initialized flag as it was, so after a completed set-up a new construction does not
// bring the screen back; ResetLayer must come first.
bool Graphics::ReleaseAll() {
    if (state.display == nullptr) {
        return false;
    }
    DeleteEverything();
    return true;
}

bool Graphics::SetPresentMethod(int32_t method) {
    if (method != PresentFlip && method != PresentBlit && method != PresentFastCopy) {
        return false;
    }
    state.presentMethod = method;
    return true;
}

bool Graphics::Present() {
    platform::Surface* primary = state.surfaces[kPrimarySlot];
    if (primary == nullptr) {
        return false;
    }
    // Only PresentFlip flips. PresentBlit and PresentFastCopy take the same path, a copy of the
    // whole back buffer to (0, 0) without a colour key.
    if (state.presentMethod == PresentFlip) {
        primary->Flip();
    } else {
        primary->BltFast(0, 0, state.surfaces[kBackBufferSlot], nullptr, false);
    }
    return true;
}

// Index 0 is a palette position, so the colour that appears is whatever the palette holds there.
bool Graphics::Clear(SurfaceHandle surface) {
    return FillSurface(surface, 0);
}

bool Graphics::FillSurface(SurfaceHandle surface, uint8_t index) {
    uint32_t slot = 0;
    if (!HandleToSlot(surface, &slot) || state.surfaces[slot] == nullptr) {
        return false;
    }
    state.surfaces[slot]->Fill(index);
    return true;
}

bool Graphics::FillRect(SurfaceHandle surface, const Rect& rect, uint8_t index) {
    uint32_t slot = 0;
    if (!HandleToSlot(surface, &slot) || state.surfaces[slot] == nullptr) {
        return false;
    }
    platform::Surface* target = state.surfaces[slot];
    // Clips to the surface. On a 96 x 128 surface, the rectangle (-10, 120, 20, 140) becomes (0,
    // 120, 20, 128), which is 8 rows of 20 pixels.
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, target->Width());
    const int32_t bottom = std::min(rect.bottom, target->Height());
    // Nothing of the rectangle lies on the surface, or it is empty or inverted. That counts as
    // success, and it keeps the width passed to memset from going negative.
    if (left >= right || top >= bottom) {
        return true;
    }
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!target->Lock(&pixels, &pitch)) {
        return false;
    }
    for (int32_t y = top; y < bottom; ++y) {
        // Rows lie pitch bytes apart, which need not equal the width, so each row is filled
        // separately. One byte is one pixel.
        std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch + left, index,
                    static_cast<size_t>(right - left));
    }
    target->Unlock();
    return true;
}

uint8_t Graphics::NearestIndex(uint32_t color) {
    const platform::Palette* palette =
        state.display != nullptr ? state.display->PrimaryPalette() : nullptr;
    if (palette == nullptr) {
        return 0;
    }
    // The lowest byte goes first: 0x00FF8000 is passed as 0, 128, 255.
    return palette->Nearest(static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                            static_cast<uint8_t>(color >> 16));
}

bool Graphics::Blit(int32_t x, int32_t y, SurfaceHandle destination, const Rect* source,
                    SurfaceHandle sourceSurface, uint8_t useColorKey) {
    uint32_t to = 0;
    uint32_t from = 0;
    if (!HandleToSlot(destination, &to) || !HandleToSlot(sourceSurface, &from) ||
        state.surfaces[to] == nullptr || state.surfaces[from] == nullptr) {
        return false;
    }
    platform::PixelRect rect;
    if (source != nullptr) {
        rect = {source->left, source->top, source->right, source->bottom};
    }
    // A rectangle that does not fit is refused by the surface and nothing is
    // drawn; callers keep their rectangles inside, so that is not reported.
    state.surfaces[to]->BltFast(x, y, state.surfaces[from], source != nullptr ? &rect : nullptr,
                                useColorKey != 0);
    return true;
}

// Takes a slot, not a handle. Copy what you need from the description before locking, measuring or
// creating another surface, and pair each successful lock with UnlockSurface. If the lock fails,
// the description is left blank with null pixels.
bool Graphics::LockSurface(uint32_t slot) {
    platform::Surface* surface = SurfaceInSlot(slot);
    if (surface == nullptr) {
        return false;
    }
    ResetDescription();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!surface->Lock(&pixels, &pitch)) {
        return false;
    }
    state.description.width = surface->Width();
    state.description.height = surface->Height();
    state.description.pitch = pitch;
    state.description.pixels = pixels;
    return true;
}

// The description is not cleared here, so its pixels pointer outlives the lock and must not be
// used afterwards.
bool Graphics::UnlockSurface(uint32_t slot) {
    platform::Surface* surface = SurfaceInSlot(slot);
    if (surface == nullptr) {
        return false;
    }
    surface->Unlock();
    return true;
}

const SurfaceDescription& Graphics::GetSurfaceDescription() {
    return state.description;
}

bool Graphics::CreateSurface(uint32_t slot, int32_t width, int32_t height) {
    // An occupied slot is refused, because overwriting its pointer would lose the surface it
    // holds.
    if (state.display == nullptr || !IsSurfaceSlotFree(slot)) {
        return false;
    }
    ResetDescription();
    state.description.width = width;
    state.description.height = height;
    state.surfaces[slot] = state.display->CreateSurface(width, height);
    return state.surfaces[slot] != nullptr;
}

bool Graphics::ReleaseSurface(SurfaceHandle surface) {
    uint32_t slot = 0;
    // The back buffer cannot be released on its own, as it belongs to the primary; releasing the
    // primary removes both.
    if (!HandleToSlot(surface, &slot) || slot == kBackBufferSlot ||
        state.surfaces[slot] == nullptr) {
        return false;
    }
    DeleteSurfaceSlot(slot);
    return true;
}

// Finds the lowest empty slot but does not reserve it: a second call gives the same slot until a
// surface is stored there. With slots 0 and 1 filled, the first answer is 2, which is Offscreen
// number 0.
bool Graphics::FindFreeSurfaceSlot(uint32_t* slot) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (state.surfaces[i] == nullptr) {
            *slot = i;
            return true;
        }
    }
    return false;
}

bool Graphics::FindFreePaletteSlot(uint32_t* slot) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (state.palettes[i] == nullptr) {
            *slot = i;
            return true;
        }
    }
    return false;
}

bool Graphics::IsSurfaceSlotFree(uint32_t slot) {
    return slot < kSlotCount && state.surfaces[slot] == nullptr;
}

bool Graphics::IsPaletteSlotFree(uint32_t slot) {
    return slot < kSlotCount && state.palettes[slot] == nullptr;
}

// For slots 0 and 1 the handle's number is left as it was, since the kind alone names them. Slot
// 65535, the last one, becomes Offscreen 65533.
bool Graphics::SlotToHandle(uint32_t slot, SurfaceHandle* handle) {
    if (slot >= kSlotCount) {
        return false;
    }
    if (slot == kPrimarySlot) {
        handle->kind = Primary;
    } else if (slot == kBackBufferSlot) {
        handle->kind = BackBuffer;
    } else {
        handle->kind = Offscreen;
        handle->number = slot - 2;
    }
    return true;
}

// Checks only that the handle names a slot within the table, not that a surface is there, so
// callers test the slot themselves.
bool Graphics::HandleToSlot(SurfaceHandle handle, uint32_t* slot) {
    switch (handle.kind) {
        case Primary:
            *slot = kPrimarySlot;
            return true;
        case BackBuffer:
            *slot = kBackBufferSlot;
            return true;
        case Offscreen:
            // Testing before adding 2 keeps the result within the table and stops a huge number
            // from wrapping round to a low slot. The largest number allowed, 65533, gives slot
            // 65535.
            if (handle.number > kMaxOffscreenNumber) {
                return false;
            }
            *slot = handle.number + 2;
            return true;
        default:
            return false;
    }
}

bool Graphics::GetSurfaceDC(uint32_t slot, platform::DeviceContext** context) {
    platform::Surface* surface = SurfaceInSlot(slot);
    if (surface == nullptr) {
        return false;
    }
    *context = surface->GetDC();
    return true;
}

bool Graphics::ReleaseSurfaceDC(uint32_t slot, platform::DeviceContext* context) {
    platform::Surface* surface = SurfaceInSlot(slot);
    if (surface == nullptr) {
        return false;
    }
    surface->ReleaseDC(context);
    return true;
}

bool Graphics::GetSurfaceSize(uint32_t slot, int32_t* width, int32_t* height) {
    platform::Surface* surface = SurfaceInSlot(slot);
    if (surface == nullptr) {
        return false;
    }
    // This also wipes the pixels pointer of an earlier lock, so measure a surface before locking
    // it, or copy the pointer first.
    ResetDescription();
    state.description.width = surface->Width();
    state.description.height = surface->Height();
    state.description.pitch = surface->Pitch();
    *width = surface->Width();
    *height = surface->Height();
    return true;
}

bool Graphics::CreateScreenPalette(uint32_t* paletteSlot, const char* path) {
    uint32_t slot = 0;
    if (!FindFreePaletteSlot(&slot) || state.display == nullptr || !IsPaletteSlotFree(slot)) {
        return false;
    }
    state.palettes[slot] = state.display->CreatePalette(state.paletteEntries);
    if (state.surfaces[kPrimarySlot] == nullptr || state.palettes[slot] == nullptr) {
        return false;
    }
    // The palette is attached with its old entries first; ApplyColorTable then changes those
    // entries in place with the colours read from the file.
    state.display->SetPrimaryPalette(state.palettes[slot]);
    ReadColorTable(path);
    if (!ApplyColorTable(slot)) {
        return false;
    }
    *paletteSlot = slot;
    return true;
}

bool Graphics::ApplyColorTable(uint32_t paletteSlot) {
    if (paletteSlot >= kSlotCount || state.palettes[paletteSlot] == nullptr) {
        return false;
    }
    for (int k = 0; k < 256; ++k) {
        const uint8_t* entry = state.colorTable + 4 * k;
        // Bytes 0 and 2 change places: table bytes 10, 20, 30, 0 become the entry {30, 20, 10, 1}.
        // The table's fourth byte is dropped.
        state.paletteEntries[k] = {entry[2], entry[1], entry[0], kPaletteEntryReserved};
    }
    state.palettes[paletteSlot]->SetEntries(0, 256, state.paletteEntries);
    return true;
}

bool Graphics::ReleasePalette(uint32_t paletteSlot) {
    if (state.display == nullptr || paletteSlot >= kSlotCount ||
        state.palettes[paletteSlot] == nullptr) {
        return false;
    }
    delete state.palettes[paletteSlot];
    state.palettes[paletteSlot] = nullptr;
    return true;
}

}  // namespace client
