// The server's container image, as scripts/image made it: GWA_IMAGE names it
// in podman's store and GWA_IMAGE_ROOTFS is its root file system as a
// tarball (tests/package/check-image sets both). Where podman can run
// containers, the image is started with its ports published; where it
// cannot, its root file system is unpacked and its server run under
// unshare and chroot as the image's user. Either way bots log in and walk,
// /healthz answers 200, the control socket answers, and SIGTERM ends the
// server with 0 within 5 s.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Tcp.h"
#include "tests/server/ops/HttpClient.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace image_test {
namespace {

constexpr char kHost[] = "127.0.0.1";
// The image's user, its ports and its control socket (scripts/image).
constexpr char kUser[] = "18070:18070";
constexpr char kControl[] = "/var/lib/gwa/control";
constexpr uint32_t kStopMs = 5000;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   uint32_t timeoutMs = 60000) {
    Outcome run;
    platform::ChildProcess child;
    if (!child.Start(program, arguments)) {
        return run;
    }
    child.CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (child.ReadOutput(run.out, run.err, 100) && std::chrono::steady_clock::now() < deadline) {
    }
    if (!child.WaitForExit(1000, run.code)) {
        child.Kill();
    }
    return run;
}

uint16_t FreePort() {
    platform::TcpListener probe;
    return probe.Listen(0, 1) ? probe.Port() : 0;
}

// What runs the image's server: a container, or its root under chroot.
class Runner {
  public:
    virtual ~Runner() = default;
    // Asks the running server's control socket, the way an operator would.
    virtual Outcome Control(const std::string& command) = 0;
    // Sends SIGTERM; the server's exit code once it ended, waiting at most
    // timeoutMs; -1 if it did not end.
    virtual int Terminate(uint32_t timeoutMs) = 0;
};

const std::vector<std::string> kPodman = {"--runtime", "runc"};
const std::vector<std::string> kLimits = {"--ulimit", "nofile=10000:10000", "--ulimit",
                                          "nproc=1000:1000"};

std::vector<std::string> Podman(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kPodman.begin(), kPodman.end());
    return arguments;
}

class Container : public Runner {
  public:
    explicit Container(std::string id) : id_(std::move(id)) {}
    ~Container() override { RunProgram("/usr/bin/podman", Podman({"rm", "-f", id_}), 20000); }

    Outcome Control(const std::string& command) override {
        return RunProgram("/usr/bin/podman", Podman({"exec", id_, "/usr/games/gwa-server", "--ctl",
                                                     kControl, command}));
    }

    int Terminate(uint32_t timeoutMs) override {
        RunProgram("/usr/bin/podman", Podman({"kill", "--signal", "TERM", id_}));
        const Outcome waited = RunProgram("/usr/bin/podman", Podman({"wait", id_}), timeoutMs);
        return waited.code == 0 && !waited.out.empty() ? std::atoi(waited.out.c_str()) : -1;
    }

  private:
    std::string id_;
};

class Chroot : public Runner {
  public:
    explicit Chroot(std::string root) : root_(std::move(root)) {}
    ~Chroot() override { RunProgram("/usr/bin/rm", {"-rf", root_}); }

    bool Start(uint16_t port, uint16_t http) {
        // exec all the way down: the server is the process started here, and
        // the signal reaches it directly.
        return server_.Start(
            "/usr/bin/unshare",
            {"--mount", "--uts", "--ipc", "--", "chroot", "--userspec", kUser, root_,
             "/usr/games/gwa-server", "--port", std::to_string(port), "--http",
             std::string(kHost) + ":" + std::to_string(http), "--control", kControl, "--bans",
             "/var/lib/gwa/bans", "--db", "/var/lib/gwa/world.db"});
    }

    Outcome Control(const std::string& command) override {
        return RunProgram("/usr/sbin/chroot", {"--userspec", kUser, root_, "/usr/games/gwa-server",
                                               "--ctl", kControl, command});
    }

    int Terminate(uint32_t timeoutMs) override {
        server_.Terminate();
        int code = -1;
        return server_.WaitForExit(timeoutMs, code) ? code : -1;
    }

  private:
    std::string root_;
    platform::ChildProcess server_;
};

using Players = std::vector<std::unique_ptr<bots::Bot>>;

// Logs three bots in, has them walk, and checks that one sees another move.
// They stay connected as long as `players` holds them.
void PlayThrough(uint16_t port, Players& players) {
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<bots::Bot>());
        ASSERT_TRUE(players.back()->Connect(kHost, port, 10000)) << "bot " << i;
    }
    bots::Bot& walker = *players[1];
    bots::Bot& watcher = *players[0];
    ASSERT_TRUE(bots::SettleInSight(walker, watcher));
    for (const protocol::Direction step :
         {protocol::Direction::Right, protocol::Direction::Down, protocol::Direction::Left}) {
        ASSERT_TRUE(walker.Step(step));
        bots::Message seen;
        ASSERT_TRUE(watcher.WaitFor(
            [&](const bots::Message& m) { return bots::IsPositionOf(m, walker.Id()); }, seen));
    }
    ASSERT_TRUE(players[2]->Step(protocol::Direction::Down));
    std::vector<bots::Message> ignored;
    for (auto& player : players) {
        EXPECT_TRUE(player->Sync(ignored));
    }
}

TEST(Image, PlayersWalkThroughItAndSigtermStopsItInOrder) {
    const char* image = std::getenv("GWA_IMAGE");
    const char* rootfs = std::getenv("GWA_IMAGE_ROOTFS");
    if (!image || !rootfs) {
        GTEST_SKIP() << "no image given: tests/package/check-image builds one and runs this";
    }
    const uint16_t port = FreePort();
    const uint16_t http = FreePort();
    ASSERT_NE(port, 0);
    ASSERT_NE(http, 0);

    std::unique_ptr<Runner> runner;
    // Never pulled: the image is the one made here, or none.
    std::vector<std::string> run = {"run", "-d", "--pull=never"};
    run.insert(run.end(), kLimits.begin(), kLimits.end());
    run.insert(run.end(), {"-p", std::string(kHost) + ":" + std::to_string(port) + ":18070", "-p",
                           std::string(kHost) + ":" + std::to_string(http) + ":8070", image});
    const Outcome started = RunProgram("/usr/bin/podman", Podman(run));
    if (started.code == 0 && !started.out.empty()) {
        std::string id = started.out;
        id.erase(id.find_last_not_of(" \n") + 1);
        runner = std::make_unique<Container>(id);
    } else {
        std::printf(
            "podman cannot run the image here (%s): checking its root file system "
            "under unshare and chroot instead\n",
            started.err.c_str());
        const std::string root = "/tmp/gwa-image-root." + std::to_string(port);
        ASSERT_EQ(RunProgram("/usr/bin/mkdir", {"-p", root}).code, 0);
        auto chroot = std::make_unique<Chroot>(root);
        const Outcome unpacked = RunProgram("/usr/bin/tar", {"-xf", rootfs, "-C", root});
        ASSERT_EQ(unpacked.code, 0) << unpacked.err;
        ASSERT_TRUE(chroot->Start(port, http));
        runner = std::move(chroot);
    }

    ops_test::HttpAnswer health;
    EXPECT_TRUE(testsupport::WaitUntil(
        20000, [&] { return ops_test::HttpGet(http, "/healthz", health) && health.status == 200; },
        200))
        << health.status;
    Players players;
    PlayThrough(port, players);
    const Outcome who = runner->Control("who");
    EXPECT_EQ(who.code, 0) << who.err;
    EXPECT_NE(who.out.find("3 players"), std::string::npos) << who.out;

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(runner->Terminate(kStopMs + 5000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kStopMs));
}

}  // namespace
}  // namespace image_test
