// The client fed whatever a hostile server sends: the bytes go through the
// client's connection and each message it frames through the message
// handling, as the frame loop does, against a player and the 100 remote
// slots on a headless screen. Identifiers of 100 and more, names without
// terminators, 255-byte lengths and cut messages must neither crash the
// client nor make it write outside its tables.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ReadSplits.h"
#include "client/app/GameState.h"
#include "client/app/MessageHandler.h"
#include "client/app/ServerConnection.h"
#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/Tcp.h"
#include "platform/display/Display.h"
#include "platform/display/Window.h"

using client::Chara;
using client::GameState;
using client::Graphics;
using client::Input;
using client::MessageHandler;
using client::Player;
using client::ServerConnection;
using client::SpriteSet;

namespace {

// The game objects the frame loop would own, made once: the display layer
// and the characters' shared state are class-wide and meant to be set up
// once per process.
struct Game {
    Graphics graphics;
    std::unique_ptr<Input> input;
    std::unique_ptr<Player> player;
    std::vector<std::unique_ptr<Chara>> remotes;
    GameState state;
};

Game* game = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A folder of its own with the palette files the handling loads.
    char folder[] = "/tmp/fuzz_client_XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    FUZZ_CHECK(chdir(folder) == 0);
    FUZZ_CHECK(system("mkdir dat && touch dat/npcname") == 0);
    for (const char* path :
         {"dat/0000", MessageHandler::kNormalPalettePath, MessageHandler::kDeadPalettePath}) {
        const std::string bytes(54 + 1024, '\x40');
        FILE* file = fopen(path, "wb");
        FUZZ_CHECK(file != nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    // The first Graphics made sets the display layer's state up, so it comes
    // before the window is handed over.
    game = new Game;
    platform::DisplayOptions options;
    options.headless = true;
    platform::Application* application = platform::Application::Create(options);
    Graphics::SetWindow(application, platform::Window::Create(application, "fuzz"));
    FUZZ_CHECK(game->graphics.Initialize());
    game->input = std::make_unique<Input>();
    game->player = std::make_unique<Player>();
    game->state.player = game->player.get();
    for (uint16_t i = 0; i < GameState::kRemoteCount; ++i) {
        game->remotes.push_back(
            std::make_unique<Chara>(i % SpriteSet::kTypeCount, game->state.names));
        game->state.remotes[i] = game->remotes.back().get();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TcpSocket server;
    platform::TcpSocket client;
    FUZZ_CHECK(platform::ConnectedPair(server, client));
    ServerConnection connection(std::move(client), 0);
    MessageHandler handler(game->state);
    std::unique_ptr<uint8_t[]> message(new uint8_t[protocol::kMaxMessageLength]);
    ReadSplits splits(size);
    size_t offset = 0;
    while (offset < size) {
        const size_t length = std::min(splits.Next(), size - offset);
        FUZZ_CHECK(server.Send(data + offset, length) == static_cast<long>(length));
        offset += length;
        // One frame: the identifier as it was before the frame's messages.
        uint16_t playerId = 0;
        game->player->GetCharacterId(&playerId);
        connection.Receive();
        uint8_t type = 0;
        while (connection.NextMessage(message.get(), type)) {
            handler.Apply(message.get(), type, playerId);
        }
    }
    return 0;
}
