// The client's decisions in the key handshake: what it answers a challenge
// with, what a refusal makes it do, and an older server that sends none.

#include "client/app/KeyHandshake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace client {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;

// Shares one int with the protocol's proof modes, so a table row can expect either a certain proof
// or silence and compare both the same way.
constexpr int kNothing = -1;

// Each test gets a new key pair and challenge. The helpers pass real message bytes both ways, so
// the handshake is tested through the layouts it uses on the wire and not through its inner state.
class KeyHandshakeTest : public ::testing::Test {
  protected:
    // InitKeys comes before anything is made with keys. If it fails, the assertion leaves SetUp
    // and the test body is not run.
    void SetUp() override {
        ASSERT_TRUE(InitKeys());
        key_ = MakeKeyPair();
        challenge_ = MakeChallenge();
    }

    // The protocol's own writer fills the message, then bytes 1 and 2 are overwritten with the
    // version, low byte first: 0x0102 would be stored as 02 01. This lets a test send a version
    // the writer would not write.
    Bytes ChallengeMessage(uint16_t version = kKeyHandshakeVersion) const {
        uint8_t bytes[kChallengeLength];
        std::memcpy(bytes, challenge_.data(), kChallengeLength);
        // The buffer starts at the greatest length because the writer needs room before the real
        // length is known; resize then cuts it to what was written.
        Bytes message(kMaxMessageLength);
        message.resize(WriteKeyChallenge(message.data(), bytes));
        message[1] = static_cast<uint8_t>(version & 0xff);
        message[2] = static_cast<uint8_t>(version >> 8);
        return message;
    }

    // With no reason given, a length of 0 is passed, and the tests then expect the client's own
    // wording for the code.
    static Bytes Refusal(uint8_t code, const std::string& reason = "") {
        Bytes message(kMaxMessageLength);
        message.resize(WriteRefusal(message.data(), code, reason.data(), reason.size()));
        return message;
    }

    // The proof written, or kNothing's mode for nothing sent.
    struct Sent {
        int mode = kNothing;
        KeyProofMessage proof{};
    };
    // A length of 0 means nothing was sent, and `out` must then not be looked at: the callers
    // leave it uninitialised. The checks are EXPECT and not ASSERT because a fatal assertion
    // cannot be used in a function that returns a value.
    static Sent Read(const uint8_t* out, size_t length) {
        Sent sent;
        if (length == 0) {
            return sent;
        }
        EXPECT_EQ(out[0], RC_SEND_KEYPROOF);
        EXPECT_EQ(length, SpecOf(RC_SEND_KEYPROOF).length);
        sent.proof = ReadKeyProof(out).proof;
        sent.mode = sent.proof.mode;
        return sent;
    }
    // A null name means the player is still choosing. The message is gone when this returns, so a
    // handshake that proves a name later must have kept what it needs of the challenge.
    Sent Answer(KeyHandshake& handshake, const std::string* name,
                uint16_t version = kKeyHandshakeVersion) const {
        uint8_t out[kMaxMessageLength];
        const Bytes message = ChallengeMessage(version);
        return Read(out, handshake.OnChallenge(message.data(), name, out));
    }
    static Sent Settle(KeyHandshake& handshake, const std::string& name) {
        uint8_t out[kMaxMessageLength];
        return Read(out, handshake.OnNameSettled(name, out));
    }
    // A keyed proof of `name` by `key` over this test's challenge.
    void ExpectProof(const Sent& sent, const std::string& name, const KeyPair& key) const {
        // A fatal failure here leaves only this helper, and the calling test goes on. The mode is
        // checked first because the other fields matter only in a keyed proof.
        ASSERT_EQ(sent.mode, kProofKeyed);
        EXPECT_STREQ(sent.proof.name, name.c_str());
        // ProofHolds is given no expected key, so this comparison is what pins down whose key made
        // the proof.
        EXPECT_EQ(std::memcmp(sent.proof.publicKey, key.publicKey.data(), kPublicKeyLength), 0);
        EXPECT_TRUE(ProofHolds(sent.proof, challenge_));
    }

    KeyPair key_;
    Challenge challenge_{};
};

TEST_F(KeyHandshakeTest, TheChallengeIsAnsweredAtOnceAsFarAsTheNameIsKnown) {
    const std::string alice = "Alice";
    const std::string pirel;
    const struct {
        const char* what;
        const std::string* name;  // null: still being chosen
        bool hasKey;
        uint16_t version;
        int answer;
        bool sendsName;  // RC_SEND_MYNAME after the record
    } cases[] = {
        {"name and key", &alice, true, kKeyHandshakeVersion, kProofKeyed, false},
        {"Pirel", &pirel, true, kKeyHandshakeVersion, kProofGuest, true},
        {"no key", &alice, false, kKeyHandshakeVersion, kProofGuest, true},
        {"name still chosen", nullptr, true, kKeyHandshakeVersion, kProofNameComing, true},
        {"an unknown handshake", &alice, true, kKeyHandshakeVersion + 1, kNothing, true},
    };
    for (const auto& c : cases) {
        KeyHandshake handshake;
        if (c.hasKey) {
            handshake.SetMachineKey(key_);
        }
        const Sent sent = Answer(handshake, c.name, c.version);
        EXPECT_EQ(sent.mode, c.answer) << c.what;
        if (c.answer == kProofKeyed) {
            ExpectProof(sent, alice, key_);
        }
        // Asked before OnRecord, so it shows what the answer alone decided: a keyed proof already
        // carries the name, while a guest's or a coming name's does not.
        EXPECT_EQ(handshake.SendsNameAfterRecord(), c.sendsName) << c.what;
        EXPECT_EQ(handshake.WaitsForName(), c.answer == kProofNameComing) << c.what;
        // A version the client doesn't know counts as no handshake at all: no answer goes out, and
        // requests are free at once as with an older server.
        EXPECT_EQ(handshake.KnowsKeys(), c.answer != kNothing) << c.what;
        // Nothing but the proof goes to a server that knows keys before its
        // record.
        EXPECT_EQ(handshake.MaySendRequests(), c.answer == kNothing) << c.what;
        // The record lifts the hold in every row, even the one where the name is still being
        // chosen.
        handshake.OnRecord();
        EXPECT_TRUE(handshake.MaySendRequests()) << c.what;
    }
}

TEST_F(KeyHandshakeTest, ANameChosenAfterTheChallengeIsProvedOnce) {
    KeyHandshake handshake;
    handshake.SetMachineKey(key_);
    ASSERT_EQ(Answer(handshake, nullptr).mode, kProofNameComing);
    ExpectProof(Settle(handshake, "Bob"), "Bob", key_);
    EXPECT_FALSE(handshake.SendsNameAfterRecord());
    // The first settling used up the wait, so the same name again writes nothing.
    EXPECT_EQ(Settle(handshake, "Bob").mode, kNothing) << "proved once";

    KeyHandshake pirel;
    pirel.SetMachineKey(key_);
    ASSERT_EQ(Answer(pirel, nullptr).mode, kProofNameComing);
    EXPECT_EQ(Settle(pirel, "").mode, kProofGuest) << "Escape at the question: Pirel, a guest";

    KeyHandshake noChallenge;
    EXPECT_EQ(Settle(noChallenge, "Bob").mode, kNothing) << "an older server waits for no proof";
}

// An older server sends the record first and never a challenge: the client
// plays as it always did, and a challenge after the record means nothing.
TEST_F(KeyHandshakeTest, AnOlderServerIsPlayedOnAsBefore) {
    KeyHandshake handshake;
    handshake.SetMachineKey(key_);
    EXPECT_TRUE(handshake.MaySendRequests());
    handshake.OnRecord();
    EXPECT_TRUE(handshake.SendsNameAfterRecord());
    const std::string alice = "Alice";
    // The same challenge would get a keyed proof before the record; here OnRecord has already
    // closed the handshake.
    EXPECT_EQ(Answer(handshake, &alice).mode, kNothing);
    EXPECT_FALSE(handshake.KnowsKeys());
}

TEST_F(KeyHandshakeTest, AnOwnedNameIsAskedAgainAndEveryOtherRefusalTurnsAway) {
    const std::string alice = "Alice";
    const struct {
        const char* what;
        uint8_t code;
        std::string text;
        bool afterRecord;
        KeyHandshake::Refused refused;
        const char* reason;  // a part of it
    } cases[] = {
        {"owned", kRefusedNameOwned, "", false, KeyHandshake::Refused::AnotherName,
         KeyHandshake::kNameOwnedText},
        {"owned, in the game", kRefusedNameOwned, "", true, KeyHandshake::Refused::TurnedAway,
         KeyHandshake::kNameOwnedText},
        {"store down", kRefusedStoreDown, "", false, KeyHandshake::Refused::TurnedAway, "later"},
        {"kicked", kRefusedKicked, "", true, KeyHandshake::Refused::TurnedAway, "away"},
        {"banned", kRefusedBanned, "", false, KeyHandshake::Refused::TurnedAway, "banned"},
        {"the server's words", kRefusedBanned, "Not on my server", false,
         KeyHandshake::Refused::TurnedAway, "Not on my server"},
        {"a code unknown", 9, "", false, KeyHandshake::Refused::TurnedAway, "turned you away"},
    };
    for (const auto& c : cases) {
        KeyHandshake handshake;
        handshake.SetMachineKey(key_);
        ASSERT_EQ(Answer(handshake, &alice).mode, kProofKeyed) << c.what;
        if (c.afterRecord) {
            // This call is all that separates the first two rows: the same code asks for another
            // name before the record and ends the visit after it.
            handshake.OnRecord();
        }
        std::string reason;
        const Bytes refusal = Refusal(c.code, c.text);
        EXPECT_EQ(handshake.OnRefusal(refusal.data(), reason), c.refused) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        if (c.refused == KeyHandshake::Refused::AnotherName) {
            // The same connection, the same challenge: the next name's proof.
            EXPECT_TRUE(handshake.WaitsForName());
            // The refusal opens the wait again, so a second keyed proof comes from a handshake
            // that has already sent one.
            ExpectProof(Settle(handshake, "Carol"), "Carol", key_);
        }
    }
}

// With a password the key is the name's and password's, the same on every
// machine, and another for another name.
TEST_F(KeyHandshakeTest, APasswordProvesWithTheKeyOfNameAndPassword) {
    const std::optional<KeyPair> derived = DeriveKeyPair("Alice", "secret");
    ASSERT_TRUE(derived.has_value());
    KeyHandshake handshake;
    // Both a machine key and a password are set, and the proof must come from the password's key.
    handshake.SetMachineKey(key_);
    handshake.SetPassword("secret");
    const std::string alice = "Alice";
    ExpectProof(Answer(handshake, &alice), alice, *derived);

    // No machine key is set here: a password alone is enough for a keyed proof.
    KeyHandshake elsewhere;
    elsewhere.SetPassword("secret");
    const std::string bob = "Bob";
    const Sent sent = Answer(elsewhere, &bob);
    // Must hold before the keys are compared, since a difference from a proof that was never keyed
    // would say nothing about the name's part in the key.
    ASSERT_EQ(sent.mode, kProofKeyed);
    EXPECT_NE(std::memcmp(sent.proof.publicKey, derived->publicKey.data(), kPublicKeyLength), 0);
}

}  // namespace
}  // namespace client
