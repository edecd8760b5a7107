#include "platform/display/Display.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/display/Surface.h"
#include "platform/display/Window.h"
#include "platform/display/win32/NativeWindow.h"

namespace platform {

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

void Display::ReleaseNative() {
    if (IsWindow(native_->window)) {
        ShowWindow(native_->window, SW_HIDE);
    }
    delete native_;
    native_ = nullptr;
}

// The picture goes to the window as it is, 8 bits a pixel, with the colours
// as the bitmap's colour table.
void Display::Present(const uint32_t* colors) {
    for (int i = 0; i < 256; ++i) {
        RGBQUAD& color = native_->picture.colors[i];
        color.rgbRed = static_cast<BYTE>(colors[i] >> 16);
        color.rgbGreen = static_cast<BYTE>(colors[i] >> 8);
        color.rgbBlue = static_cast<BYTE>(colors[i]);
        color.rgbReserved = 0;
    }
    HDC context = GetDC(native_->window);
    if (context == nullptr) {
        return;
    }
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
    StretchDIBits(context, place.left, place.top, place.width, place.height, 0, 0, kWidth, kHeight,
                  primary_->Row(0), reinterpret_cast<const BITMAPINFO*>(&native_->picture),
                  DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(native_->window, context);
}

bool Display::SetNativeMode() {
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

}  // namespace platform
