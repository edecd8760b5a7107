#pragma once

#include <cstdint>

#include "protocol/GameRules.h"

namespace platform {
class Application;
class Window;
class DeviceContext;
}  // namespace platform

namespace client {

// How every client class names a picture surface. Kinds 0 and 1 always mean
// surface slots 0 and 1 whatever `number` holds; an Offscreen number n lives
// in slot n + 2.
enum SurfaceKind : uint32_t {
    Primary = 0,
    BackBuffer = 1,
    Offscreen = 2,
};

struct SurfaceHandle {
    uint32_t kind = Primary;
    uint32_t number = 0;
};

// How Graphics::Present shows the back buffer; SetPresentMethod refuses any
// other number (2 among them: the numbers are the game's, with a gap).
enum PresentMethod : int32_t {
    PresentFlip = 0,
    PresentBlit = 1,
    PresentFastCopy = 3,
};

// A rectangle of pixels, right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The pixel extent of a text.
struct TextSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// One shared record filled by every surface creation, lock and size query;
// after Graphics::LockSurface it gives the pixels of the locked surface.
struct SurfaceDescription {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint8_t* pixels = nullptr;
};

// The display layer. Its state (surface and palette tables, the screen, the
// font, the colour table) exists once per process; Graphics objects hold
// nothing themselves, and the first construction sets the layer up. Every
// operation reports success with a bool; a refused operation changes nothing.
class Graphics {
  public:
    static constexpr uint32_t kSlotCount = 65536;
    static constexpr uint32_t kPrimarySlot = 0;
    static constexpr uint32_t kBackBufferSlot = 1;
    static constexpr uint32_t kMaxOffscreenNumber = kSlotCount - 3;
    static constexpr int32_t kScreenWidth = protocol::kScreenWidth;
    static constexpr int32_t kScreenHeight = protocol::kScreenHeight;
    static constexpr uint32_t kScreenPaletteSlot = 0;

    Graphics();
    virtual ~Graphics();

    // Records the application and its window; must come before the first
    // construction.
    static bool SetWindow(platform::Application* instance, platform::Window* window);
    static platform::Application* GetInstanceHandle();
    static platform::Window* GetWindowHandle();

    // Releases everything and forgets the set-up, so that the next
    // construction sets the layer up again (tests start each case afresh).
    static void ResetLayer();

    bool Initialize();
    bool ReleaseAll();

    bool SetPresentMethod(int32_t method);
    bool Present();

    bool Clear(SurfaceHandle surface);
    // Copies `source` (or the whole source surface when null) so that its
    // top-left corner lands on (x, y). A rectangle that does not fit inside
    // the destination is refused whole: nothing is drawn, and the result is
    // still true. With useColorKey non-zero, pixels equal to the source's
    // colour key are skipped.
    bool Blit(int32_t x, int32_t y, SurfaceHandle destination, const Rect* source,
              SurfaceHandle sourceSurface, uint8_t useColorKey);
    // Fills the whole surface with one palette index.
    bool FillSurface(SurfaceHandle surface, uint8_t index);
    // Fills the part of the rectangle that lies on the surface.
    bool FillRect(SurfaceHandle surface, const Rect& rect, uint8_t index);
    // The screen palette's index nearest to a colour (0x00BBGGRR, as the
    // text colours are named): 0 before there is a screen palette.
    uint8_t NearestIndex(uint32_t color);

    bool LockSurface(uint32_t slot);
    bool UnlockSurface(uint32_t slot);
    // The shared description: width, height, pitch and pixels after a lock.
    static const SurfaceDescription& GetSurfaceDescription();

    bool CreateSurface(uint32_t slot, int32_t width, int32_t height);
    bool ReleaseSurface(SurfaceHandle surface);
    bool FindFreeSurfaceSlot(uint32_t* slot);
    bool FindFreePaletteSlot(uint32_t* slot);
    bool IsSurfaceSlotFree(uint32_t slot);
    bool IsPaletteSlotFree(uint32_t slot);
    bool SlotToHandle(uint32_t slot, SurfaceHandle* handle);
    bool HandleToSlot(SurfaceHandle handle, uint32_t* slot);

    // A drawing context on the surface (bitmap copies and text); give it
    // back with ReleaseSurfaceDC before blitting or locking that surface.
    bool GetSurfaceDC(uint32_t slot, platform::DeviceContext** context);
    bool ReleaseSurfaceDC(uint32_t slot, platform::DeviceContext* context);
    bool GetSurfaceSize(uint32_t slot, int32_t* width, int32_t* height);

    bool CreateScreenPalette(uint32_t* paletteSlot, const char* path);
    bool ApplyColorTable(uint32_t paletteSlot);

    // Bitmaps, colour keys and palettes.
    bool LoadBitmap(SurfaceHandle* surface, const char* path);
    bool LoadBitmapSized(SurfaceHandle* surface, const char* path, uint16_t* width,
                         uint16_t* height);
    bool LoadBitmapRegion(SurfaceHandle* surface, const char* path, int32_t x, int32_t y,
                          int32_t width, int32_t height);
    bool CreateBlankSurface(SurfaceHandle* surface, int32_t width, int32_t height);
    bool DuplicateSurface(uint32_t sourceKind, uint32_t sourceNumber, SurfaceHandle* surface);
    bool DuplicateSurface(SurfaceHandle source, SurfaceHandle* surface);
    bool ReadBitmapSize(const char* path, int32_t* width, int32_t* height);
    bool SetColorKey(SurfaceHandle surface, uint8_t key);
    bool GetColorKey(SurfaceHandle surface, uint8_t* key);
    bool LoadScreenPalette(const char* path);
    bool ReleasePalette(uint32_t paletteSlot);

    // Text: blue letters with a one-pixel pale outline, transparent behind.
    // `text` is a zero-terminated code page 932 byte string.
    bool DrawText(SurfaceHandle surface, int32_t x, int32_t y, const char* text);
    bool MeasureText(const char* text, TextSize* size);
    // The same in the small font, with letters of the given colour
    // (0x00BBGGRR): the names under the characters.
    bool DrawSmallText(SurfaceHandle surface, int32_t x, int32_t y, const char* text,
                       uint32_t letterColor);
    bool MeasureSmallText(const char* text, TextSize* size);

    // Writes the screen as a 308,278-byte 8-bit BMP file.
    bool SaveScreenshot(const char* path);
};

}  // namespace client
