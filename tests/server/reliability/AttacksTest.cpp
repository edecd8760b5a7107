// Attacks on the real server from outside, as a hostile player or a local
// user would make them, each with the answer it must get: silent connections
// and one address cannot fill the world, a file that is no map or no bans
// file stops the start instead of holding it, signals never end the server
// abruptly, one player's lines cannot fill the disk, and nobody attacks
// itself.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Tcp.h"
#include "protocol/Terrain.h"
#include "server/ConsoleText.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using e2e::CountOf;

// A bare TCP connection from a loopback address of its own choosing (all of
// 127.0.0.0/8 is loopback), that sends nothing unless told to.
class BareConnection {
  public:
    BareConnection(const char* from, uint16_t port) {
        descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, from, &address.sin_addr);
        if (bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
            return;
        }
        address.sin_port = htons(port);
        inet_pton(AF_INET, kHost, &address.sin_addr);
        if (connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
        }
    }
    ~BareConnection() { Close(); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    void Close() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        descriptor_ = -1;
    }
    // Whether the server took the connection in (its first message, the
    // key challenge, came) or closed it at once (false), within timeoutMs.
    bool IsTakenIn(uint32_t timeoutMs = 3000) {
        pollfd entry{descriptor_, POLLIN, 0};
        uint8_t byte = 0;
        return IsOpen() && poll(&entry, 1, static_cast<int>(timeoutMs)) == 1 &&
               read(descriptor_, &byte, 1) == 1 && byte == protocol::RC_KEY_CHALLENGE;
    }

  private:
    int descriptor_ = -1;
};

uint16_t FreePort() {
    platform::TcpListener probe;
    return probe.Listen(0, 1) ? probe.Port() : 0;
}

std::string ServerPath() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return std::string(folder ? folder : ".") + "/server";
}

// A folder of the test's own, removed with it.
struct Scratch {
    fs::path path;
    explicit Scratch(const std::string& name)
        : path(fs::temp_directory_path() /
               ("gwa_attacks_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
};

void WriteBytes(const fs::path& path, size_t size, bool random) {
    std::mt19937 draw(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = random ? static_cast<char>(draw()) : '\0';
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The server refuses to start on its own, without a signal, soon: exit
// status 1 and `why` on its standard error, never listening.
void ExpectRefusedStart(const std::vector<std::string>& options, const std::string& why) {
    e2e::ServerProcess server;
    EXPECT_FALSE(server.StartOn(FreePort(), {options}));
    int exitCode = -1;
    ASSERT_TRUE(server.WaitForExit(exitCode, 3000)) << "the start is held";
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(server.Errors().find(why), std::string::npos) << server.Errors();
}

// Silent connections, 60 against 50 places: once they have been silent a
// while, each real newcomer gets the place of one of them, and a player who
// plays keeps its own.
void SilentConnectionsGiveWay() {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--max-players", "50"}}));
    bots::Bot player;
    ASSERT_TRUE(player.Connect(kHost, server.Port()));
    ASSERT_TRUE(player.Step(protocol::Direction::Right));
    std::vector<std::unique_ptr<BareConnection>> silent;
    for (int i = 0; i < 60; ++i) {
        silent.push_back(std::make_unique<BareConnection>(kHost, server.Port()));
        ASSERT_TRUE(silent.back()->IsOpen());
    }
    ASSERT_TRUE(server.WaitForOutput("NewClient is Refused: the server is full", 11));
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));

    std::vector<std::unique_ptr<bots::Bot>> newcomers;
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(std::make_unique<bots::Bot>());
        EXPECT_TRUE(newcomers.back()->Connect(kHost, server.Port())) << "newcomer " << i;
    }
    EXPECT_TRUE(server.WaitForOutput("since it connected: closed to make room", 3));
    std::vector<bots::Message> before;
    EXPECT_TRUE(player.Sync(before)) << "the player who played was closed";
    EXPECT_EQ(CountOf(server.Output(), "CharacterID:1 silent for"), 0);
}

// One address gets --max-per-address places; the next from it is closed
// at once, another address still gets in, and a place freed is taken again.
void OneAddressGetsItsShareOnly() {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--max-per-address", "3"}}));
    std::vector<std::unique_ptr<BareConnection>> home;
    for (int i = 0; i < 3; ++i) {
        home.push_back(std::make_unique<BareConnection>("127.0.0.1", server.Port()));
        EXPECT_TRUE(home.back()->IsTakenIn()) << "player " << i << " of the household";
    }
    BareConnection fourth("127.0.0.1", server.Port());
    EXPECT_FALSE(fourth.IsTakenIn());
    EXPECT_TRUE(server.WaitForOutput("NewClient is Refused: 127.0.0.1 port ", 1,
                                     e2e::ServerProcess::kTimeoutMs));
    EXPECT_NE(server.Output().find("3 players from that address already (--max-per-address 3)"),
              std::string::npos);
    BareConnection neighbour("127.0.0.2", server.Port());
    EXPECT_TRUE(neighbour.IsTakenIn());

    home.front()->Close();
    ASSERT_TRUE(server.WaitForOutput("Connection Failar!"));
    BareConnection again("127.0.0.1", server.Port());
    EXPECT_TRUE(again.IsTakenIn());
}

// A worlddata that is no map: the start ends at once with what it is.
void WorldDataThatIsNoMapStopsTheStart() {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"fifo", [](const fs::path& p) { mkfifo(p.c_str(), 0644); }, "it is a FIFO"},
        {"empty", [](const fs::path& p) { WriteBytes(p, 0, false); }, "it is 0 bytes long"},
        {"1000", [](const fs::path& p) { WriteBytes(p, 1000, false); }, "it is 1000 bytes long"},
        {"random", [](const fs::path& p) { WriteBytes(p, 77777, true); }, "77777 bytes long"},
        {"longer", [](const fs::path& p) { WriteBytes(p, protocol::kWorldDataSize + 1, false); },
         "2000001 bytes long"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch data(c.name);
        c.make(data.path / protocol::kWorldDataFile);
        ExpectRefusedStart({"--data", data.path.string()}, c.what);
    }
    // A missing map is a warning, and a map of the right size is taken.
    Scratch data("good");
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--data", data.path.string()}}));
    EXPECT_NE(server.Errors().find("server: no world map"), std::string::npos);
    WriteBytes(data.path / protocol::kWorldDataFile, protocol::kWorldDataSize, false);
    ASSERT_TRUE(server.Start({{"--data", data.path.string()}}));
    EXPECT_EQ(server.Errors().find("world map"), std::string::npos) << server.Errors();
}

// A bans file that is a FIFO would hold the start for ever, with the stop
// signals already caught.
void BansFifoStopsTheStart() {
    Scratch folder("bans");
    const fs::path bans = folder.path / "bans";
    ASSERT_EQ(mkfifo(bans.c_str(), 0644), 0);
    ExpectRefusedStart({"--bans", bans.string()}, "cannot read the bans");
}

// SIGTERM at any moment of the start, from the first instruction to the
// console loop, ends the server within moments: a plain start, and one that
// meets a FIFO for a map.
void TerminateEndsEveryMomentOfTheStart() {
    Scratch fifo("terminate");
    ASSERT_EQ(mkfifo((fifo.path / protocol::kWorldDataFile).c_str(), 0644), 0);
    for (const std::string& data : {std::string("no-world-map"), fifo.path.string()}) {
        for (const int delayMs : {0, 1, 2, 4, 8, 15, 30, 60}) {
            SCOPED_TRACE("--data " + data + ", SIGTERM after " + std::to_string(delayMs) + " ms");
            platform::ChildProcess server;
            ASSERT_TRUE(server.Start(ServerPath(), {"--port", std::to_string(FreePort()), "--data",
                                                    data, "--db", "none"}));
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            server.Terminate();
            int exitCode = -1;
            EXPECT_TRUE(server.WaitForExit(3000, exitCode));
        }
    }
}

// SIGHUP (the terminal closed, a stray kill -HUP) without --log: the orderly
// stop, every client deleted, status 0.
void HangUpWithoutALogStopsInOrder() {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    bots::Bot player;
    ASSERT_TRUE(player.Connect(kHost, server.Port()));
    server.HangUp();
    int exitCode = -1;
    ASSERT_TRUE(server.WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(CountOf(server.Output(), "DeleteClient"), 1);
    EXPECT_EQ(CountOf(server.Output(), "AcceptThread exit"), 1);
}

// A player who sends all it may (no flood limit here, the worst case) has
// its lines beyond 100 a second folded into one line a second.
void OnePlayersLinesAreFolded() {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--flood-limit", "0"}}));
    bots::Bot talker;
    ASSERT_TRUE(talker.Connect(kHost, server.Port()));
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(talker.Chat("spam"));
    }
    std::vector<bots::Message> before;
    ASSERT_TRUE(talker.Sync(before));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(talker.Chat("later"));
    const std::string me = "CharacterID:" + std::to_string(talker.Id());
    ASSERT_TRUE(server.WaitForOutput(me + " RC_SEND_CHATDATA later"));
    const std::string output = server.Output();
    EXPECT_LE(CountOf(output, me + " RC_SEND_CHATDATA spam"), 100);
    EXPECT_EQ(CountOf(output, " lines not shown\n"), 1) << output.substr(0, 2000);
}

// Attack mode on, then the player's own identifier as its target: no hit,
// as at an identifier nobody has.
void NobodyAttacksItself() {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    bots::Bot player;
    ASSERT_TRUE(player.Connect(kHost, server.Port()));
    const uint16_t me = player.Id();
    ASSERT_TRUE(player.SendConfig(protocol::kConfigAttackOn));
    ASSERT_TRUE(player.AttackTo(me));
    // A character's first hit is due at once; a few passes later it would
    // have landed.
    std::vector<bots::Message> before;
    ASSERT_TRUE(player.Sync(before, 4));
    const std::string output = server.Output();
    EXPECT_NE(output.find("CharacterID:" + std::to_string(me) + " RC_SEND_ATTACKTO"),
              std::string::npos);
    EXPECT_EQ(output.find(" AttackTo:" + std::to_string(me) + " Dam="), std::string::npos)
        << output;
    for (const bots::Message& m : before) {
        EXPECT_NE(m.Type(), protocol::RC_RECV_MYSTATUS) << "the player was hit";
    }
}

struct Attack {
    const char* name;
    void (*run)();
};

const Attack kAttacks[] = {
    {"SilentConnectionsGiveWay", SilentConnectionsGiveWay},
    {"OneAddressGetsItsShareOnly", OneAddressGetsItsShareOnly},
    {"WorldDataThatIsNoMapStopsTheStart", WorldDataThatIsNoMapStopsTheStart},
    {"BansFifoStopsTheStart", BansFifoStopsTheStart},
    {"TerminateEndsEveryMomentOfTheStart", TerminateEndsEveryMomentOfTheStart},
    {"HangUpWithoutALogStopsInOrder", HangUpWithoutALogStopsInOrder},
    {"OnePlayersLinesAreFolded", OnePlayersLinesAreFolded},
    {"NobodyAttacksItself", NobodyAttacksItself},
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class Attacks : public testing::TestWithParam<Attack> {};

TEST_P(Attacks, GetTheirSoundAnswer) {
    GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(OnTheRealServer, Attacks, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& attack) {
                             return std::string(attack.param.name);
                         });

}  // namespace
}  // namespace reliability
