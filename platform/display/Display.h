#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace platform {

class Application;
class Window;
class Surface;
class Palette;

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

// The screen: 640 x 480 palette indices shown through one 256-colour
// palette, either in the application's window or, headless, only in memory.
// Surfaces and palettes are made by the screen and must be deleted before it.
class Display {
  public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // Null when the application has no display and is not headless.
    static Display* Create(Application* application);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The window that shows the screen.
    bool SetCooperativeLevel(Window* window);
    // Shows the window, full-screen or as a window by the application's
    // options; only 640 x 480 is offered.
    bool SetDisplayMode(int width, int height);
    // The visible primary surface with one attached back buffer.
    Surface* CreatePrimary();
    Surface* CreateSurface(int width, int height);
    Palette* CreatePalette(const PaletteEntry entries[256]);
    bool SetPrimaryPalette(Palette* palette);
    const Palette* PrimaryPalette() const { return palette_; }

    // Puts the primary on screen through the palette. With `paced`, waits for
    // the display's refresh, and where there is none keeps to 60 frames a
    // second; a headless screen never waits. Where SDL's renderer would be
    // software OpenGL (no graphics hardware), the picture is enlarged into
    // the window's own surface instead; GWA_PRESENT=renderer or =surface
    // chooses one of the two ways, for comparing them.
    void ShowPrimary(bool paced);
    // The colour last shown at (x, y), as 0xRRGGBB; false outside the screen.
    bool ShownColor(int x, int y, uint32_t* rgb) const;

    // The screen most recently created and not yet deleted, if any.
    static Display* Current();

  private:
    friend class Surface;
    friend class Palette;
    explicit Display(Application* application);
    // The system's part: the 8-bit picture (primary_, with the colours
    // shown_ holds, and `colors` the palette's as 0xAARRGGBB) onto the
    // screen, and the screen given up.
    void Present(const uint32_t* colors);
    void ReleaseNative();
    // The window made the game's screen; modeSet_ and native_ set.
    bool SetNativeMode();
    void ShowInWindowSurface();
    void Forget(Surface* surface);
    void Forget(Palette* palette);

    Application* application_;
    Window* window_ = nullptr;
    Surface* primary_ = nullptr;
    Palette* palette_ = nullptr;
    bool modeSet_ = false;
    struct Native;
    Native* native_ = nullptr;
    std::vector<uint32_t> shown_;
    std::chrono::steady_clock::time_point lastShow_{};
};

// 256 colours that change all at once.
class Palette {
  public:
    ~Palette();
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    bool SetEntries(int first, int count, const PaletteEntry* entries);
    const PaletteEntry& Entry(int index) const { return entries_[index]; }
    // The index whose colour lies closest to (red, green, blue); the lowest
    // such index on a tie.
    uint8_t Nearest(uint8_t red, uint8_t green, uint8_t blue) const;

  private:
    friend class Display;
    explicit Palette(Display* display);
    Display* display_;
    PaletteEntry entries_[256];
};

}  // namespace platform
