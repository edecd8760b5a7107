#include "client/app/FrameLoop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "client/app/MapOverlay.h"
#include "client/app/Scene.h"
#include "client/app/ServerConnection.h"
#include "client/app/ServerPrompt.h"
#include "client/app/Wanderers.h"
#include "client/characters/Chara.h"
#include "client/characters/CharaLayers.h"
#include "client/characters/Player.h"
#include "client/display/Input.h"
#include "client/panels/ChatInput.h"
#include "client/panels/ChatLog.h"
#include "client/panels/StatusPanel.h"
#include "client/world/WorldMap.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "platform/Thread.h"
#include "platform/display/Window.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace client {

namespace {

using namespace protocol;

constexpr SurfaceHandle kPrimary{Primary, 0};
constexpr const char* kCursorPath = "dat/mouse.bmp";
constexpr const char* kFrameOverlayPath = "dat/kabe";
constexpr uint8_t kCursorKey = 254;
constexpr uint8_t kFrameOverlayKey = 0;
constexpr const char* kConnectionLostText = "Connection to the server lost";
// How long the start waits for a server's first message, to answer a
// challenge at once: every server sends its first message as it accepts.
constexpr uint32_t kChallengeWaitMs = 1000;
// The remote characters wait outside the world, undrawn, until the server
// says where they are.
constexpr uint16_t kRemoteStartCell = 0;
// The chat edit field lies outside the screen; the text is drawn here.
constexpr int32_t kEditFieldX = 1500;
constexpr int32_t kEditFieldY = 1300;
constexpr int32_t kEditFieldWidth = 300;
constexpr int32_t kEditFieldHeight = 20;
constexpr uint32_t kFrameSleepMs = 1;
// A watch request starts (1) or stops (0) the status reports of a character.
constexpr uint8_t kWatch = 1;
constexpr uint8_t kStopWatching = 0;
// The F1 key targets the character whose identifier is 1.
constexpr uint16_t kF1Target = 1;

// The login's messages go out on the connection as they are made.
class ConnectionSender final : public KeyLogin::Sender {
  public:
    explicit ConnectionSender(ServerConnection& connection) : connection_(connection) {}
    void Send(const uint8_t* bytes, size_t length) override {
        connection_.Send(bytes, static_cast<uint16_t>(length));
    }

  private:
    ServerConnection& connection_;
};

}  // namespace

FrameLoop::FrameLoop(platform::Application* application, platform::Window* window,
                     std::string connectionFile)
    : application_(application), window_(window) {
    locations_.connectionFile = std::move(connectionFile);
}

FrameLoop::FrameLoop(platform::Application* application, platform::Window* window,
                     GameLocations locations)
    : application_(application), window_(window), locations_(std::move(locations)) {}

void FrameLoop::SetName(NameChoice name, bool askIfNone) {
    login_.SetAsking(askIfNone, name.source);
    namePrompt_.SetName(std::move(name), askIfNone);
}

FrameLoop::~FrameLoop() = default;

int FrameLoop::Run() {
    if (!StartUp()) {
        return 0;
    }
    while (Pass()) {
    }
    Shutdown();
    return 0;
}

bool FrameLoop::StartUp() {
    if (!ChooseServer() || !Connect()) {
        return false;
    }
    AnswerChallenge();
    window_->ShowSystemCursor(false);
    Graphics::SetWindow(application_, window_);
    graphics_ = std::make_unique<Graphics>();
    if (graphics_->IsSurfaceSlotFree(Graphics::kPrimarySlot)) {
        // Without a screen nothing could be seen, and Escape could never be
        // pressed to end the game.
        platform::ShowMessageBox(window_, "Can't open the screen!", "ERR");
        return false;
    }
    graphics_->DrawText(kPrimary, Scene::kLoadingX, Scene::kLoadingY, Scene::kLoadingText);
    graphics_->LoadBitmap(&cursor_, kCursorPath);
    graphics_->SetColorKey(cursor_, kCursorKey);
    player_ = std::make_unique<Player>();
    state_.player = player_.get();
    graphics_->LoadBitmap(&frameOverlay_, kFrameOverlayPath);
    graphics_->SetColorKey(frameOverlay_, kFrameOverlayKey);
    worldMap_ = std::make_unique<WorldMap>();
    layers_ = std::make_unique<CharaLayers>();
    wanderers_ = std::make_unique<Wanderers>(state_.names);
    wanderers_->SetShown(wanderersShown_);
    for (uint16_t i = 0; i < GameState::kRemoteCount; ++i) {
        remotes_[i] = std::make_unique<Chara>(i % SpriteSet::kTypeCount, state_.names);
        state_.remotes[i] = remotes_[i].get();
        state_.remotes[i]->MoveTo(kRemoteStartCell, kRemoteStartCell);
    }
    input_ = std::make_unique<Input>();
    input_->Setup();
    ChatInput::SetPlacement(kEditFieldX, kEditFieldY, kEditFieldWidth, kEditFieldHeight);
    chatInput_ = std::make_unique<ChatInput>();
    chatLogView_ = std::make_unique<ChatLogView>();
    lastStepTime_ = platform::NowMs();
    wanderers_->Place(state_.random, *worldMap_);
    scene_ = std::make_unique<Scene>(Scene::Parts{*graphics_, *input_, *player_, *worldMap_,
                                                  *wanderers_, state_, *chatInput_, *chatLogView_,
                                                  *layers_, cursor_, frameOverlay_});
    mapOverlay_ = std::make_unique<MapOverlay>(*graphics_, *worldMap_, *player_, state_);
    graphics_->SetPresentMethod(PresentFlip);
    OpenSound();
    state_.worldHoldOff = platform::NowMs();
    return true;
}

// Where nothing names the server, the loading screen asks which one, and the
// answer is kept for the next start. A game without a display to ask on (a
// headless one) plays on localhost.
bool FrameLoop::ChooseServer() {
    if (!locations_.askForServer || application_->IsHeadless() || !application_->HasVideo()) {
        return true;
    }
    Graphics::SetWindow(application_, window_);
    ChatInput::SetPlacement(kEditFieldX, kEditFieldY, kEditFieldWidth, kEditFieldHeight);
    std::string address;
    serverAsked_ = true;
    if (!ServerPrompt::Ask(window_, &address)) {
        return false;
    }
    locations_.serverAddress = address;
    locations_.connectionFile.clear();
    if (!ServerPrompt::Save(locations_.savedConnectionFile, address)) {
        std::fprintf(stderr, "client: could not keep the server in %s\n",
                     locations_.savedConnectionFile.c_str());
    }
    return true;
}

// A server that cannot be reached is told in the box, and on standard error
// with the server tried and the ways to name another.
bool FrameLoop::Connect() {
    connection_ = ConnectionMaker()();
    if (connection_->ConnectResult() == ServerConnection::ConnectOk) {
        return true;
    }
    const std::string& file = locations_.connectionFile.empty() ? locations_.savedConnectionFile
                                                                : locations_.connectionFile;
    const std::string& tried = connection_->ServerTried();
    std::fprintf(stderr,
                 "client: %s%s%s; name another with --server HOST[:PORT] or as the first word "
                 "of %s\n",
                 tried.empty() ? "no server is named" : "no server answers at \"", tried.c_str(),
                 tried.empty() ? "" : "\"",
                 file.empty() ? GameLocations::kConnectionFile : file.c_str());
    // A screen the question was asked on is given up first, so that the box
    // stands alone.
    if (serverAsked_) {
        Graphics().ReleaseAll();
    }
    char text[64];
    std::snprintf(text, sizeof text, "Can't connect server! ErrCode=%d",
                  static_cast<int>(connection_->ConnectResult()));
    platform::ShowMessageBox(window_, text, "ERR");
    return false;
}

// A server that knows keys opens with its challenge and gives a client only
// a short while to answer before it takes it for one that predates keys. The
// answer goes out here, before the game's data is loaded, which takes longer
// than that on a slow machine. Whatever else comes first (an older server's
// record) stays in the buffer for the first frame.
void FrameLoop::AnswerChallenge() {
    const uint32_t start = platform::NowMs();
    while (connection_->EndPoint() == connection_->StartPoint() &&
           !connection_->IsConnectionLost() && platform::NowMs() - start < kChallengeWaitMs) {
        if (!connection_->Receive()) {
            platform::SleepMs(1);
        }
    }
    if (connection_->EndPoint() == connection_->StartPoint() ||
        connection_->ReadBuffer()[connection_->StartPoint()] != RC_KEY_CHALLENGE) {
        return;
    }
    uint8_t message[kMaxMessageLength];
    uint8_t type = 0;
    if (connection_->NextMessage(message, type)) {
        ConnectionSender sender(*connection_);
        login_.OnMessage(message, type, sender);
    }
}

ConnectAttempt::Make FrameLoop::ConnectionMaker() const {
    return [file = locations_.connectionFile, address = locations_.serverAddress] {
        if (address.empty()) {
            return std::make_unique<ServerConnection>(file);
        }
        return std::make_unique<ServerConnection>(ServerConnection::Address{address});
    };
}

void FrameLoop::OpenSound() {
    if (audioOutput_ != nullptr) {
        sound_.Open(std::move(audioOutput_));
    } else if (!application_->IsHeadless()) {
        sound_.OpenSystem();
    }
    state_.cues.Attach(&sound_);
}

bool FrameLoop::Pass() {
    switch (window_->PumpOneEvent()) {
        case platform::WindowEvent::Quit:
            return false;
        case platform::WindowEvent::Handled:
            return true;
        case platform::WindowEvent::None:
            break;
    }
    Frame();
    platform::SleepMs(kFrameSleepMs);
    if (linkGivenUp_) {
        return false;
    }
    return namePrompt_.KeepsGameOn(Held(DIK_ESCAPE));
}

// A server that turned the player away is told at once; any other loss is
// connected again, on a worker while the frames go on, until the schedule
// gives up.
bool FrameLoop::KeepLink() {
    const uint32_t now = platform::NowMs();
    if (login_.IsTurnedAway() || (reconnect_.WatchesLink() && connection_->IsConnectionLost())) {
        reconnect_.OnLinkLost(now, login_.IsTurnedAway());
    }
    switch (reconnect_.Poll(now)) {
        case ReconnectSchedule::Action::GiveUp:
            ReportLostConnection(login_.IsTurnedAway() ? login_.TurnedAwayReason().c_str()
                                                       : kConnectionLostText);
            return false;
        case ReconnectSchedule::Action::Connect:
            if (!attempt_.Start(ConnectionMaker())) {
                reconnect_.OnConnectFailed(now);
            }
            break;
        case ReconnectSchedule::Action::Wait:
            TakeAttempt(now);
            break;
    }
    return true;
}

// The new connection takes the lost one's place (which closes without a
// pause: nobody is there to see it); its challenge is answered in the next
// frames as the messages come, with the name and key settled before.
void FrameLoop::TakeAttempt(uint32_t nowMs) {
    if (!attempt_.IsStarted()) {
        return;
    }
    std::unique_ptr<ServerConnection> made;
    switch (attempt_.Poll(made)) {
        case ConnectAttempt::Outcome::Running:
            return;
        case ConnectAttempt::Outcome::Failed:
            reconnect_.OnConnectFailed(nowMs);
            return;
        case ConnectAttempt::Outcome::Connected:
            connection_ = std::move(made);
            login_.NewConnection();
            reconnect_.OnConnected();
            return;
    }
}

// Nothing more will arrive, and nothing sent would reach anyone, and no
// reconnect will: the player is told, and the game ends as after Escape. The box comes up as the
// start-up error box does, alone: the mouse and the typing are let go and
// the game's screen is given up first (the window hides), so that no
// full-screen window stands over the box or keeps its keys, and Enter and
// Escape answer it.
void FrameLoop::ReportLostConnection(const char* text) {
    state_.cues.ConnectionLost();
    input_->Shutdown();
    window_->StopTextInput();
    window_->ShowSystemCursor(true);
    graphics_->ReleaseAll();
    platform::ShowMessageBox(window_, text, "ERR");
}

void FrameLoop::RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
        Frame();
    }
}

void FrameLoop::Frame() {
    if (linkGivenUp_) {
        return;
    }
    input_->ReadKeyboard(keysNow_, keysReleased_, keysPressed_);
    uint8_t buttons = 0;
    uint8_t released = 0;
    uint8_t pressed = 0;
    input_->ReadMouse(&buttons, &released, &pressed);
    // The panels lie over the game, so they see the mouse before the
    // characters do.
    StatusPanel::HandleMouse();
    input_->GetMouseState(&mouse_);
    connection_->Receive();
    ApplyMessages();
    if (login_.IsAsking()) {
        ConnectionSender sender(*connection_);
        login_.Ask(Pressed(DIK_ESCAPE), Pressed(DIK_RETURN), *chatInput_, sender);
        SendNameAfterRecord();
    }
    if (MaySendRequests()) {
        AskNames();
        AttackByDoubleClick();
        StepKeys();
        RequestKeys();
    }
    ChatLogKeys();
    if (Pressed(kMuteKey)) {
        sound_.ToggleMute();
    }
    if (Pressed(MapOverlay::kKey)) {
        mapOverlay_->Toggle();
    }
    // While the link is down the world stands still.
    if (reconnect_.IsLinked()) {
        wanderers_->Wander(state_.random, *worldMap_);
    }
    Draw();
    sound_.Pump();
    // After the present, so the picture is this frame's; one picture per
    // press, however long the key is held.
    if (Pressed(DIK_F12)) {
        SaveScreenshot();
    }
    linkGivenUp_ = !KeepLink();
}

void FrameLoop::ApplyMessages() {
    uint16_t playerId = 0;
    player_->GetCharacterId(&playerId);
    uint8_t message[kMaxMessageLength];
    uint8_t type = 0;
    ConnectionSender sender(*connection_);
    while (connection_->NextMessage(message, type)) {
        if (KeyLogin::Takes(type)) {
            login_.OnMessage(message, type, sender);
            continue;
        }
        const bool reconnected = type == RC_RECV_MYCHARACTER && reconnect_.AwaitsRecord();
        if (reconnected) {
            state_.ForgetRemotes();
        }
        messages_.Apply(message, type, playerId);
        if (type == RC_RECV_MYCHARACTER) {
            // The messages behind the record are read with its identifier.
            player_->GetCharacterId(&playerId);
            login_.RecordSeen();
            SendNameAfterRecord();
        }
        if (reconnected) {
            Resume();
        }
    }
    // Every step sent from here on starts from the cell the server gave.
    if (state_.placeCorrected) {
        state_.placeCorrected = false;
        Send(message, WriteSendConfig(message, kRequestPlaceTaken));
    }
}

// The same character goes on where the new record puts it; the world
// around it is told anew by the arrivals that follow.
void FrameLoop::Resume() {
    reconnect_.OnRecord();
    player_->LoadScreenPalette(player_->IsAlive() ? MessageHandler::kNormalPalettePath
                                                  : MessageHandler::kDeadPalettePath);
}

void FrameLoop::SendNameAfterRecord() {
    if (const std::string* name = login_.TakeNameToSend()) {
        uint8_t message[kMaxMessageLength];
        Send(message, WriteSendMyName(message, name->data(), name->size()));
        // Drawn under the player from now on.
        player_->SetName(name->c_str());
    }
}

// Each remote character's chosen name is asked for once it is in sight.
void FrameLoop::AskNames() {
    state_.ForEachShownRemote([this](uint16_t characterId, Chara& chara) {
        if (chara.PollNameWanted()) {
            uint8_t message[kMaxMessageLength];
            Send(message, WriteAskName(message, characterId));
        }
    });
}

void FrameLoop::AttackByDoubleClick() {
    state_.ForEachShownRemote([this](uint16_t characterId, Chara& target) {
        if (!target.WasDoubleClicked() || !player_->IsAttackMode()) {
            return;
        }
        uint16_t playerId = 0;
        player_->GetCharacterId(&playerId);
        uint8_t message[kMaxMessageLength];
        Send(message, WriteSendAttackTo(message, playerId, characterId));
        target.SetAttackingMe(1);
    });
}

// Every character that is drawn takes the frame's mouse before any is drawn;
// what a click did is acted on in the next frame (AttackByDoubleClick,
// PollPanels).
void FrameLoop::HandleClicks() {
    const auto handle = [this](Chara& chara) {
        chara.HandleMouse(mouse_);
        scene_->DrawClickMarks(chara);
    };
    wanderers_->ForEachShown(handle);
    state_.ForEachShownRemote([&](uint16_t, Chara& chara) { handle(chara); });
}

void FrameLoop::StepKeys() {
    TryStep(DIK_UP, Direction::Up);
    TryStep(DIK_RIGHT, Direction::Right);
    TryStep(DIK_DOWN, Direction::Down);
    TryStep(DIK_LEFT, Direction::Left);
}

// The client steps before the server has seen the step; the server answers
// only a step it could not take, with the player's own position (applied by
// the message handler). A blocked cell only turns the player.
void FrameLoop::TryStep(uint8_t key, Direction direction) {
    if (!Held(key) || platform::NowMs() - lastStepTime_ <= kStepIntervalMs ||
        !MayStep(state_.playerCellX, state_.playerCellY, direction)) {
        return;
    }
    const StepRule& rule = StepOf(direction);
    const auto x = static_cast<uint16_t>(state_.playerCellX + rule.dx);
    const auto y = static_cast<uint16_t>(state_.playerCellY + rule.dy);
    if (!worldMap_->IsWalkable(x, y)) {
        player_->SetDirection(rule.facing);
        return;
    }
    state_.playerCellX = x;
    state_.playerCellY = y;
    player_->MoveTo(x, y);
    state_.cues.OwnStep();
    lastStepTime_ = platform::NowMs();
    uint8_t message[kMaxMessageLength];
    Send(message, WriteStep(message, direction));
}

void FrameLoop::RequestKeys() {
    if (Pressed(DIK_F1) && platform::NowMs() - lastStepTime_ > kKeyRestMs) {
        uint8_t message[kMaxMessageLength];
        Send(message, WriteSendAttackTo(message, kF1Target, kF1Target));
    }
    if (Pressed(DIK_TAB) && platform::NowMs() - lastStepTime_ > kKeyRestMs) {
        ToggleConfig();
    }
}

// The log's key shows and hides it; the wheel scrolls it while shown.
void FrameLoop::ChatLogKeys() {
    if (Pressed(kChatLogKey)) {
        chatLogView_->Toggle();
    }
    if (chatLogView_->IsShown()) {
        state_.chatLog.Scroll(input_->GetWheel(), ChatLogView::kVisibleLines);
    }
}

// Alive, Tab switches attack mode; dead, it hides the player or shows him.
void FrameLoop::ToggleConfig() {
    uint8_t code = 0;
    if (player_->IsAlive()) {
        player_->ToggleAttackMode();
        code = player_->IsAttackMode() ? kConfigAttackOn : kConfigAttackOff;
    } else {
        player_->ToggleHidden();
        code = player_->IsHidden() ? kConfigHiddenOn : kConfigHiddenOff;
    }
    uint8_t message[kMaxMessageLength];
    Send(message, WriteSendConfig(message, code));
}

// The picture in its fixed order, with what is sent in between. The
// characters take the mouse only in frames that show them: after the map,
// which the click words lie over, and before any of them is drawn.
void FrameLoop::Draw() {
    scene_->DrawStatus();
    if (MaySendRequests()) {
        PollPanels();
    }
    if (!login_.IsAsking() && platform::NowMs() - state_.worldHoldOff > kWorldHoldOffMs) {
        scene_->DrawMap();
        HandleClicks();
        mapOverlay_->DrawWay();
        scene_->DrawCharacters();
        mapOverlay_->DrawWorldMap();
    } else {
        scene_->DrawLoadingText();
    }
    scene_->DrawFrameOverlay();
    if (!reconnect_.IsLinked()) {
        scene_->DrawReconnectingText();
    }
    mapOverlay_->DrawPlace();
    if (login_.IsAsking()) {
        login_.Draw(*graphics_, *chatInput_);
    } else {
        scene_->DrawChatLine();
        if (MaySendRequests()) {
            SendCommittedLine();
        }
    }
    scene_->DrawPlayerChat();
    scene_->Finish();
}

// Opening a character's status panel asks the server to report its status
// from now on; closing it stops the reports.
void FrameLoop::PollPanels() {
    state_.ForEachRemote([this](uint16_t characterId, Chara& chara) {
        const uint16_t change = chara.PollPanelChange();
        if (change == 0) {
            return;
        }
        uint8_t message[kMaxMessageLength];
        Send(message, WriteWatchStatus(message, characterId, change == 1 ? kWatch : kStopWatching));
    });
}

// A committed line shows above the player at once, before the server has
// seen it.
void FrameLoop::SendCommittedLine() {
    char line[ChatInput::kBufferSize];
    if (!chatInput_->TakeLine(line)) {
        return;
    }
    player_->AddChatLine(line);
    state_.chatLog.Add(platform::LocalTimeOfDay(), namePrompt_.SpeakerName(), line);
    uint8_t message[kMaxMessageLength];
    Send(message, WriteSendChat(message, line, std::strlen(line)));
}

// Named by the time of the last step; a second picture of the same moment
// takes a name of its own, so none is written over.
void FrameLoop::SaveScreenshot() {
    const std::string path = NewScreenshotPath(locations_, lastStepTime_);
    if (!path.empty()) {
        graphics_->SaveScreenshot(path.c_str());
    }
}

// ReleaseAll takes the screen palette and every surface with it; the
// objects themselves go with the loop.
void FrameLoop::Shutdown() {
    input_->Shutdown();
    graphics_->ReleaseAll();
}

bool FrameLoop::Send(const uint8_t* bytes, size_t length) {
    return connection_->Send(bytes, static_cast<uint16_t>(length));
}

}  // namespace client
