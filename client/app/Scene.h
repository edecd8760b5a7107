#pragma once

#include <cstdint>
#include <vector>

#include "client/display/Graphics.h"

namespace client {

class Chara;
class CharaLayers;
class ChatInput;
class ChatLogView;
class Input;
class Player;
class Wanderers;
class WorldMap;
struct GameState;

// The picture of a frame, drawn in its fixed order by the frame loop's calls:
// the status lines; the world (the map, the characters and the player, then
// their names and balloons over them all) or the loading text while it is
// held off; the frame
// overlay; the chat line; the player's own lines; the chat log, the open
// status panels and the cursor; then the present. The loop sends what the
// player asks for between these calls.
class Scene {
  public:
    static constexpr const char* kLoadingText = "Now Loading Game..wait pleae!";
    static constexpr int32_t kLoadingX = 200;
    static constexpr int32_t kLoadingY = 220;
    // Over the frozen world while the client connects again.
    static constexpr const char* kReconnectingText = "Reconnecting...";

    // Every object named must outlive the scene; the cursor and the frame
    // overlay are loaded surfaces.
    struct Parts {
        Graphics& graphics;
        Input& input;
        Player& player;
        WorldMap& worldMap;
        Wanderers& wanderers;
        GameState& state;
        ChatInput& chatInput;
        ChatLogView& chatLogView;
        CharaLayers& layers;
        SurfaceHandle cursor;
        SurfaceHandle frameOverlay;
    };
    explicit Scene(const Parts& parts) : parts_(parts) {}

    // Clears the back buffer, moves the frame clock on and draws the
    // player's values.
    void DrawStatus();
    // The world, in two halves: the map, then (once every character has
    // had the mouse, see DrawClickMarks) the characters and the player,
    // and their names and balloons over every figure.
    void DrawMap();
    void DrawCharacters();
    // The words that show for the frame in which a click on the character
    // (and a double click) ended, over the map.
    void DrawClickMarks(const Chara& chara);
    // While the world is held off the map area would be black: the loading
    // text stays up until the world shows.
    void DrawLoadingText();
    void DrawReconnectingText();
    void DrawFrameOverlay();
    void DrawChatLine();
    void DrawPlayerChat();
    // The chat log, the open panels and the cursor over everything, then
    // the present.
    void Finish();

  private:
    void PlaceAndDrawBalloons();
    void DrawNames(const std::vector<Rect>& balloons);
    bool PlayerBalloon(Rect* box);
    void DrawCursor();

    Parts parts_;
    // Where this frame's placement put the player's own lines.
    Rect playerBalloon_;
    bool playerBalloonPlaced_ = false;
};

}  // namespace client
