// The cost of one frame of character drawing with the generated sheets: 150
// characters with a chat line each, the two layer flushes and the player,
// and the heap allocations a frame makes (there should be none). Run it from
// the build's bin folder, where the game data is generated.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "client/characters/Chara.h"
#include "client/characters/CharaLayers.h"
#include "client/characters/CharaNames.h"
#include "client/characters/Player.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/display/Window.h"

using client::Chara;
using client::CharaLayers;
using client::Graphics;
using client::Input;
using client::Player;
using client::SpriteSet;

namespace {

constexpr int kWandering = 50;
constexpr int kRemote = 100;

struct Scene {
    std::unique_ptr<Graphics> graphics;
    std::unique_ptr<CharaLayers> layers;
    client::CharaNames names;
    std::unique_ptr<Player> player;
    std::vector<std::unique_ptr<Chara>> characters;
    std::unique_ptr<Input> input;
};

// The display set up headless, the player, and the characters scattered
// over the 15 x 15 cells around him (the remote ones partly far off).
bool SetUpScene(Scene* scene) {
    std::FILE* probe = std::fopen(SpriteSet::kCharacterFilePath, "r");
    if (probe == nullptr) {
        return false;
    }
    std::fclose(probe);
    platform::DisplayOptions options;
    options.headless = true;
    platform::Application* application = platform::Application::Create(options);
    Graphics::SetWindow(application, platform::Window::Create(application, "bench"));
    scene->graphics = std::make_unique<Graphics>();
    scene->layers = std::make_unique<CharaLayers>();
    scene->player = std::make_unique<Player>();
    for (int i = 0; i < kWandering + kRemote; ++i) {
        auto chara = std::make_unique<Chara>(static_cast<uint16_t>(i % 17), scene->names);
        const bool far = i >= kWandering + kRemote / 2;
        chara->MoveTo(static_cast<uint16_t>(far ? 500 : 8 + i % 15),
                      static_cast<uint16_t>(far ? 500 : 8 + (i / 15) % 15));
        chara->AddChatLine("hello there");
        scene->characters.push_back(std::move(chara));
    }
    scene->input = std::make_unique<Input>();
    scene->input->Setup();
    return true;
}

void DrawFrame(Scene& scene) {
    uint8_t buttons = 0, released = 0, pressed = 0;
    scene.input->ReadMouse(&buttons, &released, &pressed);
    client::MouseSnapshot mouse;
    scene.input->GetMouseState(&mouse);
    scene.player->Tick();
    for (const auto& chara : scene.characters) {
        chara->HandleMouse(mouse);
    }
    for (const auto& chara : scene.characters) {
        chara->Draw(*scene.layers);
        chara->DrawChat(*scene.layers);
    }
    scene.layers->FlushText();
    scene.layers->FlushCharacters();
    scene.player->Draw();
}

void BM_CharacterFrame(benchmark::State& state) {
    static Scene scene;
    static const bool ready = SetUpScene(&scene);
    if (!ready) {
        state.SkipWithError("no game data here: run from the build's bin folder");
        return;
    }
    DrawFrame(scene);
    const long before = bench::AllocationCount();
    for (auto _ : state) {
        DrawFrame(scene);
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(bench::AllocationCount() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_CharacterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
