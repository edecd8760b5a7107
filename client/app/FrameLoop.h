#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/app/ConnectAttempt.h"
#include "client/app/GameLocations.h"
#include "client/app/GameState.h"
#include "client/app/KeyLogin.h"
#include "client/app/MessageHandler.h"
#include "client/app/NamePrompt.h"
#include "client/app/PlayerName.h"
#include "client/app/ReconnectSchedule.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "client/sound/Sound.h"
#include "protocol/Direction.h"

namespace platform {
class Application;
class Window;
}  // namespace platform

namespace client {

class Chara;
class CharaLayers;
class ChatInput;
class ChatLogView;
class MapOverlay;
class Player;
class Scene;
class ServerConnection;
class Wanderers;
class WorldMap;

// The game: start-up, then one pass after another on this one thread until
// Escape is held, then the shutdown. A link lost without the player asking
// is connected again (ReconnectSchedule) while the world stays drawn,
// frozen; the game ends only when that gives up. A pass either handles one waiting window
// event or runs a frame: read keyboard and mouse, apply the server's
// messages, turn keys into steps and requests, move the wandering
// characters, draw and present, sleep 1 ms. Nothing runs at a fixed rate;
// every rule of time reads the millisecond clock.
class FrameLoop {
  public:
    static constexpr uint32_t kStepIntervalMs = 250;
    static constexpr uint32_t kKeyRestMs = 100;
    static constexpr uint32_t kWorldHoldOffMs = 1500;
    // Shows and hides the chat log.
    static constexpr uint8_t kChatLogKey = DIK_F2;
    // Mutes the sound and gives it back.
    static constexpr uint8_t kMuteKey = DIK_F4;

    // The application and window must outlive the loop; the connection file
    // names the server ("host" or "host:port").
    FrameLoop(platform::Application* application, platform::Window* window,
              std::string connectionFile = "connection");
    // The server and the screenshots' fallback folder as looked up at start.
    FrameLoop(platform::Application* application, platform::Window* window,
              GameLocations locations);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // The name to tell the server right after the record. With none chosen
    // yet and askIfNone, the loading screen asks for one first (and keeps
    // the answer in the settings file).
    void SetName(NameChoice name, bool askIfNone);
    // What the name is proved with on a server that knows keys: the
    // machine's key (none: a guest) or a password from the command line
    // (UTF-8; empty for none).
    void SetKeys(const std::optional<protocol::KeyPair>& machineKey, std::string password) {
        login_.SetKeys(machineKey, std::move(password));
    }
    // False leaves the world to the server's characters alone: no made-up
    // ones wander about. Tests that compare cells of the view ask for it.
    void SetWanderers(bool shown) { wanderersShown_ = shown; }
    // The sound's volume, 0 to 100. The sound plays on the system's device,
    // or on this output when one is given (tests, the bench); a headless
    // game without one is silent. Both before StartUp.
    void SetVolume(int volume) { sound_.SetVolume(volume); }
    void SetAudioOutput(std::unique_ptr<platform::AudioOutput> output) {
        audioOutput_ = std::move(output);
    }
    // How long a lost link is tried again before the game gives up
    // (ReconnectSchedule::kGiveUpMs); tests give up sooner. Before StartUp.
    void SetReconnectTime(uint32_t giveUpMs) { reconnect_ = ReconnectSchedule(giveUpMs); }
    // The game's sound, for tests and the bench.
    Sound& GetSound() { return sound_; }

    // Plays until Escape, until the window is closed or until the connection
    // is lost for good; 0 on every path. A server that cannot be reached, or one that
    // has gone away, is reported in a message box.
    int Run();

    // For measuring a frame outside Run(): the start-up Run() begins with
    // (once; false when it fails), then frames back to back, without the
    // window's events and the 1 ms rest that Run() gives each frame. Once
    // the connection is lost for good (the box told), frames do nothing.
    bool StartUp();
    void RunFrames(int count);

  private:
    bool ChooseServer();
    bool Connect();
    // A new connection to the server named at the start; it may run on the
    // attempt's worker and outlive the loop.
    ConnectAttempt::Make ConnectionMaker() const;
    void AnswerChallenge();
    void OpenSound();
    // One pass; false once the game ends.
    bool Pass();
    // Notices a lost link and connects again on the schedule; false once
    // the schedule gives up (the box told).
    bool KeepLink();
    void TakeAttempt(uint32_t nowMs);
    // The box that tells why the game ends: the connection lost, or the
    // server's reason for turning the player away.
    void ReportLostConnection(const char* text);
    void Frame();
    void ApplyMessages();
    void SendNameAfterRecord();
    void Resume();
    bool MaySendRequests() const { return reconnect_.IsLinked() && login_.MaySendRequests(); }
    void AskNames();
    void AttackByDoubleClick();
    void HandleClicks();
    void StepKeys();
    void TryStep(uint8_t key, protocol::Direction direction);
    void RequestKeys();
    void ChatLogKeys();
    void ToggleConfig();
    void Draw();
    void PollPanels();
    void SendCommittedLine();
    void SaveScreenshot();
    void Shutdown();

    bool Send(const uint8_t* bytes, size_t length);
    bool Held(uint8_t key) const { return (keysNow_[key] & 0x80) != 0; }
    bool Pressed(uint8_t key) const { return (keysPressed_[key] & 0x80) != 0; }

    platform::Application* application_;
    platform::Window* window_;
    GameLocations locations_;

    // The objects the loop makes, declared in the reverse of the order they
    // are destroyed in: the scene first, then the game objects, and the
    // connection last, so the server sees the player leave only after
    // everything else is gone.
    std::unique_ptr<ServerConnection> connection_;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<ChatLogView> chatLogView_;
    std::unique_ptr<ChatInput> chatInput_;
    std::unique_ptr<Input> input_;
    // Names the objects below and outlives them: it holds the names they
    // draw from, and the remote characters of the identifiers the slots
    // have no room for.
    GameState state_;
    // Heard through the cues of the state above.
    Sound sound_;
    std::unique_ptr<platform::AudioOutput> audioOutput_;
    std::array<std::unique_ptr<Chara>, GameState::kRemoteCount> remotes_;
    std::unique_ptr<CharaLayers> layers_;
    std::unique_ptr<Wanderers> wanderers_;
    bool wanderersShown_ = true;
    std::unique_ptr<WorldMap> worldMap_;
    std::unique_ptr<Player> player_;
    MessageHandler messages_{state_};
    NamePrompt namePrompt_{locations_};
    KeyLogin login_{namePrompt_, locations_};
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<MapOverlay> mapOverlay_;
    ReconnectSchedule reconnect_;
    ConnectAttempt attempt_;

    // The connection is lost for good and the player told: the game ends.
    bool linkGivenUp_ = false;
    // The loading screen asked for the server, so the screen is taken.
    bool serverAsked_ = false;
    SurfaceHandle cursor_;
    SurfaceHandle frameOverlay_;
    uint32_t lastStepTime_ = 0;
    // The mouse as this frame's read left it, the status panels' claim
    // taken out.
    MouseSnapshot mouse_;
    uint8_t keysNow_[256] = {};
    uint8_t keysReleased_[256] = {};
    uint8_t keysPressed_[256] = {};
};

}  // namespace client
