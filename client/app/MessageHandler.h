#pragma once

#include <cstdint>

#include "client/app/GameState.h"
#include "client/panels/StatusPanel.h"

namespace client {

// What the client does with each message from the server. The frame loop
// takes the messages out of the connection one by one and hands each to
// Apply at once, in arrival order, before it looks at any key. Nothing is
// answered from here.
class MessageHandler {
  public:
    static constexpr const char* kNormalPalettePath = "dat/Gwcha01";
    static constexpr const char* kDeadPalettePath = "dat/Graypal";
    // The status panel lines that show a watched character's HP and MP.
    static constexpr uint32_t kHpLine = StatusPanel::kHpLine;
    static constexpr uint32_t kMpLine = StatusPanel::kMpLine;

    explicit MessageHandler(GameState& state) : state_(state) {}

    // Applies one whole message, type byte first, as the connection framed
    // it. playerId is the player's CharacterID as the frame read it before
    // its first message, so a new record counts from the next frame on.
    // Types without an effect in the client are ignored.
    void Apply(const uint8_t* message, uint8_t type, uint16_t playerId);

  private:
    GameState& state_;
};

}  // namespace client
