#include "server/net/MessageWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LoopbackPair.h"
#include "platform/Random.h"
#include "server/ConsoleText.h"
#include "server/world/Character.h"

namespace net {
namespace {

constexpr uint16_t kMe = 5;
constexpr uint16_t kOther = 6;

// Str 60, Int 82, Dex 40; HP 30, MP 41, ST 40: half of each maximum. The
// last change was a hit by kOther.
world::Character::Status HalfDown() {
    world::Character::Status s{};
    s.str = 60;
    s.intelligence = 82;
    s.dex = 40;
    s.hp = 30;
    s.mp = 41;
    s.st = 40;
    s.kind = world::kStatusHP;
    s.effectSource = kOther;
    s.effectCommand = protocol::kEffectHit;
    return s;
}

// Each message the server sends its player, written for player kMe: the
// bytes that reach the client and the console line printed with them.
TEST_F(LoopbackPair, EachMessageGoesOutWithItsLine) {
    MessageWriter writer(*info_, kMe);
    world::Character::Status hitByOther = HalfDown();
    world::Character::Status hitByMe = HalfDown();
    hitByMe.effectSource = kMe;
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    const Case cases[] = {
        {"position", [&] { writer.SendPosition(kOther, 15, 300); }, {13, 6, 0, 15, 0, 44, 1}, ""},
        {"chat",
         [&] { writer.SendChat(kOther, "hi"); },
         {19, 2, 6, 0, 'h', 'i'},
         "CharacterID:5 RC_CHATDATA" GWA_PACKET_SENT " \n"},
        // A line gone stale before the look: nothing goes out, the line is
        // printed all the same.
        {"stale chat",
         [&] { writer.SendChat(kOther, nullptr); },
         {},
         "CharacterID:5 RC_CHATDATA" GWA_PACKET_SENT " \n"},
        {"another's configuration",
         [&] { writer.SendRelayedConfig(kOther, protocol::kConfigHiddenOn); },
         {15, 6, 0, 5},
         "CharacterID:5 case1-8 RC_CONFIG" GWA_PACKET_SENT " Chara:6 ConfigComand=5\n"},
        {"own revival",
         [&] { writer.SendRelayedConfig(kMe, protocol::kConfigRevived); },
         {15, 5, 0, 7},
         "CharacterID:5 case1-8 RC_CONFIG" GWA_PACKET_SENT " Chara:5 ConfigComand=7\n"},
        // The attack notice's messages: the world prints their lines.
        {"notice's configuration",
         [&] { writer.SendConfig(kOther, protocol::kConfigAttackOn); },
         {15, 6, 0, 1},
         ""},
        {"notice's attack", [&] { writer.SendAttacking(kOther, kMe); }, {17, 6, 0, 5, 0}, ""},
        {"status",
         [&] { writer.SendStatus(kOther, hitByMe); },
         {23, 6, 0, 50, 50},
         "CharacterID:5 RC_SEND_STATUS" GWA_PACKET_SENT " Character:6 HPPer:50 MPPer:50 \n"},
        {"name",
         [&] { writer.SendName(kOther, "Kai"); },
         {26, 3, 6, 0, 0, 'K', 'a', 'i'},
         "CharacterID:5 RC_SEND_CHARACTERNAME" GWA_PACKET_SENT " Kai Length=8\n"},
        {"own status",
         [&] { writer.SendMyStatus(hitByOther); },
         {27, 5, 0, 30, 0, 41, 0, 40, 0},
         "CharacterID:5 RC_RECV_MYSTATUS" GWA_PACKET_SENT
         "(self) Character:5 HP:30 MP:41 ST:40 \n"},
        {"own levels",
         [&] { writer.SendMyStatusLevel(hitByOther); },
         {28, 5, 0, 60, 0, 82, 0, 40, 0},
         "CharacterID:5 RC_RECV_MYSTATUSLEVEL" GWA_PACKET_SENT
         "(self) Character:5 Str:60 Int:82 Dex:40 \n"},
        {"own effect",
         [&] { writer.SendEffect(kMe, hitByOther); },
         {22, 6, 0, 5, 0, 10, 0},
         "CharacterID:5 RC_EFFECT_COMMAND" GWA_PACKET_SENT
         "(self) Character:6 Target:5 EffectCommand:10 \n"},
        {"another's effect",
         [&] { writer.SendEffect(kOther, hitByMe); },
         {22, 5, 0, 6, 0, 10, 0},
         "CharacterID:5 RC_EFFECT_COMMAND" GWA_PACKET_SENT
         " Character:5 Target:6 EffectCommand:10 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaptureOutput(c.write), c.line);
        // A message that should not have gone out shows as the next one's
        // first bytes.
        EXPECT_EQ(PeerReceives(c.bytes.size()), c.bytes);
    }
}

TEST_F(LoopbackPair, RecordIsTheCharactersOwnFilling) {
    platform::Random random;
    world::Character own(kMe, random);
    MessageWriter writer(*info_, kMe);
    EXPECT_EQ(CaptureOutput([&] { writer.SendRecord(own); }), "");
    const std::vector<uint8_t> record = PeerReceives(protocol::kRecordLength);
    ASSERT_EQ(record.size(), protocol::kRecordLength);
    EXPECT_EQ(record[0], protocol::RC_RECV_MYCHARACTER);
    EXPECT_EQ(protocol::ReadRecord(record.data()).characterId, kMe);
}

}  // namespace
}  // namespace net
