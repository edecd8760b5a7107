// Chosen names over the wire: the real server, played by bots. Every wait is
// bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/Framing.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/ConsoleText.h"
#include "tests/support/ConsoleWords.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

using bots::Bot;
using bots::Message;
using Bytes = std::vector<uint8_t>;

constexpr char kHost[] = "127.0.0.1";

// The own-name message with raw bytes in its name field (up to 20 of them,
// with no room left for a terminator at 20).
Bytes RawNameMessage(const std::string& bytes) {
    uint8_t m[protocol::kMaxMessageLength];
    const size_t length = protocol::WriteSendMyName(m, "", 0);
    Bytes message(m, m + length);
    std::copy(bytes.begin(), bytes.end(), message.begin() + 3);
    return message;
}

TEST(ChosenName, IsWhatOthersAreToldAndOneConsoleLine) {
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    Bot alice;
    Bot bob;
    ASSERT_TRUE(alice.Connect(kHost, server.Port()));
    // Shift-JIS "アリス" and ASCII: 19 bytes, the longest that fits.
    const std::string name = "\x83\x41\x83\x8a\x83\x58 Alice-123456";
    ASSERT_EQ(name.size(), 19u);
    ASSERT_TRUE(alice.SendMyName(name));
    ASSERT_TRUE(bob.Connect(kHost, server.Port()));
    ASSERT_TRUE(bots::SettleInSight(alice, bob));
    EXPECT_EQ(bots::NameOf(bob, alice.Id()), name);
    EXPECT_EQ(bots::NameOf(alice, bob.Id()), "Pirel");
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_MYNAME" GWA_UTF8_PACKET_RECEIVED
                                     " Name:\u30A2\u30EA\u30B9 Alice-123456\n"));
    // A second name is refused: the players around keep the first.
    ASSERT_TRUE(alice.SendMyName("Mallory"));
    EXPECT_TRUE(server.WaitForOutput(
        "CharacterID:1 RC_SEND_MYNAME refused: the character has a name already\n"));
    EXPECT_EQ(bots::NameOf(bob, alice.Id()), name);
}

// A Japanese name and chat (code page 932 bytes on the wire) on the console
// and in the log: in the locale's encoding by default, UTF-8 under a UTF-8
// locale and under none; the old bytes with --console-encoding cp932. A
// byte of the chat that is not code page 932 is written as \xNN.
TEST(ChosenName, ShowsOnTheConsoleAndInTheLogInTheChosenEncoding) {
    const std::string name = "\x83\x41\x83\x8a\x83\x58";  // "アリス"
    const std::string chat = "\x82\xb1\x82\xf1\xff ok";   // "こん", a bad byte, " ok"
    const std::string utf8Name = "\u30A2\u30EA\u30B9";
    const struct {
        const char* what;
        std::vector<std::string> host;
        std::vector<std::string> options;
        std::string nameLine;
        std::string chatLine;
    } cases[] = {
        {"a UTF-8 locale",
         {"env", "LC_ALL=C.UTF-8"},
         {},
         "CharacterID:1 RC_SEND_MYNAME" GWA_UTF8_PACKET_RECEIVED " Name:" + utf8Name + "\n",
         "CharacterID:1 RC_SEND_CHATDATA \u3053\u3093\\xFF ok \n"},
        {"no locale",
         {"env", "-u", "LANG", "LC_ALL=C"},
         {},
         "CharacterID:1 RC_SEND_MYNAME" GWA_UTF8_PACKET_RECEIVED " Name:" + utf8Name + "\n",
         "CharacterID:1 RC_SEND_CHATDATA \u3053\u3093\\xFF ok \n"},
        {"code page 932",
         {"env", "LC_ALL=C.UTF-8"},
         {"--console-encoding", "cp932"},
         "CharacterID:1 RC_SEND_MYNAME" GWA_PACKET_RECEIVED " Name:" + name + "\n",
         "CharacterID:1 RC_SEND_CHATDATA " + chat + " \n"},
    };
    const std::string log = ::testing::TempDir() + "gwa_name_encoding.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(toFile ? "log file" : "console");
            std::remove(log.c_str());
            Launch launch;
            launch.host = c.host;
            launch.options = c.options;
            if (toFile) {
                launch.options.insert(launch.options.end(), {"--log", log});
            }
            ServerProcess server;
            ASSERT_TRUE(server.Start(launch)) << server.Errors();
            Bot alice;
            ASSERT_TRUE(alice.Connect(kHost, server.Port()));
            ASSERT_TRUE(alice.SendMyName(name));
            ASSERT_TRUE(alice.Chat(chat));
            const auto logText = [&] {
                std::ifstream in(log, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            };
            if (toFile) {
                EXPECT_TRUE(testsupport::WaitUntil(ServerProcess::kTimeoutMs, [&] {
                    return logText().find(c.chatLine) != std::string::npos;
                })) << logText();
                EXPECT_NE(logText().find(c.nameLine), std::string::npos) << logText();
            } else {
                EXPECT_TRUE(server.WaitForOutput(c.chatLine)) << server.Output();
                EXPECT_TRUE(server.WaitForOutput(c.nameLine));
                // The lines of ASCII alone stay as they were.
                EXPECT_TRUE(server.WaitForOutput("NewClient is Accepted Now!!! Pointer="));
            }
        }
    }
    std::remove(log.c_str());
}

// A newcomer is in sight of those around before it has chosen its name (the
// client asks for one on its loading screen): they are told the name when it
// comes, unasked and once.
TEST(ChosenName, ChosenInSightIsToldToThoseAroundOnce) {
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    Bot bob;
    Bot alice;
    ASSERT_TRUE(bob.Connect(kHost, server.Port()));
    ASSERT_TRUE(alice.Connect(kHost, server.Port()));
    ASSERT_TRUE(bots::SettleInSight(alice, bob));
    EXPECT_EQ(bots::NameOf(bob, alice.Id()), "Pirel");
    ASSERT_TRUE(alice.SendMyName("Alice"));
    Message told;
    ASSERT_TRUE(bob.WaitFor([&](const Message& m) { return bots::IsNameOf(m, alice.Id()); }, told));
    const protocol::TextMessage name = protocol::ReadName(told.Data());
    EXPECT_EQ(std::string(name.text, name.length), "Alice");
    // A second name is refused, and no news.
    ASSERT_TRUE(alice.SendMyName("Mallory"));
    EXPECT_TRUE(server.WaitForOutput(
        "CharacterID:2 RC_SEND_MYNAME refused: the character has a name already\n"));
    std::vector<Message> after;
    ASSERT_TRUE(bob.Sync(after, 2));
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&](const Message& m) { return bots::IsNameOf(m, alice.Id()); }),
              0);
}

TEST(ChosenName, ABadOneIsRefusedWithOneLineAndTheNameStaysPirel) {
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a control byte", std::string("Al\x1b[2Jice"), "the name holds a control character"},
        {"twenty bytes, no terminator", std::string(20, 'x'),
         "the name is longer than 19 bytes of code page 932"},
        {"a lead byte without its second byte", std::string("Al\x83"),
         "the name holds a character code page 932 does not have"},
        {"spaces only", std::string("   "), "the name is empty"},
    };
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bot bot;
        ASSERT_TRUE(bot.Connect(kHost, server.Port()));
        ASSERT_TRUE(bot.Send(RawNameMessage(c.bytes)));
        EXPECT_TRUE(server.WaitForOutput("CharacterID:" + std::to_string(bot.Id()) +
                                         " RC_SEND_MYNAME refused: " + c.reason + "\n"));
        EXPECT_EQ(bots::NameOf(bot, bot.Id()), "Pirel");
        bot.Close();
    }
    EXPECT_EQ(server.Output().find("RC_SEND_MYNAME" GWA_UTF8_PACKET_RECEIVED), std::string::npos);
}

// What follows the name in the same segment is handled: by this server, and
// by one that knows nothing of the name (its table frames type 12 as 81
// bytes it ignores), since the name has the length type 12 always had.
TEST(ChosenName, NothingSentBehindItIsLost) {
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    Bot bot;
    ASSERT_TRUE(bot.Connect(kHost, server.Port()));
    uint8_t m[protocol::kMaxMessageLength];
    Bytes burst(m, m + protocol::WriteSendMyName(m, "Carol", 5));
    const size_t nameLength = burst.size();
    burst.insert(burst.end(), m, m + protocol::WriteStep(m, protocol::Direction::Right));
    burst.insert(burst.end(), m, m + protocol::WriteSendChat(m, "hi", 2));
    ASSERT_TRUE(bot.Send(burst));
    EXPECT_TRUE(server.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15"));
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_CHATDATA hi \n"));
    EXPECT_EQ(bots::NameOf(bot, bot.Id()), "Carol");

    // The older framing: every type it knows keeps its length, and 12 is
    // among them at 81 bytes.
    EXPECT_EQ(nameLength, 81u);
    uint16_t start = 0;
    auto end = static_cast<uint16_t>(burst.size());
    uint8_t out[protocol::kMaxMessageLength];
    std::vector<uint8_t> types;
    for (protocol::Frame f = protocol::TakeMessage(burst.data(), start, end, out);
         f.outcome == protocol::FrameOutcome::Taken;
         f = protocol::TakeMessage(burst.data(), start, end, out)) {
        types.push_back(f.type);
    }
    EXPECT_EQ(types,
              (std::vector<uint8_t>{12, protocol::RC_MOVE_RIGHT, protocol::RC_SEND_CHATDATA}));
}

}  // namespace
}  // namespace e2e
