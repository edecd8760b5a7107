/*
 * Turns a 640 x 480 picture of palette indices into colours and puts it in an SDL window, or keeps
 * it only in memory when headless. The calls build on each other: a window is set, then the mode,
 * then the primary is made, and only then is a palette accepted or a picture shown. ShowPrimary
 * reads the primary and the palette and fills shown_, which feeds both the SDL texture and
 * ShownColor. A palette points back at its display and has itself forgotten when deleted.
 */
#include "platform/display/Display.h"

#include <SDL.h>

#include <thread>

#include "platform/display/Surface.h"
#include "platform/display/Window.h"

namespace platform {
namespace {

Display* current = nullptr;

// Where the display gives no refresh signal, presenting keeps to this rate.
constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
// Shorter than the 16.666 ms interval, so a 60 Hz display whose refresh comes slightly early isn't
// held back a second time.
constexpr auto kFastFrame = std::chrono::milliseconds(14);

}  // namespace

// The window is looked up, not made, here, so the destructor only hides it; renderer and texture
// are the display's own.
struct Display::Native {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

Display::Display(Application* application)
    : application_(application), shown_(static_cast<size_t>(kWidth) * kHeight, 0) {}

Display* Display::Create(Application* application) {
    if (application == nullptr || (!application->IsHeadless() && !application->HasVideo())) {
        return nullptr;
    }
    auto* display = new Display(application);
    current = display;
    return display;
}

Display::~Display() {
    delete primary_;
    delete palette_;
    if (native_ != nullptr) {
        if (native_->texture != nullptr) {
            SDL_DestroyTexture(native_->texture);
        }
        if (native_->renderer != nullptr) {
            SDL_DestroyRenderer(native_->renderer);
        }
        if (native_->window != nullptr) {
            SDL_HideWindow(native_->window);
        }
        delete native_;
    }
    if (current == this) {
        current = nullptr;
    }
}

Display* Display::Current() {
    return current;
}

bool Display::SetCooperativeLevel(Window* window) {
    if (window == nullptr || window->GetApplication() != application_) {
        return false;
    }
    window_ = window;
    return true;
}

bool Display::SetDisplayMode(int width, int height) {
    if (window_ == nullptr || width != kWidth || height != kHeight) {
        return false;
    }
    // Headless, native_ stays null, and ShowPrimary then stops after filling shown_. With the mode
    // already set, a repeated call succeeds without making a second renderer.
    if (application_->IsHeadless() || modeSet_) {
        modeSet_ = true;
        return true;
    }
    SDL_Window* window = SDL_GetWindowFromID(window_->NativeId());
    if (window == nullptr) {
        return false;
    }
    const DisplayOptions& options = application_->Options();
    if (options.windowed) {
        SDL_SetWindowSize(window, kWidth * options.scale, kHeight * options.scale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        // The fallback asks for no refresh wait, so the sleep in ShowPrimary sets the pace.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        return false;
    }
    // The largest whole scale that fits, centred, with black around it.
    SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);
    // On a 1920 x 1080 desktop the scale is 2, not 2.25: a picture of 1280 x 960.
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (texture == nullptr) {
        // SDL allows a window one renderer, so this one must go before a later call can try again.
        SDL_DestroyRenderer(renderer);
        return false;
    }
    native_ = new Native{window, renderer, texture};
    modeSet_ = true;
    return true;
}

Surface* Display::CreatePrimary() {
    if (!modeSet_ || primary_ != nullptr) {
        return nullptr;
    }
    primary_ = new Surface(this, kWidth, kHeight, true);
    primary_->backBuffer_ = new Surface(this, kWidth, kHeight, false);
    return primary_;
}

Surface* Display::CreateSurface(int width, int height) {
    // Larger surfaces than any picture of the game are refused rather than
    // allowed to exhaust memory.
    constexpr int64_t kMaxSide = 1 << 16;
    constexpr int64_t kMaxPixels = int64_t{1} << 26;
    // The product is taken in 64 bits, since 65536 x 65536 would overflow an int; that size is
    // refused, while 65536 x 1024 is exactly the limit and passes.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t{width} * height > kMaxPixels) {
        return nullptr;
    }
    return new Surface(this, width, height, false);
}

Palette* Display::CreatePalette(const PaletteEntry entries[256]) {
    auto* palette = new Palette(this);
    palette->SetEntries(0, 256, entries);
    return palette;
}

bool Display::SetPrimaryPalette(Palette* palette) {
    if (primary_ == nullptr || palette == nullptr || palette->display_ != this) {
        return false;
    }
    // Only the pointer changes: the screen takes the new colours at the next ShowPrimary, and the
    // palette replaced is not deleted here.
    palette_ = palette;
    return true;
}

void Display::Forget(Surface* surface) {
    if (primary_ == surface) {
        primary_ = nullptr;
    }
}

// Called from the palette's destructor, so that neither ShowPrimary nor the display's destructor
// uses a deleted palette; for a palette not in use nothing changes.
void Display::Forget(Palette* palette) {
    if (palette_ == palette) {
        palette_ = nullptr;
    }
}

void Display::ShowPrimary(bool paced) {
    if (primary_ == nullptr) {
        return;
    }
    // Without a palette the table stays zero and the picture comes out black.
    uint32_t colors[256] = {};
    if (palette_ != nullptr) {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& entry = palette_->Entry(i);
            // Red 0x12, green 0x34 and blue 0x56 give 0xFF123456, the layout of the ARGB8888
            // texture.
            colors[i] = 0xFF000000u | (uint32_t{entry.red} << 16) | (uint32_t{entry.green} << 8) |
                        entry.blue;
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = primary_->Row(y);
        uint32_t* out = shown_.data() + static_cast<size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            out[x] = colors[row[x]];
        }
    }
    if (native_ == nullptr) {
        return;
    }
    SDL_UpdateTexture(native_->texture, nullptr, shown_.data(), kWidth * 4);
    SDL_SetRenderDrawColor(native_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(native_->renderer);
    SDL_RenderCopy(native_->renderer, native_->texture, nullptr, nullptr);
    SDL_RenderPresent(native_->renderer);
    if (paced) {
        // A display with a refresh signal has made the present above wait, so
        // frames come at its rate; frames faster than that (no signal, or a
        // very fast display) are held back to 60 a second.
        auto now = std::chrono::steady_clock::now();
        // A present that ends 5 ms after the last show sleeps until 16.666 ms after it; one that
        // ends after 15 ms doesn't sleep. Recording the planned time, not the waking time, keeps
        // late wake-ups from adding up.
        if (now - lastShow_ < kFastFrame) {
            now = lastShow_ + kFrameInterval;
            std::this_thread::sleep_until(now);
        }
        lastShow_ = now;
    }
}

bool Display::ShownColor(int x, int y, uint32_t* rgb) const {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        return false;
    }
    *rgb = shown_[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu;
    return true;
}

Palette::Palette(Display* display) : display_(display) {}

Palette::~Palette() {
    display_->Forget(this);
}

bool Palette::SetEntries(int first, int count, const PaletteEntry* entries) {
    if (first < 0 || count < 0 || first + count > 256 || entries == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        entries_[first + i] = entries[i];
    }
    return true;
}

uint8_t Palette::Nearest(uint8_t red, uint8_t green, uint8_t blue) const {
    int best = 0;
    // Above the largest possible distance, 3 x 255 x 255 = 195075, so the first entry is taken at
    // once and later ones must beat it.
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int dr = int{entries_[i].red} - red;
        const int dg = int{entries_[i].green} - green;
        const int db = int{entries_[i].blue} - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace platform
