#pragma once

#include <cstdint>

#include "client/world/MiniMap.h"
#include "client/world/Route.h"

namespace client {

class Graphics;
class Player;
class Wanderers;
class WorldMap;
struct GameState;

// Finding the way: the player's cell in the side panel; on a key, the world
// map around the player scaled down over the view, with the player, the
// players in sight and the shrine (the revival block) marked; while dead,
// the way to the shrine marked cell by cell on the view and its length in
// steps beside the view. Nothing is drawn over the view unless the map is
// shown or the player is dead.
class MapOverlay {
  public:
    // F3 (the key code of the standard layout) shows and hides the map.
    static constexpr uint8_t kKey = 61;
    // The side panel's lines, under the status lines' box.
    static constexpr int32_t kPlaceX = 470;
    static constexpr int32_t kPlaceY = 190;
    static constexpr int32_t kShrineY = 250;
    static constexpr int32_t kStepsY = 266;
    // Colours (0x00BBGGRR), each drawn in the screen palette's nearest.
    static constexpr uint32_t kOutlineColor = 0x000000;
    static constexpr uint32_t kPlayerColor = 0xFFFFFF;
    static constexpr uint32_t kOthersColor = 0x2020FF;
    static constexpr uint32_t kShrineColor = 0x00FFFF;
    static constexpr uint32_t kWayColor = 0xFFFFFF;

    // Every object named must outlive the overlay.
    MapOverlay(Graphics& graphics, WorldMap& worldMap, Player& player, GameState& state);

    void Toggle() { shown_ = !shown_; }
    bool IsShown() const { return shown_; }

    // Over the map, under the figures: while dead, the way to the shrine,
    // a dot on each cell of it in the view, and the shrine when in view.
    void DrawWay();
    // Over the figures: the scaled-down map, when shown.
    void DrawWorldMap();
    // Over the frame overlay, in the side panel: "X: 15  Y: 15", and while
    // dead where the shrine is and how many steps away.
    void DrawPlace();
    // The status panel of every character that has one open shows the cell
    // the character stands on.
    static void ShowPanelPlaces(Wanderers& wanderers, GameState& state);

  private:
    // A square of `size` pixels centred on (x, y) in the colour, with an
    // outline; only where it lies inside the view.
    void DrawDot(int32_t x, int32_t y, int32_t size, uint32_t color);
    // A square ring around the cell's centre: the shrine's mark.
    void DrawRing(int32_t x, int32_t y, int32_t size);
    bool IsDead();

    Graphics& graphics_;
    Player& player_;
    GameState& state_;
    MiniMap miniMap_;
    Route toShrine_;
    bool shown_ = false;
};

}  // namespace client
