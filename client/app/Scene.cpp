#include "client/app/Scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/app/GameState.h"
#include "client/app/Wanderers.h"
#include "client/characters/Balloons.h"
#include "client/characters/Chara.h"
#include "client/characters/CharaLayers.h"
#include "client/characters/NameLines.h"
#include "client/characters/Player.h"
#include "client/display/Input.h"
#include "client/panels/ChatInput.h"
#include "client/panels/ChatLog.h"
#include "client/panels/StatusPanel.h"
#include "client/world/WorldMap.h"

namespace client {

namespace {

constexpr SurfaceHandle kBackBuffer{BackBuffer, 0};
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
constexpr int32_t kClickTextX = 100;
constexpr int32_t kClickTextY = 100;
constexpr int32_t kDoubleClickTextY = 130;

}  // namespace

void Scene::DrawStatus() {
    Graphics& graphics = parts_.graphics;
    Player& player = parts_.player;
    graphics.Clear(kBackBuffer);
    player.Tick();
    uint16_t hp = 0, mp = 0, st = 0, hpMax = 0, mpMax = 0, stMax = 0;
    player.GetHp(&hp);
    player.GetMp(&mp);
    player.GetSt(&st);
    player.GetHpMax(&hpMax);
    player.GetMpMax(&mpMax);
    player.GetStMax(&stMax);
    char line[32];
    std::snprintf(line, sizeof line, "HP:%3d/%3d", hp, hpMax);
    graphics.DrawText(kBackBuffer, kStatusX, kHpY, line);
    std::snprintf(line, sizeof line, "MP:%3d/%3d", mp, mpMax);
    graphics.DrawText(kBackBuffer, kStatusX, kMpY, line);
    std::snprintf(line, sizeof line, "ST:%3d/%3d", st, stMax);
    graphics.DrawText(kBackBuffer, kStatusX, kStY, line);
}

void Scene::DrawMap() {
    parts_.worldMap.Draw();
}

void Scene::DrawClickMarks(const Chara& chara) {
    if (chara.WasDoubleClicked()) {
        parts_.graphics.DrawText(kBackBuffer, kClickTextX, kDoubleClickTextY, "DBClick");
    }
    if (chara.WasClicked()) {
        parts_.graphics.DrawText(kBackBuffer, kClickTextX, kClickTextY, "Click");
    }
}

// Every figure first, the player's too, then the names and balloons over
// them all, so that no figure covers a word.
void Scene::DrawCharacters() {
    CharaLayers& layers = parts_.layers;
    parts_.wanderers.ForEachShown([&](Chara& chara) { chara.Draw(layers); });
    parts_.state.ForEachShownRemote([&](uint16_t, Chara& chara) { chara.Draw(layers); });
    layers.FlushCharacters();
    parts_.player.Draw();
    PlaceAndDrawBalloons();
    layers.FlushText();
}

void Scene::DrawLoadingText() {
    parts_.graphics.DrawText(kBackBuffer, kLoadingX, kLoadingY, kLoadingText);
}

void Scene::DrawReconnectingText() {
    parts_.graphics.DrawText(kBackBuffer, kLoadingX, kLoadingY, kReconnectingText);
}

void Scene::DrawFrameOverlay() {
    const Rect wholeScreen{0, 0, Graphics::kScreenWidth, Graphics::kScreenHeight};
    parts_.graphics.Blit(0, 0, kBackBuffer, &wholeScreen, parts_.frameOverlay, 1);
}

// Every balloon of the frame, the player's own included, placed together so
// that none covers another or leaves the view; the names under the figures
// are drawn first and leave out what a balloon covers.
void Scene::PlaceAndDrawBalloons() {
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
    parts_.wanderers.ForEachShown(collect);
    parts_.state.ForEachShownRemote([&](uint16_t, Chara& chara) { collect(chara); });
    PlaceBalloons(boxes,
                  Rect{Chara::kViewLeft, Chara::kViewLeft, Chara::kViewRight, Chara::kViewRight});
    CharaLayers& layers = parts_.layers;
    DrawNames(boxes);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (speakers[i] != nullptr) {
            speakers[i]->DrawChatIn(layers, boxes[i]);
        } else {
            playerBalloon_ = boxes[i];
            playerBalloonPlaced_ = true;
        }
    }
}

// The player's own name under him, then the others' under theirs: the
// players before the made-up wanderers, so that a player's name leads the
// line of a cell they share.
void Scene::DrawNames(const std::vector<Rect>& balloons) {
    if (!parts_.layers.HasText()) {
        return;
    }
    NameLines lines;
    if (const char* own = parts_.player.GetName(); own[0] != '\0') {
        lines.Add(Player::kScreenX, Player::kScreenY, own, NameLines::kPlayerNameColor);
    }
    const auto add = [&lines](Chara& chara) {
        const char* name = nullptr;
        uint32_t color = 0;
        int32_t x = 0;
        int32_t y = 0;
        if (chara.GetNameLine(&name, &color, &x, &y)) {
            lines.Add(x, y, name, color);
        }
    };
    parts_.state.ForEachShownRemote([&](uint16_t, Chara& chara) { add(chara); });
    parts_.wanderers.ForEachShown(add);
    lines.Draw(parts_.graphics, parts_.layers.Text(), &balloons);
}

// The box of the player's fresh lines, centred above his sprite.
bool Scene::PlayerBalloon(Rect* box) {
    char lines[Player::kChatLineCount][Player::kChatLineSize];
    uint32_t count = 0;
    parts_.player.GetChatLines(lines, &count);
    int32_t width = 0;
    int32_t height = 0;
    for (uint32_t k = 0; k < count; ++k) {
        TextSize size;
        parts_.graphics.MeasureText(lines[k], &size);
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
void Scene::DrawChatLine() {
    Graphics& graphics = parts_.graphics;
    char editText[ChatInput::kBufferSize];
    char compositionText[ChatInput::kBufferSize];
    parts_.chatInput.GetText(editText, compositionText);
    const std::string whole = std::string(editText) + compositionText;
    const size_t editLength = std::strlen(editText);
    const size_t offset = parts_.chatInput.ScrollOffset(whole.c_str(), kChatLineWidth);
    const char* edit = editText + std::min(offset, editLength);
    const char* composition = compositionText + (offset > editLength ? offset - editLength : 0);
    graphics.DrawText(kBackBuffer, kChatLineX, kChatLineY, edit);
    TextSize size;
    graphics.MeasureText(edit, &size);
    graphics.DrawText(kBackBuffer, kChatLineX + size.cx, kChatLineY, composition);
}

// In the box the frame's placement gave the player's lines, or else (the
// world held off) centred above him.
void Scene::DrawPlayerChat() {
    char lines[Player::kChatLineCount][Player::kChatLineSize];
    uint32_t count = 0;
    parts_.player.GetChatLines(lines, &count);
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
        parts_.graphics.MeasureText(lines[k], &size);
        bottom -= size.cy;
        parts_.graphics.DrawText(kBackBuffer, centre - size.cx / 2, bottom, lines[k]);
    }
}

void Scene::Finish() {
    parts_.chatLogView.Draw(kBackBuffer, parts_.state.chatLog);
    StatusPanel::DrawOpenPanels(kBackBuffer);
    DrawCursor();
    parts_.graphics.Present();
}

// The cursor is cut at the right and bottom edges of the screen, so that it
// shows up to the last pixel instead of vanishing whole near the edge.
void Scene::DrawCursor() {
    Graphics& graphics = parts_.graphics;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    parts_.input.GetMousePosition(&mouseX, &mouseY);
    uint32_t slot = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!graphics.HandleToSlot(parts_.cursor, &slot) ||
        !graphics.GetSurfaceSize(slot, &width, &height)) {
        return;
    }
    const Rect visible{0, 0, std::min(width, Graphics::kScreenWidth - mouseX),
                       std::min(height, Graphics::kScreenHeight - mouseY)};
    if (visible.right > 0 && visible.bottom > 0) {
        graphics.Blit(mouseX, mouseY, kBackBuffer, &visible, parts_.cursor, 1);
    }
}

}  // namespace client
