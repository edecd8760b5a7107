#pragma once

// What the login's tests and its fuzz target share: the values a
// connection's character was drawn with, and a proof as the login reads it.

#include <cstdint>
#include <vector>

#include "protocol/GameRules.h"
#include "protocol/Layouts.h"
#include "server/store/CharacterStore.h"

namespace net {

inline store::StoredCharacter Drawn() {
    store::StoredCharacter drawn;
    drawn.spriteType = 7;
    drawn.str = drawn.hp = 49;
    drawn.intelligence = drawn.mp = 61;
    drawn.dex = drawn.st = 88;
    drawn.x = protocol::kStartBlock.x;
    drawn.y = protocol::kStartBlock.y;
    drawn.facing = protocol::kFacingDown;
    return drawn;
}

inline std::vector<uint8_t> ProofBytes(const protocol::KeyProofMessage& proof) {
    std::vector<uint8_t> bytes(protocol::kMaxMessageLength);
    bytes.resize(protocol::WriteKeyProof(bytes.data(), proof));
    return bytes;
}

}  // namespace net
