// Chat text goes into the server's console lines and to the players around.
// Whatever a player types, every line the console gets ends in one line feed
// and holds no control byte, and a chat line with one reaches nobody: no
// player can clear the operator's or another player's screen, set its
// title, ring its bell, overwrite a line or forge one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

const std::vector<std::string> kPayloads = {
    "\x1b[2J\x1b[H",                              // clear the screen
    "\x1b]0;owned\x07",                           // set the window title
    "ring\x07",                                   // bell
    "secret\b\b\b\b\b\bpublic",                   // backspace over text
    "hidden\rshown",                              // carriage return
    "hi\nCharacterID:1 RC_SEND_CHATDATA forged",  // a forged line
    std::string("nul\0after", 9),                 // NUL
    "del\x7f",                                    // DEL
    "\x1b[31mred\x1b[0m",                         // colours
};

bool HasControlByte(const std::string& line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

TEST(LogInjection, EveryConsoleLineEndsInOneLineFeedAndHoldsNoControlByte) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    bots::Bot speaker, listener;
    ASSERT_TRUE(speaker.Connect(kHost, server.Port()));
    ASSERT_TRUE(listener.Connect(kHost, server.Port()));
    ASSERT_TRUE(bots::SettleInSight(speaker, listener));
    const std::string refused = "CharacterID:" + std::to_string(speaker.Id()) +
                                " RC_SEND_CHATDATA refused: the line holds a control character\n";
    for (const std::string& payload : kPayloads) {
        ASSERT_TRUE(speaker.Chat(payload));
    }
    EXPECT_TRUE(server.WaitForOutput(refused, static_cast<int>(kPayloads.size())));
    // Chat lines are handled in order: the first the listener hears is the
    // one after them.
    ASSERT_TRUE(speaker.Chat("plain"));
    bots::Message heard;
    ASSERT_TRUE(listener.WaitFor(
        [](const bots::Message& m) { return m.Type() == protocol::RC_CHATDATA; }, heard));
    const protocol::TextMessage chat = protocol::ReadChat(heard.Data());
    EXPECT_EQ(std::string(chat.text, chat.length), "plain");
    ASSERT_TRUE(server.Type("0\n"));
    int exitCode = -1;
    ASSERT_TRUE(server.WaitForExit(exitCode));

    const std::string output = server.Output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    const std::string chatLine =
        "CharacterID:" + std::to_string(speaker.Id()) + " RC_SEND_CHATDATA ";
    int chatLines = 0;
    size_t begin = 0;
    while (begin < output.size()) {
        const size_t end = output.find('\n', begin);
        const std::string line = output.substr(begin, end - begin);
        EXPECT_FALSE(HasControlByte(line)) << testing::PrintToString(line);
        chatLines += line.rfind(chatLine, 0) == 0 ? 1 : 0;
        EXPECT_EQ(line.rfind("CharacterID:1 RC_SEND_CHATDATA forged", 0), std::string::npos);
        begin = end == std::string::npos ? output.size() : end + 1;
    }
    EXPECT_EQ(chatLines, static_cast<int>(kPayloads.size()) + 1);
}

}  // namespace
}  // namespace reliability
