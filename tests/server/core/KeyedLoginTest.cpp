// Keys over the wire: the real server, played by bots that prove keys, by
// guests and by bots that answer nothing, as a client that predates keys.
// Every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/net/Login.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using bots::Bot;
using bots::Message;
using Clock = std::chrono::steady_clock;

constexpr char kHost[] = "127.0.0.1";

bool IsSpriteOf(const Message& m, uint16_t id) {
    return m.Type() == protocol::RC_CHARACTER_SPRITE &&
           protocol::ReadSprite(m.Data()).characterId == id;
}

class KeyedLogin : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(protocol::InitKeys()); }
    void TearDown() override {
        server_.Terminate();
        int code = -1;
        EXPECT_TRUE(server_.WaitForExit(code));
        EXPECT_EQ(code, 0) << server_.Errors();
    }

    std::unique_ptr<Bot> Open() {
        auto bot = std::make_unique<Bot>();
        EXPECT_TRUE(bot->Open(kHost, server_.Port()));
        return bot;
    }
    std::unique_ptr<Bot> Keyed(const protocol::KeyPair& key, const std::string& name) {
        auto bot = Open();
        bot->AnswerKeyed(key, name);
        return bot;
    }

    ServerProcess server_;
};

// A client that answers nothing is one that predates keys: after the
// challenge, which it frames and ignores, its record comes after the short
// wait, and it plays as a guest, as before; it is never sent a type it
// does not frame, such as the figures of those who come into its sight.
TEST_F(KeyedLogin, AnOlderClientGetsItsRecordAfterTheShortWaitAndPlaysAsAGuest) {
    ASSERT_TRUE(server_.Start({{"--db", "none"}})) << server_.Errors();
    auto older = Open();
    older->AnswerNothing();
    const auto start = Clock::now();
    Message first;
    ASSERT_TRUE(older->Next(first, 3000));
    ASSERT_EQ(first.Type(), protocol::RC_KEY_CHALLENGE);
    EXPECT_EQ(protocol::ReadKeyChallenge(first.Data()).version, protocol::kKeyHandshakeVersion);
    // Nothing but the record is read after the challenge.
    ASSERT_TRUE(older->ReadRecord(3000));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(net::Login::kAnswerWaitMs - 50));
    EXPECT_STREQ(older->Record().name, "Pirel");
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 plays as a guest:"));

    // A guest that knows keys and a keyed player come into its sight.
    auto guest = Open();
    ASSERT_TRUE(guest->ReadRecord());
    const protocol::KeyPair key = protocol::MakeKeyPair();
    auto keyed = Keyed(key, "Alice");
    ASSERT_TRUE(keyed->ReadRecord());
    EXPECT_STREQ(keyed->Record().name, "Alice");
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:3 key proved: Alice (not kept)"));

    std::vector<Message> toOlder;
    ASSERT_TRUE(older->Sync(toOlder, 3));
    for (const Message& m : toOlder) {
        EXPECT_LT(m.Type(), protocol::kFirstKeyedType) << int{m.Type()};
    }
    EXPECT_TRUE(older->SendMyName("Old Timer"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 RC_SEND_MYNAME"));

    // Those that answered the challenge are told each figure before where
    // it stands, the older client's as well.
    for (Bot* watcher : {guest.get(), keyed.get()}) {
        std::vector<Message> before;
        Message position;
        ASSERT_TRUE(watcher->WaitFor([](const Message& m) { return bots::IsPositionOf(m, 1); },
                                     position, &before));
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(IsSpriteOf(before.back(), 1));
        EXPECT_EQ(protocol::ReadSprite(before.back().Data()).spriteType,
                  older->Record().spriteType);
    }
}

// A proof is good for its own connection's challenge alone: the bytes of a
// recorded keyed login, sent again on a second connection, prove nothing,
// and the server closes that connection without a record.
TEST_F(KeyedLogin, ReplayedBytesOfAKeyedLoginProveNothing) {
    ASSERT_TRUE(server_.Start({{"--db", "none"}})) << server_.Errors();
    const protocol::KeyPair key = protocol::MakeKeyPair();
    auto first = Keyed(key, "Alice");
    ASSERT_TRUE(first->ReadRecord());
    const protocol::KeyProofMessage recorded =
        protocol::MakeKeyProof(key, first->LastChallenge(), "Alice");

    auto replayer = Open();
    replayer->AnswerNothing();
    Message challenge;
    ASSERT_TRUE(replayer->Next(challenge, 3000));
    ASSERT_EQ(challenge.Type(), protocol::RC_KEY_CHALLENGE);
    ASSERT_TRUE(replayer->SendProof(recorded));
    const auto sent = Clock::now();
    Message after;
    EXPECT_FALSE(replayer->Next(after, 3000)) << "sent type " << int{after.Type()};
    EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(2000)) << "the connection stays open";
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:2 turned away: the signature does not hold"));
}

}  // namespace
}  // namespace e2e
