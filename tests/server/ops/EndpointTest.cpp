// The real server with --http on a free loopback port: bots connect, walk,
// chat, fight and leave, and /api/state and /metrics show what they did;
// requests the endpoint must refuse or cut short; and without --http the
// server has no thread or socket more than before.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpServer.h"
#include "platform/ProcessUsage.h"
#include "platform/Tcp.h"
#include "protocol/Messages.h"
#include "tests/server/ops/HttpClient.h"
#include "tests/server/ops/MetricsParser.h"
#include "tests/server/ops/WorldMapServer.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace ops_test {
namespace {

using bots::Bot;
using testsupport::WaitUntil;

constexpr char kHost[] = "127.0.0.1";
// A snapshot is at most a second old, taken after an accept cycle (300 ms)
// that reaped whoever left; a loaded machine gets room beyond that.
constexpr uint32_t kRefreshWaitMs = 6000;

class Endpoint : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start({{"--http", "127.0.0.1:0"}}));
        port_ = HttpPortIn(server_.Errors());
        ASSERT_NE(port_, 0) << server_.Errors();
    }

    // The metrics, parsed; fails the test when they do not parse.
    Metrics Read() {
        HttpAnswer answer;
        Metrics metrics;
        std::string error;
        EXPECT_TRUE(HttpGet(port_, "/metrics", answer));
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(ParseMetrics(answer.body, metrics, error)) << error;
        return metrics;
    }
    std::string State() {
        HttpAnswer answer;
        EXPECT_TRUE(HttpGet(port_, "/api/state", answer));
        EXPECT_EQ(answer.status, 200);
        return answer.body;
    }
    // Waits until every key has its value in the metrics; the last reading
    // is left in `last` for the messages of a failure.
    bool WaitForMetrics(const std::vector<std::pair<std::string, double>>& wanted, Metrics& last) {
        return WaitUntil(kRefreshWaitMs, [&] {
            last = Read();
            for (const auto& [key, value] : wanted) {
                if (last.Get(key) != value) {
                    return false;
                }
            }
            return true;
        });
    }

    e2e::ServerProcess server_;
    uint16_t port_ = 0;
};

std::string Requests(const char* type) {
    return std::string("gwa_requests_received_total{type=\"") + type + "\"}";
}
std::string Sent(const char* type) {
    return std::string("gwa_messages_sent_total{type=\"") + type + "\"}";
}
std::string Closed(const char* reason) {
    return std::string("gwa_connections_closed_total{reason=\"") + reason + "\"}";
}
std::string Row(const Bot& bot, int x, int y) {
    return "\"id\":" + std::to_string(bot.Id()) + ",\"name\":\"Pirel\",\"x\":" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + ",";
}
bool HasPlayer(const std::string& state, const Bot& bot) {
    return state.find("\"id\":" + std::to_string(bot.Id()) + ",") != std::string::npos;
}

TEST_F(Endpoint, ShowsWhereTheBotsAreAndCountsWhatTheyDid) {
    Bot walker, talker, fighter;
    for (Bot* bot : {&walker, &talker, &fighter}) {
        ASSERT_TRUE(bot->Connect(kHost, server_.Port()));
    }
    ASSERT_TRUE(bots::SettleInSight(walker, fighter));
    ASSERT_TRUE(walker.Step(protocol::Direction::Right));
    ASSERT_TRUE(walker.Step(protocol::Direction::Right));
    ASSERT_TRUE(walker.Step(protocol::Direction::Left));
    std::vector<bots::Message> before;
    ASSERT_TRUE(walker.Sync(before));
    // The chat line is taken in before the fight: the fighter is told of it
    // at the latest in the pass of its next request, the walker with the
    // hit, both before the last requests the metrics wait for.
    ASSERT_TRUE(talker.Chat("hello"));
    ASSERT_TRUE(talker.Sync(before));
    // The fighter's first hit lands at once (it has never hit before), next
    // to the walker; both then stop fighting.
    ASSERT_TRUE(fighter.SendConfig(protocol::kConfigAttackOn));
    ASSERT_TRUE(fighter.AttackTo(walker.Id()));
    bots::Message hit;
    ASSERT_TRUE(walker.WaitFor(
        [](const bots::Message& m) { return m.Type() == protocol::RC_RECV_MYSTATUS; }, hit));
    ASSERT_TRUE(fighter.SendConfig(protocol::kConfigAttackOff));
    ASSERT_TRUE(walker.SendConfig(protocol::kConfigAttackOff));
    for (Bot* bot : {&walker, &talker, &fighter}) {
        ASSERT_TRUE(bot->Sync(before));
    }

    Metrics m;
    EXPECT_TRUE(WaitForMetrics({{"gwa_players", 3},
                                {"gwa_connections_accepted_total", 3},
                                {Requests("RC_MOVE_RIGHT"), 2},
                                {Requests("RC_MOVE_LEFT"), 1},
                                {Requests("RC_MOVE_UP"), 0},
                                {Requests("RC_SEND_CHATDATA"), 1},
                                {Requests("RC_SEND_ATTACKTO"), 1},
                                {Requests("RC_SEND_CONFIG"), 3},
                                {Sent("RC_RECV_MYCHARACTER"), 3}},
                               m));
    // Requests counted: all of the above and one name question per sync
    // and per settling round trip.
    EXPECT_GE(m.Get(Requests("RC_ASK_CHARACTERNAME")), 3);
    EXPECT_GE(m.Get(Sent("RC_SEND_CHARACTERNAME")), 3);
    EXPECT_GE(m.Get(Sent("RC_CHATDATA")), 2);  // the walker and the fighter heard it
    EXPECT_GE(m.Get(Sent("RC_EFFECT_COMMAND")), 1);
    EXPECT_GE(m.Get(Sent("RC_POSITION")), 3);
    EXPECT_GE(m.Get("gwa_threads"), 5);  // main, accept, console, HTTP, three players
    EXPECT_GT(m.Get("gwa_resident_memory_bytes"), 1 << 20);
    EXPECT_GT(m.Get("gwa_uptime_seconds"), 0);

    std::string state = State();
    EXPECT_NE(state.find(Row(walker, 16, 15)), std::string::npos) << state;
    EXPECT_NE(state.find(Row(talker, 15, 15)), std::string::npos) << state;
    EXPECT_NE(state.find(Row(fighter, 15, 15)), std::string::npos) << state;

    // One leaves in order, one resets its connection: both are gone after
    // the next refresh, each counted under its reason.
    talker.Close();
    fighter.Reset();
    EXPECT_TRUE(
        WaitForMetrics({{"gwa_players", 1}, {Closed("orderly"), 1}, {Closed("reset"), 1}}, m))
        << server_.Output();
    EXPECT_EQ(m.Get(Closed("stalled")), 0);
    // Their messages stay counted after they are gone.
    EXPECT_EQ(m.Get(Requests("RC_SEND_CHATDATA")), 1);
    EXPECT_EQ(m.Get(Requests("RC_MOVE_RIGHT")), 2);
    state = State();
    EXPECT_TRUE(HasPlayer(state, walker)) << state;
    EXPECT_FALSE(HasPlayer(state, talker)) << state;
    EXPECT_FALSE(HasPlayer(state, fighter)) << state;
}

TEST_F(Endpoint, RefusesWhatItDoesNotServeAndIsHealthyWhileAccepting) {
    const struct {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"GET", "/healthz", 200},      {"HEAD", "/metrics", 200}, {"GET", "/nothing", 404},
        {"GET", "/metrics.txt", 404},  {"POST", "/metrics", 405}, {"PUT", "/", 405},
        {"DELETE", "/api/state", 405}, {"GET", "/api/map", 404},  // no world map here
    };
    for (const auto& c : cases) {
        HttpAnswer answer;
        ASSERT_TRUE(HttpGet(port_, c.path, answer, c.method)) << c.method << " " << c.path;
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
        if (c.status == 405) {
            EXPECT_NE(answer.head.find("Allow: GET, HEAD"), std::string::npos);
        }
        if (std::string(c.method) == "HEAD") {
            EXPECT_TRUE(answer.body.empty());
        }
    }
}

// A request of a megabyte, a body nobody asked for and a peer that trickles
// its request: each is cut short, and the endpoint answers the next one.
TEST_F(Endpoint, NoHugeOrTricklingRequestHoldsTheThread) {
    const std::string megabyte(1 << 20, 'a');
    const std::string huge[] = {
        "GET /" + megabyte + " HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + megabyte + "\r\n\r\n",
        "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(megabyte.size()) +
            "\r\n\r\n" + megabyte,
    };
    for (const std::string& request : huge) {
        HttpAnswer answer;
        // Either a refusal comes or the connection is closed; both within
        // the exchange's limit (2 s), with room for a loaded machine.
        if (HttpExchange(port_, request, answer, 6000)) {
            EXPECT_GE(answer.status, 400) << answer.head;
        }
        ASSERT_TRUE(HttpGet(port_, "/healthz", answer));
        EXPECT_EQ(answer.status, 200);
    }

    // The slow loris: a header byte every 100 ms, for ever if let.
    platform::TcpSocket loris;
    ASSERT_EQ(platform::ConnectTcp(kHost, port_, 2000, loris), platform::ConnectOutcome::Connected);
    std::atomic<bool> cut{false};
    const double opened = reliability::NowMs();
    std::thread trickle([&] {
        const std::string start = "GET /metrics HTTP/1.1\r\nX-Slow: ";
        loris.Send(start.data(), start.size());
        while (reliability::NowMs() - opened < 15000) {
            if (loris.Send("a", 1) != 1) {
                break;
            }
            char ignored[256];
            if (loris.PollReadable(100) == platform::Readiness::Ready &&
                loris.Receive(ignored, sizeof ignored) <= 0) {
                break;
            }
        }
        cut.store(reliability::NowMs() - opened < 15000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    HttpAnswer answer;
    const double asked = reliability::NowMs();
    EXPECT_TRUE(HttpGet(port_, "/healthz", answer));
    EXPECT_EQ(answer.status, 200);
    const double waited = reliability::NowMs() - asked;
    trickle.join();
    const double held = reliability::NowMs() - opened;
    std::printf(
        "health answered after %.0f ms beside the trickling peer, which was cut after "
        "%.0f ms\n",
        waited, held);
    EXPECT_TRUE(cut.load());
    EXPECT_LT(held, 10000);
}

// Connections to the endpoint that hold on as an attacker's would: idle
// ones send nothing, trickling ones a byte of a request every 500 ms; each
// one the server closes is opened again at once.
class HeldConnections {
  public:
    HeldConnections(uint16_t port, int idle, int trickling) : port_(port) {
        for (int i = 0; i < idle + trickling; ++i) {
            held_.push_back({platform::TcpSocket(), i >= idle, 0});
            Open(held_.back());
        }
        thread_ = std::thread([this] { Hold(); });
    }
    ~HeldConnections() {
        running_.store(false);
        thread_.join();
    }
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    int Reopened() const { return reopened_.load(); }

  private:
    struct Held {
        platform::TcpSocket socket;
        bool trickles;
        double lastByteMs;
    };

    void Open(Held& held) {
        held.socket = platform::TcpSocket();
        // Briefly: a server with a short listen queue leaves the rest waiting.
        platform::ConnectTcp(kHost, port_, 200, held.socket);
        held.lastByteMs = reliability::NowMs();
        if (held.trickles) {
            held.socket.Send("GET /metrics HTTP/1.1\r\n", 23);
        }
    }

    void Hold() {
        // Bounded: the test asks for its answers within a few seconds.
        for (int round = 0; round < 300 && running_.load(); ++round) {
            for (Held& held : held_) {
                char ignored[256];
                if (held.socket.PollReadable(0) == platform::Readiness::Ready &&
                    held.socket.Receive(ignored, sizeof ignored) <= 0) {
                    Open(held);
                    reopened_.fetch_add(1);
                } else if (held.trickles && reliability::NowMs() - held.lastByteMs >= 500) {
                    held.socket.Send("a", 1);
                    held.lastByteMs = reliability::NowMs();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    uint16_t port_;
    std::vector<Held> held_;
    std::atomic<bool> running_{true};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

// The liveness probe's one second: a /healthz that takes longer fails it,
// and three failures restart the world.
constexpr uint32_t kProbeTimeoutMs = 1000;

// Asks for /healthz a few times over a few seconds, each within the probe's
// time-out; false at the first that does not answer 200 in time.
bool HealthyEveryTime(uint16_t port, int times, std::string& what) {
    for (int i = 0; i < times; ++i) {
        HttpAnswer answer;
        const double asked = reliability::NowMs();
        const bool answered = HttpExchange(port, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                           answer, kProbeTimeoutMs);
        if (!answered || answer.status != 200) {
            what = "probe " + std::to_string(i) + " failed after " +
                   std::to_string(static_cast<int>(reliability::NowMs() - asked)) + " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return true;
}

// Idle and trickling connections, renewed as the server closes them, and
// more connections than the endpoint keeps: none of them delays the probe.
TEST_F(Endpoint, HealthAnswersWithinTheProbesSecondBesideIdleAndTricklingConnections) {
    std::string what;
    {
        HeldConnections held(port_, 50, 50);
        EXPECT_TRUE(HealthyEveryTime(port_, 6, what)) << what;
        // The idle ones were cut at their request line's deadline.
        EXPECT_GE(held.Reopened(), 50);
    }
    {
        HeldConnections beyondTheLimit(
            port_, static_cast<int>(platform::HttpServer::kConnectionLimit) + 50, 0);
        EXPECT_TRUE(HealthyEveryTime(port_, 3, what)) << what;
    }
}

// What a process holds: its threads, and its descriptors that are sockets.
struct Holdings {
    int threads = 0;
    int sockets = 0;
};

Holdings HoldingsOf(int pid) {
    Holdings h;
    h.threads = reliability::ThreadCount(pid);
    h.sockets = platform::SocketDescriptorCount(pid);
    return h;
}

// /api/map on the server with the game's own world map: a bit a block, set
// exactly where the map's tile blocks a step, as the live page draws it.
TEST(EndpointMap, ServesTheWallsOfTheWorldMapBitForBit) {
    e2e::ServerProcess server;
    std::vector<uint16_t> tiles;
    uint16_t port = 0;
    StartWithWorldMap(server, tiles, port);
    ASSERT_FALSE(HasFatalFailure());
    HttpAnswer answer;
    ASSERT_TRUE(HttpGet(port, "/api/map", answer));
    ASSERT_EQ(answer.status, 200) << answer.head;
    EXPECT_NE(answer.head.find("Content-Type: application/octet-stream"), std::string::npos);
    EXPECT_NE(answer.head.find("X-Map-Width: 1000"), std::string::npos) << answer.head;
    EXPECT_NE(answer.head.find("X-Map-Height: 1000"), std::string::npos) << answer.head;
    ASSERT_EQ(answer.body.size(), 1000u * 1000u / 8);
    const auto bitAt = [&](size_t x, size_t y) {
        const auto byte = static_cast<unsigned char>(answer.body[y * 125 + x / 8]);
        return (byte & (0x80 >> (x % 8))) != 0;
    };
    size_t walls = 0;
    size_t wrong = 0;
    for (size_t y = 0; y < 1000; ++y) {
        for (size_t x = 0; x < 1000; ++x) {
            const bool wall = protocol::IsBlockingTile(tiles[y * 1000 + x]);
            walls += wall ? 1 : 0;
            if (bitAt(x, y) != wall && ++wrong <= 5) {
                ADD_FAILURE() << "cell (" << x << ", " << y << ") reads as "
                              << (wall ? "open" : "a wall");
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(walls, 0u);
    // The village's start cell is open.
    EXPECT_FALSE(bitAt(15, 15));
    // The same bytes again: made once.
    HttpAnswer again;
    ASSERT_TRUE(HttpGet(port, "/api/map", again));
    EXPECT_EQ(again.body, answer.body);
}

TEST(EndpointOff, AddsNoThreadAndNoSocketWhileOnAddsOneOfEach) {
    e2e::ServerProcess off;
    e2e::ServerProcess on;
    ASSERT_TRUE(off.Start());
    ASSERT_TRUE(on.Start({{"--http", "127.0.0.1:0"}}));
    // Both idle, with the same players.
    Bot a, b;
    ASSERT_TRUE(a.Connect(kHost, off.Port()));
    ASSERT_TRUE(b.Connect(kHost, on.Port()));
    Holdings without, with;
    EXPECT_TRUE(WaitUntil(5000,
                          [&] {
                              without = HoldingsOf(off.Pid());
                              with = HoldingsOf(on.Pid());
                              return with.threads == without.threads + 1 &&
                                     with.sockets == without.sockets + 1;
                          }))
        << "threads " << without.threads << " and " << with.threads << ", sockets "
        << without.sockets << " and " << with.sockets;
    // The game's listener and the one player's connection, nothing more.
    EXPECT_EQ(without.sockets, 2);
}

}  // namespace
}  // namespace ops_test
