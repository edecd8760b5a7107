// The cost of composing one typical game frame on the headless screen, set
// against copying the 640 x 480 screen bytes once in the same run.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ScreenCopy.h"
#include "client/display/Graphics.h"
#include "platform/display/Window.h"

using client::BackBuffer;
using client::Graphics;
using client::PresentFlip;
using client::Rect;
using client::SurfaceHandle;
using client::TextSize;

namespace {

BENCHMARK(bench::BM_CopyScreenBytes);

// A folder with a palette file for set-up, and a headless screen.
Graphics* SetUpScreen() {
    char pattern[] = "/tmp/display_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || mkdir("dat", 0755) != 0) {
        return nullptr;
    }
    std::vector<uint8_t> palette(1078, 0);
    for (int i = 0; i < 256; ++i) {
        palette[54 + 4 * i] = static_cast<uint8_t>(i);
        palette[55 + 4 * i] = static_cast<uint8_t>(255 - i);
        palette[56 + 4 * i] = static_cast<uint8_t>(i / 2);
    }
    FILE* file = std::fopen("dat/0000", "wb");
    if (file == nullptr) {
        return nullptr;
    }
    std::fwrite(palette.data(), 1, palette.size(), file);
    std::fclose(file);
    platform::DisplayOptions options;
    options.headless = true;
    platform::Application* application = platform::Application::Create(options);
    Graphics::SetWindow(application, platform::Window::Create(application, "Window"));
    return new Graphics;
}

struct Scene {
    SurfaceHandle tiles[16], view, sprites, characterLayer, textLayer, overlay, cursor;
};

Scene MakeScene(Graphics* graphics) {
    Scene scene;
    for (SurfaceHandle& tile : scene.tiles) {
        graphics->CreateBlankSurface(&tile, 32, 32);
        graphics->FillSurface(tile, 40);
    }
    graphics->CreateBlankSurface(&scene.view, 480, 480);
    graphics->CreateBlankSurface(&scene.sprites, 96, 128);
    graphics->FillSurface(scene.sprites, 254);
    graphics->SetColorKey(scene.sprites, 254);
    graphics->CreateBlankSurface(&scene.characterLayer, 640, 480);
    graphics->SetColorKey(scene.characterLayer, 0);
    graphics->CreateBlankSurface(&scene.textLayer, 480, 480);
    graphics->SetColorKey(scene.textLayer, 0);
    graphics->CreateBlankSurface(&scene.overlay, 640, 480);
    graphics->Clear(scene.overlay);
    graphics->SetColorKey(scene.overlay, 0);
    graphics->CreateBlankSurface(&scene.cursor, 16, 16);
    graphics->SetColorKey(scene.cursor, 254);
    graphics->SetPresentMethod(PresentFlip);
    return scene;
}

// What the frame loop draws: the status lines, the map (225 tiles into the
// view, the view onto the back buffer), 150 characters into the character
// layer and their chat lines into the text layer, both layers composed onto
// the back buffer with key 0, the player, the frame overlay, the chat line,
// the cursor; then a flip, which converts the screen through the palette.
void BM_TypicalFrame(benchmark::State& state) {
    static Graphics* graphics = SetUpScreen();
    if (graphics == nullptr) {
        state.SkipWithError("no headless screen");
        return;
    }
    // The pictures are made once, whatever the number of runs.
    static Scene scene = MakeScene(graphics);
    const SurfaceHandle back{BackBuffer, 0};
    const SurfaceHandle* tiles = scene.tiles;
    const SurfaceHandle view = scene.view, sprites = scene.sprites;
    const SurfaceHandle characterLayer = scene.characterLayer, textLayer = scene.textLayer;
    const SurfaceHandle overlay = scene.overlay, cursor = scene.cursor;
    const char* chat[] = {"Hello",   "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",
                          "attack!", "where?",
                          "Pirel",   "no guild"};

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        graphics->Clear(back);
        graphics->DrawText(back, 470, 100, "HP: 97/ 97");
        graphics->DrawText(back, 470, 130, "MP: 55/ 60");
        graphics->DrawText(back, 470, 160, "ST: 40/ 88");
        for (int i = 0; i < 225; ++i) {
            graphics->Blit(32 * (i % 15), 32 * (i / 15), view, nullptr, tiles[i % 16], 0);
        }
        const Rect shown{39, 37, 455, 453};
        graphics->Blit(32, 32, back, &shown, view, 0);
        for (int i = 0; i < 150; ++i) {
            const Rect frame{32 * (i % 3), 32 * (i % 4), 32 * (i % 3) + 32, 32 * (i % 4) + 32};
            graphics->Blit((i * 37) % 600, (i * 53) % 440, characterLayer, &frame, sprites, 1);
        }
        for (int i = 0; i < 6; ++i) {
            graphics->DrawText(textLayer, 40 + 60 * i, 100 + 30 * i, chat[i]);
        }
        graphics->Blit(0, 0, back, nullptr, textLayer, 1);
        graphics->Clear(textLayer);
        graphics->Blit(0, 0, back, nullptr, characterLayer, 1);
        graphics->Clear(characterLayer);
        const Rect player{0, 64, 32, 96};
        graphics->Blit(224, 224, back, &player, sprites, 1);
        graphics->Blit(0, 0, back, nullptr, overlay, 1);
        TextSize size;
        graphics->MeasureText("a chat line", &size);
        graphics->DrawText(back, 37, 432, "a chat line");
        graphics->DrawText(back, 37 + size.cx, 432, "");
        graphics->DrawText(back, 240 - size.cx / 2, 210, "a chat line");
        graphics->Blit(300, 200, back, nullptr, cursor, 1);
        graphics->Present();
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (bench::ScreenCopyNanoseconds() > 0 && state.iterations() > 0) {
        state.counters["frame_per_copy"] = spent.count() / static_cast<double>(state.iterations()) /
                                           bench::ScreenCopyNanoseconds();
    }
}
BENCHMARK(BM_TypicalFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
