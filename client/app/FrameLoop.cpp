#include "client/app/FrameLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/app/ServerConnection.h"
#include "client/characters/Balloons.h"
#include "client/characters/Chara.h"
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

constexpr SurfaceHandle kBackBuffer{BackBuffer, 0};
constexpr SurfaceHandle kPrimary{Primary, 0};
constexpr const char* kCursorPath = "dat/mouse.bmp";
constexpr const char* kFrameOverlayPath = "dat/kabe";
constexpr uint8_t kCursorKey = 254;
constexpr uint8_t kFrameOverlayKey = 0;
constexpr const char* kLoadingText = "Now Loading Game..wait pleae!";
constexpr const char* kConnectionLostText = "Connection to the server lost";
constexpr const char* kNamePromptText = "Your name (Enter: take it, Escape: stay Pirel):";
// The prompt's lines start further left than the loading text, so that a
// reason for refusing a name fits inside the view.
constexpr int32_t kNamePromptX = 48;
constexpr int32_t kNamePromptY = 260;
constexpr int32_t kNameLineY = 280;
constexpr int32_t kNameErrorY = 300;
constexpr int32_t kLoadingX = 200;
constexpr int32_t kLoadingY = 220;
// The remote characters wait outside the world, undrawn, until the server
// says where they are.
constexpr uint16_t kRemoteStartCell = 0;
// Wandering characters start somewhere in the map's top-left 100 x 100
// cells, and a quarter of their decisions (4 of 18) is a step.
constexpr int kWanderArea = 100;
constexpr int kWanderChoices = 18;
// Draws of a start cell before a map without walkable cells there is given
// up on; the last cell drawn is kept.
constexpr int kMaxStartCellDraws = 100000;
// The chat edit field lies outside the screen; the text is drawn here.
constexpr int32_t kEditFieldX = 1500;
constexpr int32_t kEditFieldY = 1300;
constexpr int32_t kEditFieldWidth = 300;
constexpr int32_t kEditFieldHeight = 20;
constexpr int32_t kChatLineX = 37;
constexpr int32_t kChatLineY = 432;
// The chat line ends where the map view does.
constexpr int32_t kChatLineWidth = WorldMap::kShownAt + WorldMap::kShownPixels - kChatLineX;
constexpr int32_t kStatusX = 470;
constexpr int32_t kHpY = 100;
constexpr int32_t kMpY = 130;
constexpr int32_t kStY = 160;
// The player's own chat lines stack upwards from just above his sprite.
constexpr int32_t kPlayerChatCentreX = Player::kScreenX + 16;
constexpr int32_t kPlayerChatBottom = Player::kScreenY;
constexpr uint32_t kFrameSleepMs = 1;
// A watch request starts (1) or stops (0) the status reports of a character.
constexpr uint8_t kWatch = 1;
constexpr uint8_t kStopWatching = 0;
// The F1 key targets the character whose identifier is 1.
constexpr uint16_t kF1Target = 1;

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
    name_ = std::move(name);
    askingName_ = askIfNone && name_.source == NameChoice::None;
}

FrameLoop::~FrameLoop() {
    DeleteObjects();
}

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
    connection_ = locations_.serverAddress.empty()
                      ? new ServerConnection(locations_.connectionFile)
                      : new ServerConnection(ServerConnection::Address{locations_.serverAddress});
    if (connection_->ConnectResult() != ServerConnection::ConnectOk) {
        char text[64];
        std::snprintf(text, sizeof text, "Can't connect server! ErrCode=%d",
                      static_cast<int>(connection_->ConnectResult()));
        platform::ShowMessageBox(window_, text, "ERR");
        return false;
    }
    window_->ShowSystemCursor(false);
    Graphics::SetWindow(application_, window_);
    graphics_ = new Graphics;
    if (graphics_->IsSurfaceSlotFree(Graphics::kPrimarySlot)) {
        // Without a screen nothing could be seen, and Escape could never be
        // pressed to end the game.
        platform::ShowMessageBox(window_, "Can't open the screen!", "ERR");
        return false;
    }
    graphics_->DrawText(kPrimary, kLoadingX, kLoadingY, kLoadingText);
    graphics_->LoadBitmap(&cursor_, kCursorPath);
    graphics_->SetColorKey(cursor_, kCursorKey);
    player_ = new Player;
    state_.player = player_;
    graphics_->LoadBitmap(&frameOverlay_, kFrameOverlayPath);
    graphics_->SetColorKey(frameOverlay_, kFrameOverlayKey);
    worldMap_ = new WorldMap;
    for (uint16_t i = 0; i < kWanderingCount; ++i) {
        wandering_[i] = new Chara(i % SpriteSet::kTypeCount);
        wandering_[i]->MoveTo(i, i);
        wandering_[i]->SetMadeUp();
    }
    for (uint16_t i = 0; i < GameState::kRemoteCount; ++i) {
        state_.remotes[i] = new Chara(i % SpriteSet::kTypeCount);
        state_.remotes[i]->MoveTo(kRemoteStartCell, kRemoteStartCell);
    }
    input_ = new Input;
    input_->Setup();
    ChatInput::SetPlacement(kEditFieldX, kEditFieldY, kEditFieldWidth, kEditFieldHeight);
    chatInput_ = new ChatInput;
    chatLogView_ = new ChatLogView;
    lastStepTime_ = platform::NowMs();
    PlaceWanderingCharacters();
    graphics_->SetPresentMethod(PresentFlip);
    OpenSound();
    state_.worldHoldOff = platform::NowMs();
    return true;
}

void FrameLoop::OpenSound() {
    if (audioOutput_ != nullptr) {
        sound_.Open(std::move(audioOutput_));
    } else if (!application_->IsHeadless()) {
        sound_.OpenSystem();
    }
    state_.cues.Attach(&sound_);
}

void FrameLoop::PlaceWanderingCharacters() {
    for (uint16_t i = 0; i < kWanderingCount; ++i) {
        wanderX_[i] = static_cast<uint16_t>(state_.random.Next() % kWanderArea);
        wanderY_[i] = static_cast<uint16_t>(state_.random.Next() % kWanderArea);
        for (int draws = 1;
             !worldMap_->IsWalkable(wanderX_[i], wanderY_[i]) && draws < kMaxStartCellDraws;
             ++draws) {
            wanderX_[i] = static_cast<uint16_t>(state_.random.Next() % kWanderArea);
            wanderY_[i] = static_cast<uint16_t>(state_.random.Next() % kWanderArea);
        }
    }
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
    if (connection_->IsConnectionLost()) {
        ReportLostConnection();
        return false;
    }
    if (escapeLatched_ && !Held(DIK_ESCAPE)) {
        escapeLatched_ = false;
    }
    return askingName_ || escapeLatched_ || !Held(DIK_ESCAPE);
}

// Nothing more will arrive, and nothing sent would reach anyone: the player
// is told, and the game ends as after Escape. The box comes up as the
// start-up error box does, alone: the mouse and the typing are let go and
// the game's screen is given up first (the window hides), so that no
// full-screen window stands over the box or keeps its keys, and Enter and
// Escape answer it.
void FrameLoop::ReportLostConnection() {
    state_.cues.ConnectionLost();
    input_->Shutdown();
    window_->StopTextInput();
    window_->ShowSystemCursor(true);
    graphics_->ReleaseAll();
    platform::ShowMessageBox(window_, kConnectionLostText, "ERR");
}

void FrameLoop::RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
        Frame();
    }
}

void FrameLoop::Frame() {
    input_->ReadKeyboard(keysNow_, keysReleased_, keysPressed_);
    uint8_t buttons = 0;
    uint8_t released = 0;
    uint8_t pressed = 0;
    input_->ReadMouse(&buttons, &released, &pressed);
    // The panels lie over the game, so they see the mouse before the
    // characters do.
    StatusPanel::HandleMouse();
    connection_->Receive();
    ApplyMessages();
    if (askingName_) {
        AskForName();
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
    Wander();
    Draw();
    sound_.Pump();
    // After the present, so the picture is this frame's.
    if (Held(DIK_F12)) {
        SaveScreenshot();
    }
}

void FrameLoop::ApplyMessages() {
    uint16_t playerId = 0;
    player_->GetCharacterId(&playerId);
    uint8_t message[kMaxMessageLength];
    uint8_t type = 0;
    while (connection_->NextMessage(message, type)) {
        messages_.Apply(message, type, playerId);
        if (type == RC_RECV_MYCHARACTER) {
            recordSeen_ = true;
            SendNameAfterRecord();
        }
    }
    // Every step sent from here on starts from the cell the server gave.
    if (state_.placeCorrected) {
        state_.placeCorrected = false;
        Send(message, WriteSendConfig(message, kRequestPlaceTaken));
    }
}

// Once, right after the record: nothing else has been sent before it.
void FrameLoop::SendNameAfterRecord() {
    if (!recordSeen_ || askingName_ || nameSent_ || name_.cp932.empty()) {
        return;
    }
    uint8_t message[kMaxMessageLength];
    Send(message, WriteSendMyName(message, name_.cp932.data(), name_.cp932.size()));
    nameSent_ = true;
}

// The first game without a name: the chat line takes it on the loading
// screen. Enter takes a good name, Escape keeps "Pirel"; either is kept in
// the settings file, so the question comes once.
void FrameLoop::AskForName() {
    if (Pressed(DIK_ESCAPE)) {
        name_.cp932.clear();
        askingName_ = false;
        escapeLatched_ = true;
        SaveName(locations_, name_.cp932);
        return;
    }
    char line[ChatInput::kBufferSize];
    if (!chatInput_->TakeLine(line)) {
        return;
    }
    std::string name;
    if (!NameFromCp932(line, name, namePromptError_)) {
        return;
    }
    name_.cp932 = name;
    askingName_ = false;
    SaveName(locations_, name_.cp932);
    SendNameAfterRecord();
}

void FrameLoop::DrawNamePrompt() {
    char editText[ChatInput::kBufferSize];
    char compositionText[ChatInput::kBufferSize];
    chatInput_->GetText(editText, compositionText);
    graphics_->DrawText(kBackBuffer, kNamePromptX, kNamePromptY, kNamePromptText);
    graphics_->DrawText(kBackBuffer, kNamePromptX, kNameLineY, editText);
    TextSize size;
    graphics_->MeasureText(editText, &size);
    graphics_->DrawText(kBackBuffer, kNamePromptX + size.cx, kNameLineY, compositionText);
    if (!namePromptError_.empty()) {
        graphics_->DrawText(kBackBuffer, kNamePromptX, kNameErrorY, namePromptError_.c_str());
    }
}

// Each remote character's chosen name is asked for once it is in sight.
void FrameLoop::AskNames() {
    state_.ForEachRemote([this](uint16_t characterId, Chara& chara) {
        if (IsShown(chara) && chara.PollNameWanted()) {
            uint8_t message[kMaxMessageLength];
            Send(message, WriteAskName(message, characterId));
        }
    });
}

// Whether a remote character stands in the world: one outside it is not
// drawn and takes no clicks.
bool FrameLoop::IsShown(const Chara& chara) {
    uint16_t x = 0;
    uint16_t y = 0;
    chara.GetTargetCell(&x, &y);
    return GameState::IsInWorld(x, y);
}

void FrameLoop::AttackByDoubleClick() {
    state_.ForEachRemote([this](uint16_t characterId, Chara& target) {
        if (!IsShown(target) || !target.WasDoubleClicked() || !player_->IsAttackMode()) {
            return;
        }
        uint16_t playerId = 0;
        player_->GetCharacterId(&playerId);
        uint8_t message[kMaxMessageLength];
        Send(message, WriteSendAttackTo(message, playerId, characterId));
        target.SetAttackingMe(1);
    });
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

void FrameLoop::Wander() {
    // All of them decide on one beat, in turn: where they go then depends
    // on the number of beats alone, never on how the frames fell.
    const uint32_t now = platform::NowMs();
    if (!wanderersShown_ || now - wanderTime_ <= kStepIntervalMs) {
        return;
    }
    wanderTime_ = now;
    for (uint16_t i = 0; i < kWanderingCount; ++i) {
        uint16_t x = wanderX_[i];
        uint16_t y = wanderY_[i];
        switch (state_.random.Next() % kWanderChoices) {
            case 0:
                ++x;
                break;
            case 1:
                --x;
                break;
            case 2:
                ++y;
                break;
            case 3:
                --y;
                break;
            default:
                break;
        }
        if (worldMap_->IsWalkable(x, y)) {
            wanderX_[i] = x;
            wanderY_[i] = y;
        }
        wandering_[i]->MoveTo(wanderX_[i], wanderY_[i]);
    }
}

void FrameLoop::Draw() {
    graphics_->Clear(kBackBuffer);
    player_->Tick();
    uint16_t hp = 0, mp = 0, st = 0, hpMax = 0, mpMax = 0, stMax = 0;
    player_->GetHp(&hp);
    player_->GetMp(&mp);
    player_->GetSt(&st);
    player_->GetHpMax(&hpMax);
    player_->GetMpMax(&mpMax);
    player_->GetStMax(&stMax);
    char line[32];
    std::snprintf(line, sizeof line, "HP:%3d/%3d", hp, hpMax);
    graphics_->DrawText(kBackBuffer, kStatusX, kHpY, line);
    std::snprintf(line, sizeof line, "MP:%3d/%3d", mp, mpMax);
    graphics_->DrawText(kBackBuffer, kStatusX, kMpY, line);
    std::snprintf(line, sizeof line, "ST:%3d/%3d", st, stMax);
    graphics_->DrawText(kBackBuffer, kStatusX, kStY, line);
    if (MaySendRequests()) {
        PollPanels();
    }
    if (!askingName_ && platform::NowMs() - state_.worldHoldOff > kWorldHoldOffMs) {
        DrawWorld();
    } else {
        // While the world is held off the map area would be black: the
        // loading text stays up until the world shows.
        graphics_->DrawText(kBackBuffer, kLoadingX, kLoadingY, kLoadingText);
    }
    const Rect wholeScreen{0, 0, Graphics::kScreenWidth, Graphics::kScreenHeight};
    graphics_->Blit(0, 0, kBackBuffer, &wholeScreen, frameOverlay_, 1);
    if (askingName_) {
        DrawNamePrompt();
    } else {
        DrawChatLine();
        if (MaySendRequests()) {
            SendCommittedLine();
        }
    }
    DrawPlayerChat();
    chatLogView_->Draw(kBackBuffer, state_.chatLog);
    StatusPanel::DrawOpenPanels(kBackBuffer);
    DrawCursor();
    graphics_->Present();
}

// The cursor is cut at the right and bottom edges of the screen, so that it
// shows up to the last pixel instead of vanishing whole near the edge.
void FrameLoop::DrawCursor() {
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    input_->GetMousePosition(&mouseX, &mouseY);
    uint32_t slot = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!graphics_->HandleToSlot(cursor_, &slot) ||
        !graphics_->GetSurfaceSize(slot, &width, &height)) {
        return;
    }
    const Rect visible{0, 0, std::min(width, Graphics::kScreenWidth - mouseX),
                       std::min(height, Graphics::kScreenHeight - mouseY)};
    if (visible.right > 0 && visible.bottom > 0) {
        graphics_->Blit(mouseX, mouseY, kBackBuffer, &visible, cursor_, 1);
    }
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

void FrameLoop::DrawWorld() {
    worldMap_->Draw();
    for (Chara* chara : Wanderers()) {
        chara->Draw();
    }
    state_.ForEachRemote([](uint16_t, Chara& chara) {
        if (IsShown(chara)) {
            chara.Draw();
        }
    });
    PlaceAndDrawBalloons();
    Chara* any = state_.remotes[0];
    any->FlushTextLayer();
    any->FlushCharacterLayer();
    player_->Draw();
}

// Every balloon of the frame, the player's own included, placed together so
// that none covers another or leaves the view; the names under the figures
// are drawn first and leave out what a balloon covers.
void FrameLoop::PlaceAndDrawBalloons() {
    std::vector<Rect> boxes;
    std::vector<Chara*> speakers;
    Rect own;
    if (PlayerBalloon(&own)) {
        boxes.push_back(own);
        speakers.push_back(nullptr);
    }
    const auto collect = [&](Chara& chara) {
        Rect box;
        if (chara.GetBalloon(&box)) {
            boxes.push_back(box);
            speakers.push_back(&chara);
        }
    };
    for (Chara* chara : Wanderers()) {
        collect(*chara);
    }
    state_.ForEachRemote([&](uint16_t, Chara& chara) {
        if (IsShown(chara)) {
            collect(chara);
        }
    });
    PlaceBalloons(boxes,
                  Rect{Chara::kViewLeft, Chara::kViewLeft, Chara::kViewRight, Chara::kViewRight});
    for (Chara* chara : Wanderers()) {
        chara->DrawName(&boxes);
    }
    state_.ForEachRemote([&](uint16_t, Chara& chara) {
        if (IsShown(chara)) {
            chara.DrawName(&boxes);
        }
    });
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (speakers[i] != nullptr) {
            speakers[i]->DrawChatIn(boxes[i]);
        } else {
            playerBalloon_ = boxes[i];
            playerBalloonPlaced_ = true;
        }
    }
}

// The box of the player's fresh lines, centred above his sprite.
bool FrameLoop::PlayerBalloon(Rect* box) {
    char lines[Player::kChatLineCount][Player::kChatLineSize];
    uint32_t count = 0;
    player_->GetChatLines(lines, &count);
    int32_t width = 0;
    int32_t height = 0;
    for (uint32_t k = 0; k < count; ++k) {
        TextSize size;
        graphics_->MeasureText(lines[k], &size);
        width = std::max(width, size.cx);
        height += size.cy;
    }
    *box = Rect{kPlayerChatCentreX - width / 2, kPlayerChatBottom - height,
                kPlayerChatCentreX - width / 2 + width, kPlayerChatBottom};
    return count > 0;
}

// The field runs from kChatLineX to the right edge of the map view; a line
// wider than that scrolls, so that its end, the composition included, stays
// in sight.
void FrameLoop::DrawChatLine() {
    char editText[ChatInput::kBufferSize];
    char compositionText[ChatInput::kBufferSize];
    chatInput_->GetText(editText, compositionText);
    const std::string whole = std::string(editText) + compositionText;
    const size_t editLength = std::strlen(editText);
    const size_t offset = chatInput_->ScrollOffset(whole.c_str(), kChatLineWidth);
    const char* edit = editText + std::min(offset, editLength);
    const char* composition = compositionText + (offset > editLength ? offset - editLength : 0);
    graphics_->DrawText(kBackBuffer, kChatLineX, kChatLineY, edit);
    TextSize size;
    graphics_->MeasureText(edit, &size);
    graphics_->DrawText(kBackBuffer, kChatLineX + size.cx, kChatLineY, composition);
}

// A committed line shows above the player at once, before the server has
// seen it.
void FrameLoop::SendCommittedLine() {
    char line[ChatInput::kBufferSize];
    if (!chatInput_->TakeLine(line)) {
        return;
    }
    player_->AddChatLine(line);
    state_.chatLog.Add(platform::LocalTimeOfDay(),
                       name_.cp932.empty() ? "Pirel" : name_.cp932.c_str(), line);
    uint8_t message[kMaxMessageLength];
    Send(message, WriteSendChat(message, line, std::strlen(line)));
}

// In the box the frame's placement gave the player's lines, or else (the
// world held off) centred above him.
void FrameLoop::DrawPlayerChat() {
    char lines[Player::kChatLineCount][Player::kChatLineSize];
    uint32_t count = 0;
    player_->GetChatLines(lines, &count);
    Rect box;
    if (playerBalloonPlaced_) {
        box = playerBalloon_;
    } else if (!PlayerBalloon(&box)) {
        return;
    }
    playerBalloonPlaced_ = false;
    const int32_t centre = (box.left + box.right) / 2;
    int32_t bottom = box.bottom;
    for (uint32_t k = 0; k < count; ++k) {
        TextSize size;
        graphics_->MeasureText(lines[k], &size);
        bottom -= size.cy;
        graphics_->DrawText(kBackBuffer, centre - size.cx / 2, bottom, lines[k]);
    }
}

// Named by the time of the last step, so holding F12 rewrites one file until
// the player steps again.
void FrameLoop::SaveScreenshot() {
    char name[32];
    std::snprintf(name, sizeof name, "Screen_%d.bmp", static_cast<int>(lastStepTime_));
    graphics_->SaveScreenshot(ScreenshotPath(locations_, name).c_str());
}

// ReleaseAll takes the screen palette and every surface with it.
void FrameLoop::Shutdown() {
    input_->Shutdown();
    graphics_->ReleaseAll();
    DeleteObjects();
}

// Game objects first, the connection last, so the server sees the player
// leave only after everything else is gone.
void FrameLoop::DeleteObjects() {
    delete player_;
    player_ = nullptr;
    state_.player = nullptr;
    delete worldMap_;
    worldMap_ = nullptr;
    for (Chara*& chara : wandering_) {
        delete chara;
        chara = nullptr;
    }
    for (Chara*& chara : state_.remotes) {
        delete chara;
        chara = nullptr;
    }
    state_.pool.Clear();
    delete input_;
    input_ = nullptr;
    delete chatInput_;
    chatInput_ = nullptr;
    delete chatLogView_;
    chatLogView_ = nullptr;
    delete graphics_;
    graphics_ = nullptr;
    delete connection_;
    connection_ = nullptr;
}

bool FrameLoop::Send(const uint8_t* bytes, size_t length) {
    return connection_->Send(bytes, static_cast<uint16_t>(length));
}

}  // namespace client
