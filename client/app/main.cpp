/*
 * Takes the client from its command line to its exit. Options, name, key and volume are settled
 * before the application and window are made, and most troubles there only print a line and let
 * the start go on. Bad arguments or a bad --name end it with 2, a missing data folder with 1.
 */
#include <cstdio>
#include <string>

#include "client/app/ClientOptions.h"
#include "client/app/FrameLoop.h"
#include "client/app/GameLocations.h"
#include "client/app/KeyFile.h"
#include "client/app/PlayerName.h"
#include "client/app/SoundSettings.h"
#include "client/display/DataFolder.h"
#include "platform/display/Window.h"
#include "protocol/KeyProof.h"

int main(int argc, char** argv) {
    using namespace client;
    ClientOptions options;
    std::string error;
    if (!ParseClientOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "client: %s\n%s", error.c_str(), kClientUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kClientUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("client %s\n", GWA_VERSION);
        return 0;
    }
    GameLocations locations = FindGameLocations(options);
    // The name is settled before connecting: a bad one stops here.
    NameChoice name;
    if (options.nameGiven) {
        if (!NameFromUtf8(options.name, name.cp932, error)) {
            std::fprintf(stderr, "client: --name: %s\n", error.c_str());
            return 2;
        }
        name.source = NameChoice::CommandLine;
    } else if (!ReadSavedName(locations, name, error) && !error.empty()) {
        // Reached only when reading failed with a reason; a failure that leaves error empty passes
        // silently, and the start goes on with the name unset by the command line.
        std::fprintf(stderr, "client: %s; the loading screen asks for a name\n", error.c_str());
    }
    // Made at the first start; a key file that cannot be used leaves the
    // player a guest, and says why.
    MachineKey key = LoadMachineKey(locations.keyFile);
    if (!key.message.empty()) {
        std::fprintf(stderr, "client: %s\n", key.message.c_str());
    }
    // InitKeys stands first in the condition so that it runs at every start, with or without a
    // password; swapped, it would be skipped when no password is given.
    if (!protocol::InitKeys() && !options.password.empty()) {
        std::fprintf(stderr,
                     "client: the key library cannot run here; --password proves "
                     "nothing, and the game is played as a guest\n");
    }
    std::string volumeError;
    const int volume = ChooseVolume(options, locations, volumeError);
    if (!volumeError.empty()) {
        std::fprintf(stderr, "client: %s; the volume is %d\n", volumeError.c_str(), volume);
    }
    platform::Application* application = platform::Application::Create(options.display);
    if (locations.dataFolder.empty()) {
        platform::ShowMessageBox(nullptr, MissingDataMessage(locations).c_str(), "ERR");
        delete application;
        return 1;
    }
    // Done while locations still holds its paths: it is moved into the loop below and must not be
    // read after that.
    DataFolder::Set(locations.dataFolder);
    platform::Window* window = platform::Window::Create(application, "Window");
    if (window == nullptr) {
        delete application;
        return 0;
    }
    {
        // The block ends the loop's life before the window and application are deleted, since the
        // loop was handed pointers to both.
        FrameLoop loop(application, window, std::move(locations));
        loop.SetName(std::move(name), !options.display.headless);
        loop.SetKeys(key.pair, options.password);
        loop.SetWanderers(options.wanderers);
        loop.SetVolume(volume);
        loop.Run();
    }
    // The window was created from the application, so it goes first.
    delete window;
    delete application;
    return 0;
}
