#include "platform/display/Display.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/display/Surface.h"
#include "platform/display/Window.h"
#include "platform/display/win32/NativeWindow.h"

namespace platform {
namespace {

Display* current = nullptr;

// GDI gives no refresh signal: presenting keeps to this rate.
constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
constexpr auto kFastFrame = std::chrono::milliseconds(14);

}  // namespace

// The picture goes to the window as an 8-bit device-independent bitmap
// whose colour table is the screen palette; GDI enlarges it by the whole
// scale on the way.
struct Display::Native {
    HWND window = nullptr;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } picture{};
    // The client area's size when its border was last painted black.
    int clientWidth = 0;
    int clientHeight = 0;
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
        if (IsWindow(native_->window)) {
            ShowWindow(native_->window, SW_HIDE);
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
    if (application_->IsHeadless() || modeSet_) {
        modeSet_ = true;
        return true;
    }
    const NativeWindow* window = FindNativeWindow(window_->NativeId());
    if (window == nullptr) {
        return false;
    }
    HWND handle = window->handle;
    const DisplayOptions& options = application_->Options();
    if (options.windowed) {
        // A client area of exactly the scaled picture, in the middle of the
        // desktop's work area.
        RECT frame{0, 0, kWidth * options.scale, kHeight * options.scale};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)), FALSE,
                           0);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int frameWidth = frame.right - frame.left;
        const int frameHeight = frame.bottom - frame.top;
        const int x = work.left + std::max<LONG>(0, (work.right - work.left - frameWidth) / 2);
        const int y = work.top + std::max<LONG>(0, (work.bottom - work.top - frameHeight) / 2);
        SetWindowPos(handle, nullptr, x, y, frameWidth, frameHeight, SWP_NOZORDER);
    } else {
        // Full screen: a borderless window over the whole monitor, in the
        // desktop's own mode.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(handle, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED);
    }
    ShowWindow(handle, SW_SHOW);
    SetForegroundWindow(handle);
    SetFocus(handle);
    native_ = new Native;
    native_->window = handle;
    BITMAPINFOHEADER& header = native_->picture.header;
    header.biSize = sizeof header;
    header.biWidth = kWidth;
    header.biHeight = -kHeight;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = 256;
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
    for (int i = 0; i < 256; ++i) {
        RGBQUAD& color = native_->picture.colors[i];
        color.rgbRed = static_cast<BYTE>(colors[i] >> 16);
        color.rgbGreen = static_cast<BYTE>(colors[i] >> 8);
        color.rgbBlue = static_cast<BYTE>(colors[i]);
        color.rgbReserved = 0;
    }
    HDC context = GetDC(native_->window);
    if (context != nullptr) {
        const PicturePlace place = PlacePicture(native_->window);
        RECT client{};
        GetClientRect(native_->window, &client);
        if (client.right != native_->clientWidth || client.bottom != native_->clientHeight) {
            FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            native_->clientWidth = client.right;
            native_->clientHeight = client.bottom;
        }
        // The surface's rows are 8-byte aligned, 640 wide: the bitmap's own
        // 4-byte rows exactly.
        SetStretchBltMode(context, COLORONCOLOR);
        StretchDIBits(context, place.left, place.top, place.width, place.height, 0, 0, kWidth,
                      kHeight, primary_->Row(0),
                      reinterpret_cast<const BITMAPINFO*>(&native_->picture), DIB_RGB_COLORS,
                      SRCCOPY);
        ReleaseDC(native_->window, context);
    }
    if (paced) {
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
