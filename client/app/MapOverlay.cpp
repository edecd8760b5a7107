/*
 * Draws the player's place and the way to the shrine in layers that the frame loop calls
 * separately: the way on the view, the scaled-down map, and the lines in the side panel. They
 * share one route to the revival block and read the player's cell from the game state afresh at
 * each call, so nothing has to be updated when the player moves. Dots and rings are cut to the
 * view's rectangle before they are filled, which keeps them off the panel beside it.
 */
#include "client/app/MapOverlay.h"

#include <algorithm>
#include <cstdio>

#include "client/app/GameState.h"
#include "client/app/Wanderers.h"
#include "client/characters/Chara.h"
#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/display/Graphics.h"
#include "client/panels/StatusPanel.h"
#include "client/world/WorldMap.h"
#include "protocol/GameRules.h"

namespace client {

namespace {

constexpr SurfaceHandle kBackBuffer{BackBuffer, 0};
// The part of the back buffer that shows the world; DrawDot and DrawRing cut their rectangles to
// it.
constexpr Rect kView{WorldMap::kShownAt, WorldMap::kShownAt,
                     WorldMap::kShownAt + WorldMap::kShownPixels,
                     WorldMap::kShownAt + WorldMap::kShownPixels};
constexpr int32_t kCellPixels = WorldMap::kTileSize;
// The way's dots on the view, and the marks on the scaled-down map.
constexpr int32_t kWayDot = 8;
// Sizes without the outline, which DrawDot adds around them: a mark of 8 covers 10 pixels each
// way.
constexpr int32_t kPlayerMark = 8;
constexpr int32_t kOtherMark = 6;
constexpr int32_t kShrineRing = 20;
constexpr int32_t kMapShrineRing = 12;
constexpr int32_t kMapWayDot = 2;
// The way is marked as far as the view reaches: the player's cell and the
// 7 cells beyond it on either side.
constexpr int32_t kWayReach = WorldMap::kViewCentre;
// A way longer than the map has cells is no way (it cannot happen; the
// bound keeps the loop finite whatever the route says).
constexpr int32_t kLongestWay = WorldMap::kMapCells * WorldMap::kMapCells;

// The overlap of the two rectangles. Where they do not meet, the result is empty or turned round
// (left not below right, or top not below bottom), and it goes to FillRect like that.
Rect Inside(const Rect& rect, const Rect& bounds) {
    return Rect{std::max(rect.left, bounds.left), std::max(rect.top, bounds.top),
                std::min(rect.right, bounds.right), std::min(rect.bottom, bounds.bottom)};
}

int Distance(int a, int b) {
    return a > b ? a - b : b - a;
}

}  // namespace

// The route's goal is fixed here, so the way always leads to the revival block.
MapOverlay::MapOverlay(Graphics& graphics, WorldMap& worldMap, Player& player, GameState& state)
    : graphics_(graphics),
      player_(player),
      state_(state),
      miniMap_(worldMap),
      toShrine_(worldMap, protocol::kRevivalBlock.x, protocol::kRevivalBlock.y) {}

bool MapOverlay::IsDead() {
    return !player_.IsAlive();
}

// The cells of the way from the player's cell on, each at its place in the
// view as the glide has it, until the way leaves the view's reach.
void MapOverlay::DrawWay() {
    if (!IsDead()) {
        return;
    }
    int32_t px = 0;
    int32_t py = 0;
    player_.GetPixel(&px, &py);
    // Gives the centre of a cell on the screen. With px at cellX * kCellPixels the cell starts at
    // Player::kScreenX; for each pixel that px grows, it moves one pixel left. The dots therefore
    // slide with the ground between cells and do not jump.
    const auto screenOf = [&](int32_t cellX, int32_t cellY, int32_t* sx, int32_t* sy) {
        *sx = Player::kScreenX + cellX * kCellPixels - px + kCellPixels / 2;
        *sy = Player::kScreenY + cellY * kCellPixels - py + kCellPixels / 2;
    };
    uint16_t x = state_.playerCellX;
    uint16_t y = state_.playerCellY;
    uint16_t nextX = 0;
    uint16_t nextY = 0;
    // The step is taken before the dot is drawn, so the player's own cell gets none.
    for (int32_t step = 0; step < kLongestWay && toShrine_.NextCell(x, y, &nextX, &nextY); ++step) {
        x = nextX;
        y = nextY;
        // Stops at the first cell out of reach, even if the way would come back into view further
        // on.
        if (Distance(x, state_.playerCellX) > kWayReach ||
            Distance(y, state_.playerCellY) > kWayReach) {
            break;
        }
        int32_t sx = 0;
        int32_t sy = 0;
        screenOf(x, y, &sx, &sy);
        DrawDot(sx, sy, kWayDot, kWayColor);
    }
    // Tested apart from the way, so a shrine in view is ringed even when the route finds no way to
    // it.
    const protocol::Block shrine = protocol::kRevivalBlock;
    if (Distance(shrine.x, state_.playerCellX) <= kWayReach &&
        Distance(shrine.y, state_.playerCellY) <= kWayReach) {
        int32_t sx = 0;
        int32_t sy = 0;
        screenOf(shrine.x, shrine.y, &sx, &sy);
        DrawRing(sx, sy, kShrineRing);
    }
}

// The terrain, the way while dead, the shrine, the players in sight, and the
// player on top.
void MapOverlay::DrawWorldMap() {
    // The order matters: a hidden map is not drawn at all, and when the mini map reports that it
    // drew nothing, no marks are left floating over the view.
    if (!shown_ || !miniMap_.Draw(state_.playerCellX, state_.playerCellY)) {
        return;
    }
    // Moves from a cell's corner, as ScreenPoint gives it, to its centre; false when the cell has
    // no place on the map shown, and then the mark is left out.
    const auto centre = [&](uint16_t cellX, uint16_t cellY, int32_t* sx, int32_t* sy) {
        if (!miniMap_.ScreenPoint(cellX, cellY, sx, sy)) {
            return false;
        }
        *sx += MiniMap::kCellPixels / 2;
        *sy += MiniMap::kCellPixels / 2;
        return true;
    };
    int32_t sx = 0;
    int32_t sy = 0;
    if (IsDead()) {
        // Looked up once before the loop, as the way can have many cells.
        const uint8_t way = graphics_.NearestIndex(kWayColor);
        uint16_t x = state_.playerCellX;
        uint16_t y = state_.playerCellY;
        for (int32_t step = 0; step < kLongestWay && toShrine_.NextCell(x, y, &x, &y); ++step) {
            // A cell off the map is skipped and the walk goes on, unlike in DrawWay, so a way that
            // leaves the map and returns is marked again.
            if (miniMap_.ScreenPoint(x, y, &sx, &sy)) {
                graphics_.FillRect(kBackBuffer, Rect{sx, sy, sx + kMapWayDot, sy + kMapWayDot},
                                   way);
            }
        }
    }
    // Marked whether the player is alive or dead; only the way itself is kept for the dead.
    if (centre(protocol::kRevivalBlock.x, protocol::kRevivalBlock.y, &sx, &sy)) {
        DrawRing(sx, sy, kMapShrineRing);
    }
    state_.ForEachShownRemote([&](uint16_t, Chara& chara) {
        uint16_t cellX = 0;
        uint16_t cellY = 0;
        chara.GetTargetCell(&cellX, &cellY);
        // A player is marked only when not hidden, in sight and on the part of the map shown, so
        // the map tells no more than the view may.
        if (chara.Appearance() != SpriteSet::kHiddenFromView && state_.IsInSight(cellX, cellY) &&
            centre(cellX, cellY, &sx, &sy)) {
            DrawDot(sx, sy, kOtherMark, kOthersColor);
        }
    });
    if (centre(state_.playerCellX, state_.playerCellY, &sx, &sy)) {
        DrawDot(sx, sy, kPlayerMark, kPlayerColor);
    }
}

void MapOverlay::DrawPlace() {
    char line[48];
    // Four places for each number keep the text from shifting as the player moves: 15 gives "X:
    // 15  Y:  15".
    std::snprintf(line, sizeof line, "X:%4d  Y:%4d", state_.playerCellX, state_.playerCellY);
    graphics_.DrawText(kBackBuffer, kPlaceX, kPlaceY, line);
    if (!IsDead()) {
        return;
    }
    const protocol::Block shrine = protocol::kRevivalBlock;
    std::snprintf(line, sizeof line, "Shrine X:%d Y:%d", shrine.x, shrine.y);
    graphics_.DrawText(kBackBuffer, kPlaceX, kShrineY, line);
    const int32_t steps = toShrine_.StepsFrom(state_.playerCellX, state_.playerCellY);
    // kUnreachable is a mark and not a length, so it is tested before the number is printed.
    if (steps == Route::kUnreachable) {
        std::snprintf(line, sizeof line, "no way from here");
    } else {
        // 1 gives "1 step away"; 0 and 2 give "0 steps away" and "2 steps away".
        std::snprintf(line, sizeof line, "%d step%s away", static_cast<int>(steps),
                      steps == 1 ? "" : "s");
    }
    graphics_.DrawText(kBackBuffer, kPlaceX, kStepsY, line);
}

// Runs over the wanderers shown and over the remote players, and passes by a character without a
// panel or with a closed one.
void MapOverlay::ShowPanelPlaces(Wanderers& wanderers, GameState& state) {
    const auto show = [](Chara& chara) {
        StatusPanel* panel = chara.GetPanel();
        if (panel == nullptr || !panel->IsOpen()) {
            return;
        }
        uint16_t x = 0;
        uint16_t y = 0;
        chara.GetTargetCell(&x, &y);
        panel->ShowPlace(x, y);
    };
    wanderers.ForEachShown(show);
    state.ForEachRemote([&](uint16_t, Chara& chara) { show(chara); });
}

// Size 8 at (100, 100) fills 95 to 105 with the outline and then 96 to 104 with the colour. An odd
// size has its extra pixel on the right and at the bottom: 5 gives 98 to 103.
void MapOverlay::DrawDot(int32_t x, int32_t y, int32_t size, uint32_t color) {
    const Rect outer{x - size / 2 - 1, y - size / 2 - 1, x + (size + 1) / 2 + 1,
                     y + (size + 1) / 2 + 1};
    const Rect inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    // Each rectangle is cut to the view by itself, so at the view's edge a dot loses its outline
    // there and is not squeezed.
    graphics_.FillRect(kBackBuffer, Inside(outer, kView), graphics_.NearestIndex(kOutlineColor));
    graphics_.FillRect(kBackBuffer, Inside(inner, kView), graphics_.NearestIndex(color));
}

// Four sides, each an outlined bar two pixels thick.
void MapOverlay::DrawRing(int32_t x, int32_t y, int32_t size) {
    // Size 20 at (100, 100) spans 90 to 110. The outline bars are 4 thick and the coloured ones 2,
    // from 91 to 93 on the left, which leaves 94 to 106 open so that the cell shows through.
    const int32_t half = size / 2;
    const Rect sides[] = {
        {x - half, y - half, x + half, y - half + 4},
        {x - half, y + half - 4, x + half, y + half},
        {x - half, y - half, x - half + 4, y + half},
        {x + half - 4, y - half, x + half, y + half},
    };
    const uint8_t outline = graphics_.NearestIndex(kOutlineColor);
    // All the outlines are filled before any colour. Side by side, the left bar's outline would
    // cut into the coloured end of the top bar at their corner.
    for (const Rect& side : sides) {
        graphics_.FillRect(kBackBuffer, Inside(side, kView), outline);
    }
    const uint8_t ring = graphics_.NearestIndex(kShrineColor);
    // The same four bars, each drawn in by one pixel on every edge, so that the outline stays
    // visible on both sides of the ring.
    const Rect inner[] = {
        {x - half + 1, y - half + 1, x + half - 1, y - half + 3},
        {x - half + 1, y + half - 3, x + half - 1, y + half - 1},
        {x - half + 1, y - half + 1, x - half + 3, y + half - 1},
        {x + half - 3, y - half + 1, x + half - 1, y + half - 1},
    };
    for (const Rect& side : inner) {
        graphics_.FillRect(kBackBuffer, Inside(side, kView), ring);
    }
}

}  // namespace client
