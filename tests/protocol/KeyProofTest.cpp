#include "protocol/KeyProof.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/PlayerName.h"

namespace protocol {
namespace {

class KeyProofTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(InitKeys()); }
};

TEST_F(KeyProofTest, AProofHoldsOnlyForItsChallengeNameAndKey) {
    const KeyPair alice = MakeKeyPair();
    const KeyPair bob = MakeKeyPair();
    const Challenge challenge = MakeChallenge();
    const KeyProofMessage proof = MakeKeyProof(alice, challenge, "Alice");
    EXPECT_TRUE(ProofHolds(proof, challenge));

    Challenge other = challenge;
    other[0] ^= 1;
    EXPECT_FALSE(ProofHolds(proof, other)) << "a proof replayed on another connection";

    KeyProofMessage renamed = proof;
    renamed.name[0] = 'B';
    EXPECT_FALSE(ProofHolds(renamed, challenge)) << "a proof with another name put in";

    KeyProofMessage otherKey = proof;
    std::memcpy(otherKey.publicKey, bob.publicKey.data(), kPublicKeyLength);
    EXPECT_FALSE(ProofHolds(otherKey, challenge)) << "another key claiming the signature";

    KeyProofMessage guest = proof;
    guest.mode = kProofGuest;
    EXPECT_FALSE(ProofHolds(guest, challenge));

    // The wire keeps every byte the proof needs.
    uint8_t wire[kMaxMessageLength];
    ASSERT_EQ(WriteKeyProof(wire, proof), SpecOf(RC_SEND_KEYPROOF).length);
    const ReceivedKeyProof received = ReadKeyProof(wire);
    EXPECT_TRUE(ProofHolds(received.proof, challenge));
    EXPECT_EQ(std::string(received.name.name, received.name.length), "Alice");
}

TEST_F(KeyProofTest, AKeyFileSeedGivesTheSameKeyBack) {
    const KeyPair pair = MakeKeyPair();
    EXPECT_EQ(KeyPairFromSeed(SeedOf(pair)).publicKey, pair.publicKey);
    EXPECT_EQ(KeyPairFromSeed(SeedOf(pair)).secretKey, pair.secretKey);
}

TEST_F(KeyProofTest, ADerivedKeyDependsOnTheFoldedNameAndThePassword) {
    const auto alice = DeriveKeyPair("Alice", "correct horse");
    const auto shouted = DeriveKeyPair("ALICE", "correct horse");
    const auto otherPassword = DeriveKeyPair("Alice", "correct horsf");
    const auto otherName = DeriveKeyPair("Alicia", "correct horse");
    ASSERT_TRUE(alice && shouted && otherPassword && otherName);
    EXPECT_EQ(alice->publicKey, shouted->publicKey);
    EXPECT_NE(alice->publicKey, otherPassword->publicKey);
    EXPECT_NE(alice->publicKey, otherName->publicKey);
    // Fixed limits and salt: the same key on every machine and in every
    // version, or stored characters would be lost. This is the key of
    // "Alice" and "correct horse".
    char hex[2 * kPublicKeyLength + 1] = {};
    for (size_t i = 0; i < kPublicKeyLength; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", alice->publicKey[i]);
    }
    EXPECT_STREQ(hex, "cd2d27dfa67443f5f36af9c9fbbbab562c685aca0442d40dbda219b87d708586");
}

TEST(FoldName, FoldsLatinCapitalsAndDropsSpacesAtTheEnds) {
    struct Case {
        const char* name;
        const char* folded;
    };
    const Case cases[] = {
        {"Alice", "alice"},
        {"ALICE z", "alice z"},
        {"a1_B2", "a1_b2"},
        // Full-width "A" (0x82 0x60) and a kanji whose trail byte is 'A' (0x41)
        // are two-byte characters: left as they are.
        {"\x82\x60", "\x82\x60"},
        {"\x83\x41", "\x83\x41"},
        {"B\x83\x41"
         "C",
         "b\x83\x41"
         "c"},
        // Half-width katakana are one byte and not letters.
        {"\xB1\xB2", "\xB1\xB2"},
        // A name that only looks like another's is the other's.
        {" Alice", "alice"},
        {"Alice  ", "alice"},
        {"  A  b  ", "a  b"},
        {"\x83\x41 ", "\x83\x41"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldName(c.name), c.folded) << c.name;
    }
}

}  // namespace
}  // namespace protocol
