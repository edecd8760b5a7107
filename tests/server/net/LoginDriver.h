#pragma once

// What the tests of the login share, beside what LoginParts.h gives the
// fuzz target too: Alice's character as her key left it, and proofs made and
// sent over one connection's challenge.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/GameRules.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/PlayerName.h"
#include "server/net/Login.h"
#include "tests/server/net/LoginParts.h"

namespace net {

using Stage = Login::Stage;

inline constexpr uint32_t kStart = 4000000000u;  // wraps during the waits
inline constexpr uint32_t kNameWaitMs = 30000;
inline constexpr int64_t kWall = 1800000000;

// Alice as her key left her: elsewhere, hurt, another figure.
inline store::StoredCharacter Kept(const protocol::KeyPair& owner, uint16_t x, uint16_t y,
                                   bool alive = true) {
    store::StoredCharacter kept;
    kept.name = "Alice";
    kept.foldedName = protocol::FoldName(kept.name);
    kept.owner = owner.publicKey;
    kept.spriteType = 3;
    kept.str = 70;
    kept.intelligence = 52;
    kept.dex = 43;
    kept.hp = alive ? 20 : 0;
    kept.mp = 11;
    kept.st = 9;
    kept.x = x;
    kept.y = y;
    kept.facing = protocol::kFacingLeft;
    kept.alive = alive;
    kept.createdAt = kWall - 1000;
    kept.secondsPlayed = 600;
    return kept;
}

inline std::vector<uint8_t> ModeOnly(uint8_t mode) {
    protocol::KeyProofMessage proof{};
    proof.mode = mode;
    return ProofBytes(proof);
}

// Drives logins over one challenge, as one connection's, with two keys.
class LoginDriver {
  protected:
    Login Make(store::CharacterStore* with, PlayingNames* playing = nullptr) {
        return Login(challenge_, with, playing, Drawn(), kStart, kNameWaitMs);
    }
    void Prove(Login& login, const protocol::KeyPair& key, const std::string& name,
               uint32_t atMs = kStart + 10) {
        Send(login, ProofBytes(protocol::MakeKeyProof(key, challenge_, name)), atMs);
    }
    static void Send(Login& login, const std::vector<uint8_t>& bytes, uint32_t atMs = kStart + 10) {
        login.TakeProof(bytes.data(), atMs, kWall);
    }
    static void ExpectRefusal(Login& login, uint8_t code, const std::string& text) {
        uint8_t got = 0;
        std::string reason;
        ASSERT_TRUE(login.TakeRefusal(got, reason));
        EXPECT_EQ(got, code);
        EXPECT_EQ(reason, text);
        EXPECT_FALSE(login.TakeRefusal(got, reason)) << "each refusal is sent once";
    }
    // The player is told the store is away, and the connection closed.
    static void ExpectStoreDown(Login& login) {
        EXPECT_EQ(login.GetStage(), Stage::Closed);
        uint8_t code = 0;
        std::string reason;
        ASSERT_TRUE(login.TakeRefusal(code, reason));
        EXPECT_EQ(code, protocol::kRefusedStoreDown);
        EXPECT_FALSE(reason.empty());
    }

    const protocol::Challenge challenge_ = protocol::MakeChallenge();
    const protocol::KeyPair alice_ = protocol::MakeKeyPair();
    const protocol::KeyPair bob_ = protocol::MakeKeyPair();
};

}  // namespace net
