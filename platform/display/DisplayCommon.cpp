// The parts of the display and its palettes that are the same on every
// system: surfaces and palettes kept, the 8-bit picture turned into the
// colours shown, and the pace of presenting. What reaches the screen, and
// how, is the system's (sdl/Display.cpp, win32/Display.cpp with GDI).
#include <thread>

#include "platform/display/Display.h"
#include "platform/display/Surface.h"
#include "platform/display/Window.h"

namespace platform {
namespace {

Display* current = nullptr;

// Where the display gives no refresh signal, presenting keeps to this rate.
constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
constexpr auto kFastFrame = std::chrono::milliseconds(14);

}  // namespace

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
        ReleaseNative();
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
    if (application_->IsHeadless() || modeSet_) {
        modeSet_ = true;
        return true;
    }
    return SetNativeMode();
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
    palette_ = palette;
    return true;
}

void Display::Forget(Surface* surface) {
    if (primary_ == surface) {
        primary_ = nullptr;
    }
}

void Display::Forget(Palette* palette) {
    if (palette_ == palette) {
        palette_ = nullptr;
    }
}

void Display::ShowPrimary(bool paced) {
    if (primary_ == nullptr) {
        return;
    }
    uint32_t colors[256] = {};
    if (palette_ != nullptr) {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& entry = palette_->Entry(i);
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
    Present(colors);
    if (paced) {
        // A display with a refresh signal has made the present above wait, so
        // frames come at its rate; frames faster than that (no signal, or a
        // very fast display) are held back to 60 a second.
        auto now = std::chrono::steady_clock::now();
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
