#include "platform/display/Display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/display/PicturePlace.h"
#include "platform/display/Surface.h"
#include "platform/display/Window.h"

namespace platform {

// How the picture reaches the window: through SDL's renderer (a texture
// scaled by the graphics hardware), or, where the renderer would only be
// software OpenGL, into the window's own surface, enlarged by whole pixels
// here, once a frame.
struct Display::Native {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The window surface's size when it was last cleared to black.
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

namespace {

// True for a renderer that draws with the processor: SDL's own software
// renderer, or OpenGL provided by a software rasteriser (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader), which costs far more than copying the
// picture into the window by hand.
bool IsSoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    // The renderer's context is current on this thread right after its
    // creation.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software", "SwiftShader"}) {
        if (std::strstr(text, software) != nullptr) {
            return true;
        }
    }
    return false;
}

// The way of presenting asked for in GWA_PRESENT ("renderer" or "surface"),
// for comparing the two; anything else leaves the choice to the display.
enum class PresentChoice { Automatic, Renderer, Surface };
PresentChoice ChosenPresent() {
    const char* chosen = std::getenv("GWA_PRESENT");
    if (chosen != nullptr && std::strcmp(chosen, "renderer") == 0) {
        return PresentChoice::Renderer;
    }
    if (chosen != nullptr && std::strcmp(chosen, "surface") == 0) {
        return PresentChoice::Surface;
    }
    return PresentChoice::Automatic;
}

}  // namespace

void Display::ReleaseNative() {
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
    native_ = nullptr;
}

// The colours are those of shown_, which the renderer's texture takes as
// they are.
void Display::Present(const uint32_t* /*colors*/) {
    if (native_->renderer != nullptr) {
        SDL_UpdateTexture(native_->texture, nullptr, shown_.data(), kWidth * 4);
        SDL_SetRenderDrawColor(native_->renderer, 0, 0, 0, 255);
        SDL_RenderClear(native_->renderer);
        SDL_RenderCopy(native_->renderer, native_->texture, nullptr, nullptr);
        SDL_RenderPresent(native_->renderer);
    } else {
        ShowInWindowSurface();
    }
}

bool Display::SetNativeMode() {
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
    const PresentChoice choice = ChosenPresent();
    SDL_Renderer* renderer = nullptr;
    if (choice != PresentChoice::Surface) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (renderer != nullptr && choice == PresentChoice::Automatic && IsSoftwareRenderer(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr) {
        // The window's own surface, which SDL would otherwise keep in a
        // texture of a renderer of its own (software OpenGL again); it is
        // fetched again every frame, as it changes with the window's size.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window) == nullptr) {
            return false;
        }
        native_ = new Native{window, nullptr, nullptr};
        modeSet_ = true;
        return true;
    }
    // The largest whole scale that fits, centred, with black around it.
    SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (texture == nullptr) {
        SDL_DestroyRenderer(renderer);
        return false;
    }
    native_ = new Native{window, renderer, texture};
    modeSet_ = true;
    return true;
}

// The picture enlarged by the largest whole scale that fits, centred with
// black around it, as the renderer shows it: each pixel becomes a square of
// scale x scale window pixels. A 32-bit surface (the usual case) is written
// row by row, each enlarged row copied scale - 1 times; any other format is
// left to SDL's scaled blit.
void Display::ShowInWindowSurface() {
    SDL_Surface* target = SDL_GetWindowSurface(native_->window);
    if (target == nullptr) {
        return;
    }
    const PicturePlace place = PlacePicture(target->w, target->h);
    const int scale = place.scale;
    const int left = place.left;
    const int top = place.top;
    if (target->w != native_->surfaceWidth || target->h != native_->surfaceHeight) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        native_->surfaceWidth = target->w;
        native_->surfaceHeight = target->h;
    }
    if (target->format->BytesPerPixel != 4 || left < 0 || top < 0) {
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            shown_.data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture != nullptr) {
            SDL_Rect where{left, top, kWidth * scale, kHeight * scale};
            SDL_BlitScaled(picture, nullptr, target, &where);
            SDL_FreeSurface(picture);
        }
        SDL_UpdateWindowSurface(native_->window);
        return;
    }
    uint32_t colors[256] = {};
    if (palette_ != nullptr) {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& entry = palette_->Entry(i);
            colors[i] = SDL_MapRGB(target->format, entry.red, entry.green, entry.blue);
        }
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    auto* pixels = static_cast<uint8_t*>(target->pixels);
    const size_t rowBytes = static_cast<size_t>(kWidth) * scale * 4;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* source = primary_->Row(y);
        uint8_t* first = pixels + static_cast<size_t>(top + y * scale) * target->pitch +
                         static_cast<size_t>(left) * 4;
        auto* out = reinterpret_cast<uint32_t*>(first);
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t color = colors[source[x]];
            for (int k = 0; k < scale; ++k) {
                *out++ = color;
            }
        }
        for (int k = 1; k < scale; ++k) {
            std::memcpy(first + static_cast<size_t>(k) * target->pitch, first, rowBytes);
        }
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    SDL_UpdateWindowSurface(native_->window);
}

}  // namespace platform
