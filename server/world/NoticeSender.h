#pragma once

#include <cstdint>

namespace world {

// What the world needs to tell one player directly: the two messages of an
// attack notice. The writer of the player's messages provides it, so the world
// does not depend on sockets, and tests can record what would have been sent.
class NoticeSender {
  public:
    virtual ~NoticeSender() = default;
    virtual void SendConfig(uint16_t characterId, uint8_t configCode) = 0;
    virtual void SendAttacking(uint16_t attackerId, uint16_t targetId) = 0;
};

}  // namespace world
