// The real frame loop on the headless screen, played against the real
// server with protocol bots beside the player: the mouse is driven through
// the headless input, and what the player sees is read from screenshots.
// Every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/app/FrameLoop.h"
#include "client/app/MapOverlay.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "client/panels/StatusPanel.h"
#include "client/world/MiniMap.h"
#include "client/world/Route.h"
#include "client/world/WorldMap.h"
#include "platform/display/InputDevices.h"
#include "platform/display/Window.h"
#include "protocol/GameRules.h"
#include "protocol/Messages.h"
#include "tests/support/BmpPixel.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bmp/BmpCodec.h"
#include "tools/bots/Bot.h"

namespace client {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::HeadlessInput;

constexpr char kHost[] = "127.0.0.1";
constexpr uint32_t kTimeoutMs = 10000;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// The world shows from 1500 ms after the player's record on.
constexpr uint32_t kWorldHoldOffMs = 1500;
// A glide takes 300 ms; frames after it show where it ended.
constexpr uint32_t kGlideSettleMs = 500;
// The player stands at (224, 224); a character one cell to his right.
constexpr int kRightOfPlayerX = 256;
constexpr int kRightOfPlayerY = 224;

// Runs the condition (which plays frames itself, so it needs no pause
// between tries) until it holds, for at most kTimeoutMs.
bool WaitUntil(const std::function<bool()>& condition) {
    return testsupport::WaitUntil(kTimeoutMs, condition, 0);
}

// One screenshot as the game writes it: palette indices, top row first.
struct Screenshot {
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kScreenWidth + x]; }
};

// Pixels that differ between two shots inside the rectangle.
int Differences(const Screenshot& a, const Screenshot& b, int left, int top, int width,
                int height) {
    int count = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            count += a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    return count;
}

// The server, and the headless client playing on it in a folder of its own
// that holds the game data and the connection file.
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetClientClassState();
        CloseAllPanels();
        folder_ = std::make_unique<testsupport::ScratchFolder>("client_game");
        ASSERT_TRUE(folder_->IsReady());
        const char* binDir = std::getenv("GWA_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        fs::create_directory_symlink(fs::path(binDir) / "dat", "dat");
        ASSERT_TRUE(server_.Start());
        std::ofstream("connection") << kHost << ":" << server_.Port() << "\n";
        loop_ = std::make_unique<FrameLoop>(testsupport::HeadlessApplication(),
                                            testsupport::HeadlessWindow());
        ASSERT_TRUE(loop_->StartUp());
        ASSERT_TRUE(server_.WaitForOutput("NewClient is Accepted"));
    }

    void TearDown() override {
        loop_.reset();
        CloseAllPanels();
        testsupport::ResetClientClassState();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    static void CloseAllPanels() {
        while (StatusPanel::GetOpenPanelCount() > 0) {
            StatusPanel::GetOpenPanel(0)->Close();
        }
    }

    // Frames as the game runs them, with a rest after each, for ms.
    void Play(uint32_t ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        do {
            loop_->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (Clock::now() < until);
    }
    // The first frame takes the player's record, from which the world is
    // held off.
    void PlayUntilTheWorldShows() { Play(kWorldHoldOffMs + 300); }

    // Moves the cursor to (x, y) with the left button as given, over two
    // frames (the characters test the mouse against where they were drawn).
    void Mouse(int32_t x, int32_t y, bool left) {
        Input input;
        int32_t cx = 0;
        int32_t cy = 0;
        input.GetMousePosition(&cx, &cy);
        HeadlessInput::MoveMouse(x - cx, y - cy);
        HeadlessInput::SetButton(0, left);
        loop_->RunFrames(2);
    }

    // A key pressed for a few frames and let go.
    void Tap(uint8_t key) {
        HeadlessInput::SetKey(key, true);
        loop_->RunFrames(3);
        HeadlessInput::SetKey(key, false);
        loop_->RunFrames(1);
    }

    void TakeScreenshot(Screenshot& shot) {
        Graphics graphics;
        ASSERT_TRUE(graphics.SaveScreenshot("shot.bmp"));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(bmp::ReadFile("shot.bmp", bytes));
        bmp::Picture picture;
        ASSERT_EQ(bmp::Decode(bytes, picture), "");
        ASSERT_EQ(picture.width, kScreenWidth);
        ASSERT_EQ(picture.height, kScreenHeight);
        shot.pixels = std::move(picture.pixels);
    }

    // Opens the bot's status panel by a drag off it, the bot standing one
    // cell right of the player. The client hears of a character new in
    // sight only with its next change, so the bot steps there again until a
    // drag opens the panel. Null if none opened.
    StatusPanel* OpenPanelOf(bots::Bot& watched) {
        const int x = kRightOfPlayerX + 16;
        const int y = kRightOfPlayerY + 16;
        StatusPanel* panel = nullptr;
        WaitUntil([&] {
            watched.Step(protocol::Direction::Right);
            Play(kGlideSettleMs);
            Mouse(x, y, false);
            Mouse(x, y, true);
            Mouse(x + 100, y, true);
            Mouse(x + 100, y, false);
            panel = StatusPanel::GetOpenPanel(0);
            if (panel == nullptr) {
                watched.Step(protocol::Direction::Left);
                Play(kGlideSettleMs);
            }
            return panel != nullptr;
        });
        return panel;
    }

    // Whether the panel's title bar, one colour from end to end, is on the
    // screen where the panel was.
    static bool TitleBarShown(const Screenshot& shot, int panelX, int panelY, uint8_t bar) {
        for (int bx = panelX + 12; bx < panelX + StatusPanel::kWidth - 12; ++bx) {
            if (shot.At(bx, panelY + 18) != bar) {
                return false;
            }
        }
        return true;
    }

    e2e::ServerProcess server_;
    std::unique_ptr<testsupport::ScratchFolder> folder_;
    std::unique_ptr<FrameLoop> loop_;
};

TEST_F(GameTest, LoadingTextStaysOnTheMapUntilTheWorldShows) {
    // The first frames have taken the player's record; the world is held
    // off for 1500 ms from it.
    Play(100);
    Screenshot waiting;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(waiting));
    PlayUntilTheWorldShows();
    Screenshot playing;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(playing));
    Graphics graphics;
    TextSize size;
    ASSERT_TRUE(graphics.MeasureText("Now Loading Game..wait pleae!", &size));
    ASSERT_GT(size.cx, 0);
    // Letters inside the text's box on the black map, none around it.
    int lit = 0;
    for (int y = 220; y < 220 + size.cy; ++y) {
        for (int x = 200; x < 200 + size.cx; ++x) {
            lit += waiting.At(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, size.cx) << "no loading text while the world is held off";
    int around = 0;
    for (int x = 64; x < 400; ++x) {
        around += (waiting.At(x, 200) != 0 ? 1 : 0) + (waiting.At(x, 260) != 0 ? 1 : 0);
    }
    EXPECT_EQ(around, 0) << "the map area is not black around the text";
    EXPECT_GT(Differences(waiting, playing, 200, 220, size.cx, size.cy), size.cx)
        << "the world did not replace the loading text";
}

TEST_F(GameTest, CursorIsDrawnUpToTheLastPixelOfTheScreen) {
    const uint8_t tip = testsupport::BmpPixel("dat/mouse.bmp", 0, 0);
    ASSERT_NE(tip, 254) << "the cursor's top-left pixel is transparent";
    struct Case {
        int x, y;
    };
    for (const Case c : {Case{100, 100}, Case{630, 100}, Case{100, 470}, Case{639, 479}}) {
        Mouse(c.x, c.y, false);
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(shot));
        EXPECT_EQ(shot.At(c.x, c.y), tip) << "cursor at " << c.x << ", " << c.y;
    }
}

TEST_F(GameTest, StatusPanelOpensByDragOutFollowsTheHitsAndClosesByClick) {
    PlayUntilTheWorldShows();
    bots::Bot watched;
    ASSERT_TRUE(watched.Connect(kHost, server_.Port()));
    ASSERT_EQ(watched.Id(), 2);

    StatusPanel* panel = OpenPanelOf(watched);
    ASSERT_NE(panel, nullptr) << "no panel opened";
    ASSERT_TRUE(server_.WaitForOutput("CharacterID:1 RC_SEND_STATUS"));
    Play(200);
    EXPECT_STREQ(panel->GetLine(2), "HP%    100");
    const int panelX = panel->GetX();
    const int panelY = panel->GetY();
    // The bot's world cell, one right of the player, not where it is on the
    // screen; the lines follow its steps.
    EXPECT_STREQ(panel->GetLine(StatusPanel::kXLine), "X: 16");
    EXPECT_STREQ(panel->GetLine(StatusPanel::kYLine), "Y: 15");
    ASSERT_TRUE(watched.Step(protocol::Direction::Down));
    EXPECT_TRUE(WaitUntil([&] {
        Play(50);
        return std::string(panel->GetLine(StatusPanel::kYLine)) == "Y: 16";
    })) << panel->GetLine(StatusPanel::kYLine);
    ASSERT_TRUE(watched.Step(protocol::Direction::Up));
    Play(kGlideSettleMs);
    Screenshot opened;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(opened));
    // The panel's picture is on the screen where the panel lies: its title
    // bar is one colour from end to end.
    const uint8_t bar = opened.At(panelX + 20, panelY + 18);
    int barPixels = 0;
    for (int bx = panelX + 12; bx < panelX + StatusPanel::kWidth - 12; ++bx) {
        barPixels += opened.At(bx, panelY + 18) == bar ? 1 : 0;
    }
    EXPECT_EQ(barPixels, StatusPanel::kWidth - 24);
    // The line rows: name, species, HP, MP, X, Y.
    const auto lineTop = [&](int row) {
        return panelY + StatusPanel::kTextY + row * StatusPanel::kLineSpacing;
    };
    const int textWidth = StatusPanel::kWidth - 2 * StatusPanel::kTextX;

    // A third player hits the watched one; its HP line changes.
    bots::Bot hitter;
    ASSERT_TRUE(hitter.Connect(kHost, server_.Port()));
    ASSERT_TRUE(hitter.SendConfig(protocol::kConfigAttackOn));
    ASSERT_TRUE(hitter.AttackTo(watched.Id()));
    ASSERT_TRUE(server_.WaitForOutput("CharacterID:3 AttackTo:2", 1, kTimeoutMs));
    ASSERT_TRUE(WaitUntil([&] {
        Play(50);
        return std::string(panel->GetLine(2)) != "HP%    100";
    })) << "the HP line did not change";
    Screenshot hit;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(hit));
    EXPECT_GT(Differences(opened, hit, panelX + StatusPanel::kTextX, lineTop(2), textWidth, 14), 0)
        << "the HP line on the screen did not change";
    EXPECT_EQ(Differences(opened, hit, panelX + StatusPanel::kTextX, lineTop(1), textWidth, 14), 0)
        << "the species line changed";

    // A click on the panel closes it: it is gone from the screen and the
    // server stops reporting the watched player's status.
    Mouse(panelX + 100, panelY + 100, false);
    Mouse(panelX + 100, panelY + 100, true);
    Mouse(panelX + 100, panelY + 100, false);
    EXPECT_FALSE(panel->IsOpen());
    Play(200);
    const int reports = e2e::CountOf(server_.Output(), "CharacterID:1 RC_SEND_STATUS");
    const int hits = e2e::CountOf(server_.Output(), "CharacterID:3 AttackTo:2");
    ASSERT_TRUE(WaitUntil([&] {
        Play(50);
        return e2e::CountOf(server_.Output(), "CharacterID:3 AttackTo:2") > hits;
    })) << "no further hit";
    Play(300);
    EXPECT_EQ(e2e::CountOf(server_.Output(), "CharacterID:1 RC_SEND_STATUS"), reports);
    Screenshot closed;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(closed));
    int stillBar = 0;
    for (int bx = panelX + 12; bx < panelX + StatusPanel::kWidth - 12; ++bx) {
        stillBar += closed.At(bx, panelY + 18) == bar ? 1 : 0;
    }
    EXPECT_LT(stillBar, StatusPanel::kWidth - 24) << "the closed panel is still drawn";
}

// Nothing pressed between two frames is lost: a key tapped and a panel
// clicked, each pressed and let go before the next frame, count once; a
// drag off a figure opens its panel however slowly it goes.
TEST_F(GameTest, TapsClicksAndSlowDragsBetweenFramesCount) {
    PlayUntilTheWorldShows();
    HeadlessInput::SetKey(DIK_RIGHT, true);
    HeadlessInput::SetKey(DIK_RIGHT, false);
    loop_->RunFrames(1);
    EXPECT_TRUE(server_.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15"))
        << "the tap made no step";
    Play(400);
    EXPECT_EQ(server_.Output().find("wWorldBlockX:17"), std::string::npos) << "it made two";

    bots::Bot watched;
    ASSERT_TRUE(watched.Connect(kHost, server_.Port()));
    // The bot comes to stand right of the player, on (17, 15).
    ASSERT_TRUE(watched.Step(protocol::Direction::Right));
    StatusPanel* panel = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        watched.Step(protocol::Direction::Right);
        Play(kGlideSettleMs);
        const int x = kRightOfPlayerX + 16;
        const int y = kRightOfPlayerY + 16;
        Mouse(x, y, false);
        Mouse(x, y, true);
        // Out of the box around the figure two pixels a frame.
        for (int dx = 2; dx <= 80; dx += 2) {
            Mouse(x + dx, y, true);
            Play(10);
        }
        Mouse(x + 80, y, false);
        panel = StatusPanel::GetOpenPanel(0);
        if (panel == nullptr) {
            watched.Step(protocol::Direction::Left);
            Play(kGlideSettleMs);
        }
        return panel != nullptr;
    })) << "a slow drag opened no panel";
    Mouse(panel->GetX() + 100, panel->GetY() + 100, false);
    HeadlessInput::SetButton(0, true);
    HeadlessInput::SetButton(0, false);
    loop_->RunFrames(2);
    EXPECT_FALSE(panel->IsOpen()) << "a quick click did not close the panel";
}

// A character that walks out of sight takes its panel with it: the panel is
// gone from the screen, as after a click on it.
TEST_F(GameTest, APanelClosesWhenItsCharacterGoesOutOfSight) {
    PlayUntilTheWorldShows();
    bots::Bot watched;
    ASSERT_TRUE(watched.Connect(kHost, server_.Port()));
    StatusPanel* panel = OpenPanelOf(watched);
    ASSERT_NE(panel, nullptr) << "no panel opened";
    Play(200);
    const int panelX = panel->GetX();
    const int panelY = panel->GetY();
    Screenshot opened;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(opened));
    const uint8_t bar = opened.At(panelX + 20, panelY + 18);
    ASSERT_TRUE(TitleBarShown(opened, panelX, panelY, bar));

    // Eight steps right at once: 9 cells from the player, out of sight.
    ASSERT_TRUE(watched.Send(std::vector<uint8_t>(8, protocol::RC_MOVE_RIGHT)));
    EXPECT_TRUE(WaitUntil([&] {
        Play(50);
        return !panel->IsOpen();
    })) << "the panel stayed open";
    Play(100);
    Screenshot gone;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(gone));
    EXPECT_FALSE(TitleBarShown(gone, panelX, panelY, bar)) << "the panel is still drawn";
}

// The rows of the side panel that the player's cell is written in.
int PlaceDifferences(const Screenshot& a, const Screenshot& b) {
    return Differences(a, b, MapOverlay::kPlaceX, MapOverlay::kPlaceY, 150, 16);
}

// The side panel tells the player's cell, and a step changes it; nothing of
// it reaches into the view.
TEST_F(GameTest, TheSidePanelShowsThePlayersCell) {
    PlayUntilTheWorldShows();
    Screenshot start;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(start));
    Screenshot again;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(again));
    EXPECT_EQ(PlaceDifferences(start, again), 0);
    // Drawn over the panel's plain stone, which is one colour there.
    const uint8_t stone = start.At(MapOverlay::kPlaceX - 4, MapOverlay::kPlaceY + 8);
    int letters = 0;
    for (int x = MapOverlay::kPlaceX; x < MapOverlay::kPlaceX + 100; ++x) {
        letters += start.At(x, MapOverlay::kPlaceY + 7) != stone ? 1 : 0;
    }
    EXPECT_GT(letters, 10) << "nothing is written where the cell should be";
    Tap(DIK_RIGHT);
    ASSERT_TRUE(server_.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15"));
    Play(kGlideSettleMs);
    Screenshot stepped;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(stepped));
    EXPECT_GT(PlaceDifferences(start, stepped), 0) << "the cell did not change with the step";
}

// F3 shows the world around the player scaled down, with the player, a
// player in sight and the shrine marked; F3 again gives the view back.
TEST_F(GameTest, F3ShowsTheWorldMapWithThePlayersAndTheShrine) {
    PlayUntilTheWorldShows();
    bots::Bot other;
    ASSERT_TRUE(other.Connect(kHost, server_.Port()));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(other.Step(protocol::Direction::Right));
    }
    ASSERT_TRUE(server_.WaitForOutput("ChatacterID:2 wWorldBlockX:20 wWorldBlockY:15"));
    Play(kGlideSettleMs);
    Screenshot view;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(view));

    Tap(MapOverlay::kKey);
    Graphics graphics;
    // The centre pixel of a cell's mark on the map.
    const auto markAt = [](int cellX, int cellY, int* x, int* y) {
        *x = MiniMap::kShownAt + (cellX - MiniMap::FirstCell(15)) * MiniMap::kCellPixels + 1;
        *y = MiniMap::kShownAt + (cellY - MiniMap::FirstCell(15)) * MiniMap::kCellPixels + 1;
    };
    int x = 0;
    int y = 0;
    Screenshot map;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(map));
    markAt(15, 15, &x, &y);
    EXPECT_EQ(map.At(x, y), graphics.NearestIndex(MapOverlay::kPlayerColor)) << "no player";
    markAt(20, 15, &x, &y);
    EXPECT_EQ(map.At(x, y), graphics.NearestIndex(MapOverlay::kOthersColor)) << "no other";
    markAt(protocol::kRevivalBlock.x, protocol::kRevivalBlock.y, &x, &y);
    EXPECT_EQ(map.At(x - 4, y), graphics.NearestIndex(MapOverlay::kShrineColor)) << "no shrine";
    EXPECT_EQ(map.At(x - 6, y), graphics.NearestIndex(MapOverlay::kOutlineColor));
    // Drawn from the world data, not the view: the map's far corner shows
    // the world 200 cells away, the lakes and woods far beyond the view.
    EXPECT_GT(Differences(view, map, WorldMap::kShownAt, WorldMap::kShownAt, WorldMap::kShownPixels,
                          WorldMap::kShownPixels),
              WorldMap::kShownPixels * WorldMap::kShownPixels / 2);

    // The view again: what differs from the first shot is at most what the
    // figures' own frames change meanwhile (a slow build may take the first
    // shot before a glide has quite settled), nothing like the map's half.
    Tap(MapOverlay::kKey);
    Screenshot back;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(back));
    EXPECT_LT(Differences(view, back, WorldMap::kShownAt, WorldMap::kShownAt,
                          WorldMap::kShownPixels, WorldMap::kShownPixels),
              WorldMap::kShownPixels * WorldMap::kShownPixels / 50)
        << "the map stayed over the view";
}

// Killed on the start cell, the player sees the way to the shrine marked on
// the cells ahead, and in the side panel where the shrine is and how far.
TEST_F(GameTest, WhileDeadTheWayToTheShrineIsMarked) {
    PlayUntilTheWorldShows();
    Screenshot alive;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(alive));
    // Every attacker's first hit lands at once, 5 points each: more than
    // enough for any player's hit points (at most 97).
    std::vector<std::unique_ptr<bots::Bot>> attackers;
    for (int i = 0; i < 20; ++i) {
        attackers.push_back(std::make_unique<bots::Bot>());
        ASSERT_TRUE(attackers.back()->Connect(kHost, server_.Port()));
    }
    for (auto& attacker : attackers) {
        ASSERT_TRUE(attacker->SendConfig(protocol::kConfigAttackOn));
        ASSERT_TRUE(attacker->AttackTo(1));
    }
    bots::Message found;
    const std::vector<uint8_t> died = testsupport::Config(1, protocol::kConfigDied);
    ASSERT_TRUE(
        attackers.back()->WaitFor([&](const bots::Message& m) { return m.bytes == died; }, found));
    Play(kGlideSettleMs);
    Screenshot dead;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(dead));

    WorldMap worldMap;
    Route route(worldMap, protocol::kRevivalBlock.x, protocol::kRevivalBlock.y);
    ASSERT_GT(route.StepsFrom(15, 15), 0);
    Graphics graphics;
    uint16_t x = 15;
    uint16_t y = 15;
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(route.NextCell(x, y, &x, &y));
        const int cx = 224 + (x - 15) * 32 + 16;
        const int cy = 224 + (y - 15) * 32 + 16;
        EXPECT_EQ(dead.At(cx, cy), graphics.NearestIndex(MapOverlay::kWayColor))
            << "no mark on " << x << ", " << y;
        EXPECT_EQ(dead.At(cx - 5, cy), graphics.NearestIndex(MapOverlay::kOutlineColor));
    }
    EXPECT_GT(Differences(alive, dead, MapOverlay::kPlaceX, MapOverlay::kShrineY, 150,
                          MapOverlay::kStepsY + 16 - MapOverlay::kShrineY),
              0)
        << "no word of the shrine in the side panel";
}

// The chat line takes no more than a chat message carries, and a line wider
// than the field scrolls so that its end stays in sight: nothing is drawn
// beyond the field, and what was typed last is what is sent.
TEST_F(GameTest, WhatIsTypedIsWhatIsSentAndTheLineFollowsTheCaret) {
    PlayUntilTheWorldShows();
    Screenshot empty;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(empty));
    platform::Window* window = testsupport::HeadlessWindow();
    window->QueueTextInput({platform::TextInputEvent::Commit, std::string(70, 'W')});
    Play(100);
    Screenshot typed;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(typed));
    // The rightmost column the line changed, in the rows it is drawn in.
    constexpr int kLineTop = 428;
    constexpr int kLineRows = 24;
    constexpr int kFieldRight = 448;
    int right = -1;
    for (int x = 0; x < kScreenWidth; ++x) {
        if (Differences(empty, typed, x, kLineTop, 1, kLineRows) > 0) {
            right = x;
        }
    }
    EXPECT_LE(right, kFieldRight) << "the line runs past its field";
    TextSize w;
    Graphics().MeasureText("W", &w);
    EXPECT_GT(right, kFieldRight - 2 * w.cx) << "the end of the line is not in sight";

    // Backspace takes the last of the 61 letters, and the next one typed is
    // the line's last.
    window->QueueTextInput({platform::TextInputEvent::Backspace, ""});
    window->QueueTextInput({platform::TextInputEvent::Commit, "i"});
    window->QueueTextInput({platform::TextInputEvent::Enter, ""});
    Play(100);
    EXPECT_TRUE(
        server_.WaitForOutput("CharacterID:1 RC_SEND_CHATDATA " + std::string(60, 'W') + "i \n"));
}

}  // namespace
}  // namespace client
