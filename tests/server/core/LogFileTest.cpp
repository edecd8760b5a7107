// The operator's console options on the real server: --log FILE takes the
// lines instead of standard output and starts a new file after SIGHUP (what
// a log rotation sends), and --log-level events keeps only the events.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

constexpr char kHost[] = "127.0.0.1";

// Reads the whole file as it is now. A file that cannot be opened gives an empty text, so callers
// may poll before it exists.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The server writes from another process, so the file is read afresh on each try. This accepts
// more than count matches; exact numbers are checked after the server has stopped.
bool FileHas(const std::string& path, const std::string& text, int count = 1) {
    return testsupport::WaitUntil(ServerProcess::kTimeoutMs,
                                  [&] { return CountOf(FileText(path), text) >= count; });
}

// Once the exit has been seen the server writes nothing more, so a log read after this call is
// final.
void StopInOrder(ServerProcess& server) {
    server.Terminate();
    int code = -1;
    EXPECT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 0) << server.Errors();
}

TEST(LogFile, TakesTheConsoleAndStartsANewOneAfterAHangUp) {
    // The process id keeps test runs going on at the same time apart, and a folder left behind
    // under the same id is cleared first.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gwa_log_file_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string log = (folder / "server.log").string();
    const std::string rotated = log + ".1";
    { std::ofstream(log) << "kept from before\n"; }
    ServerProcess server;
    ASSERT_TRUE(server.Start({{"--log", log}})) << server.Errors();
    bots::Bot first;
    ASSERT_TRUE(first.Connect(kHost, server.Port()));
    ASSERT_TRUE(first.Step(protocol::Direction::Right));
    // The first player's lines must be in the file before it is moved, or they could end up in the
    // new one.
    ASSERT_TRUE(FileHas(log, "ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15\n"));

    // Moved away as logrotate moves it; the server lets go of it and makes
    // a new one.
    ASSERT_EQ(std::rename(log.c_str(), rotated.c_str()), 0);
    // Renaming does not affect a file that is already open: until the server handles the signal,
    // its lines still go to the renamed file.
    server.HangUp();
    // The new file has to exist before the second player joins. Otherwise that player's accept
    // line could land in the rotated file, giving counts of 2 and 0 instead of 1 and 1.
    ASSERT_TRUE(testsupport::WaitUntil(ServerProcess::kTimeoutMs,
                                       [&] { return std::ifstream(log).good(); }));
    bots::Bot second;
    ASSERT_TRUE(second.Connect(kHost, server.Port()));
    ASSERT_TRUE(FileHas(log, "NewClient is Accepted Now!!!"));
    StopInOrder(server);

    const std::string before = FileText(rotated);
    const std::string after = FileText(log);
    EXPECT_EQ(before.rfind("kept from before\n", 0), 0u) << "the file was not appended to";
    EXPECT_EQ(CountOf(before, "NewClient is Accepted Now!!!"), 1);
    EXPECT_EQ(CountOf(after, "NewClient is Accepted Now!!!"), 1);
    EXPECT_EQ(CountOf(after, "AcceptThread exit"), 1);
    EXPECT_EQ(server.Output(), "");
    std::filesystem::remove_all(folder);
}

TEST(LogFile, TheEventsLevelKeepsOnlyTheEvents) {
    ServerProcess server;
    ASSERT_TRUE(server.Start({{"--log-level", "events"}})) << server.Errors();
    bots::Bot player;
    ASSERT_TRUE(player.Connect(kHost, server.Port()));
    ASSERT_TRUE(player.Step(protocol::Direction::Right));
    ASSERT_TRUE(player.Chat("hello"));
    std::vector<bots::Message> ignored;
    // The round trip gives the server time to handle the step and the chat before the connection
    // closes, so that the zero counts below are not due to requests it never reached.
    ASSERT_TRUE(player.Sync(ignored));
    player.Close();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient Pointer="));
    StopInOrder(server);

    const std::string output = server.Output();
    EXPECT_EQ(CountOf(output, "NewClient is Accepted Now!!!"), 1);
    EXPECT_EQ(CountOf(output, "Connection Failar! CharacterID:1\n"), 1);
    EXPECT_EQ(CountOf(output, "AcceptThread exit"), 1);
    EXPECT_EQ(CountOf(output, "GwaSocketInfo::Recv"), 0);
    EXPECT_EQ(CountOf(output, "ChatacterID:"), 0);
    EXPECT_EQ(CountOf(output, "RC_SEND_CHATDATA"), 0);
    EXPECT_EQ(CountOf(output, "RC_SEND_CHARACTERNAME"), 0);
}

TEST(LogFile, AFileThatCannotBeWrittenEndsTheServer) {
    ServerProcess server;
    // Opening a file for writing creates no parent folders, so the path fails because its folder
    // is missing.
    EXPECT_FALSE(server.Start({{"--log", "/nonexistent-folder/server.log"}}));
    int code = -1;
    ASSERT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(server.Errors().find("cannot open the log file /nonexistent-folder/server.log"),
              std::string::npos);
}

}  // namespace
}  // namespace e2e
