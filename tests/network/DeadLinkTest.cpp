// A link that dies without a word, on a test network of the test's own: the
// real client, standing still, notices within seconds and connects again; the server,
// with its default settings, removes the player within its dead-peer time,
// and serves the players beside it as before meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/client/end_to_end/VirtualDisplay.h"
#include "tests/network/Players.h"
#include "tests/network/TestNetwork.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace netlab {
namespace {

using Host = TestNetwork::Host;
using testsupport::WaitUntil;

// What the client promises: the link's death noticed within this long.
constexpr double kToldWithinMs = 15000;
// The server's default dead-peer time, and how long after it the reap may
// come (its accept cycle).
constexpr double kDefaultDeadPeerMs = 30000;
constexpr double kReapSlackMs = 3000;

std::string BinDir() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return folder != nullptr ? folder : ".";
}

class DeadLink : public testing::Test {
  protected:
    bool StartServer() {
        e2e::Launch launch;
        launch.host = network_.On(Host::Server);
        return server_.Start(launch);
    }

    TestNetwork network_;
    e2e::ServerProcess server_;
};

TEST_F(DeadLink, TheServerRemovesAVanishedPlayerWithinItsDefaultAndServesTheOthers) {
    std::string why;
    if (!network_.Create({}, why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(StartServer());
    bots::Bot beside;
    bots::Bot gone;
    ASSERT_TRUE(network_.Enter(Host::Server));
    ASSERT_TRUE(beside.Connect(TestNetwork::kServerAddress, server_.Port()));
    ASSERT_TRUE(network_.Enter(Host::Player));
    ASSERT_TRUE(gone.Connect(TestNetwork::kServerAddress, server_.Port()));
    std::vector<bots::Message> ignored;
    ASSERT_TRUE(gone.Sync(ignored));

    ASSERT_TRUE(network_.Cut());
    const double cut = NowMs();
    // The player beside the server goes on asking; each answer comes as
    // fast as before.
    std::vector<double> roundTrips;
    bool removed = false;
    while (!removed && NowMs() - cut < kDefaultDeadPeerMs + kReapSlackMs + 5000) {
        const double asked = NowMs();
        ASSERT_TRUE(beside.Sync(ignored));
        roundTrips.push_back(NowMs() - asked);
        removed = server_.Output().find("DeleteClient") != std::string::npos;
        if (!removed) {
            removed = server_.WaitForOutput("DeleteClient", 1, 200);
        }
    }
    const double removedAfter = NowMs() - cut;
    std::printf(
        "removed %.0f ms after the cut; the player beside: round trip p99 %.1f ms, "
        "most %.1f ms\n",
        removedAfter, Quantile(roundTrips, 0.99),
        *std::max_element(roundTrips.begin(), roundTrips.end()));
    ASSERT_TRUE(removed) << "still there " << removedAfter << " ms after the cut";
    EXPECT_LT(removedAfter, kDefaultDeadPeerMs + kReapSlackMs);
    EXPECT_GT(removedAfter, kDefaultDeadPeerMs / 2) << "taken for gone before its time";
    EXPECT_NE(server_.Output().find("Connection Failar! CharacterID:" + std::to_string(gone.Id())),
              std::string::npos);
    // Slowed would mean seconds: a send held up by the dead link.
    EXPECT_LT(Quantile(roundTrips, 0.99), 250.0);
}

// The client notices the dead link within seconds and connects again: the
// link healed after that time is played on by a new connection (an
// unnoticed death would go on on the old one), and no box comes meanwhile.
TEST_F(DeadLink, TheRealClientStandingStillNoticesWithinSecondsAndConnectsAgain) {
    if (!client_e2e::VirtualDisplay::ToolsPresent()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    std::string why;
    if (!network_.Create({}, why)) {
        GTEST_SKIP() << why;
    }
    client_e2e::VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    ASSERT_TRUE(StartServer());

    // Its connection would leak nothing the address and thread sanitizers
    // care for; the X libraries' leaks at the end are not the client's.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> command = network_.On(Host::Player);
    command.insert(
        command.end(),
        {"env", "DISPLAY=" + display.Name(),
         "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0",
         BinDir() + "/client", "--window", "1", "--data", BinDir() + "/dat", "--server",
         std::string(TestNetwork::kServerAddress) + ":" + std::to_string(server_.Port())});
    platform::ChildProcess client;
    ASSERT_TRUE(client.Start(command.front(), {command.begin() + 1, command.end()}));
    std::string window;
    // The start-up of a sanitizer build takes a while.
    ASSERT_TRUE(WaitUntil(
        30000, [&] { return display.WaitForWindow("Window", window); }, 0));
    ASSERT_TRUE(server_.WaitForOutput("NewClient is Accepted", 1, 30000));
    // In its frame loop, the world shown.
    client_e2e::SleepMs(2000);
    const std::vector<std::string> before = display.VisibleWindows();

    ASSERT_TRUE(network_.Cut());
    client_e2e::SleepMs(static_cast<uint32_t>(kToldWithinMs));
    ASSERT_TRUE(network_.Heal());
    const double healed = NowMs();
    // An attempt under way when the link healed ends within the connect
    // limit; the next one comes at most 2 s later.
    EXPECT_TRUE(server_.WaitForOutput("NewClient is Accepted", 2, 15000))
        << "not connected again: the dead link went unnoticed";
    std::printf("connected again %.0f ms after the heal\n", NowMs() - healed);
    EXPECT_EQ(display.VisibleWindows(), before) << "a box while reconnecting";
    // Escape ends the game.
    ASSERT_TRUE(display.Focus(window));
    int exitCode = -1;
    EXPECT_TRUE(WaitUntil(10000, [&] {
        display.Tap("Escape");
        return client.WaitForExit(500, exitCode);
    }));
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace netlab
