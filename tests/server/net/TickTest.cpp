// The news tick: a watcher and a mover, each a client thread serving a bot
// over a loopback pair. On a driven clock their passes run one at a time;
// with their own threads, the news arrive within a tick.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "protocol/KeyProof.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/Avatar.h"
#include "tools/bots/Bot.h"

namespace net {
namespace {

constexpr uint32_t kStartMs = 2000000;

// One connected player: the server's side (its avatar, connection and
// client thread, entered into the world) and the bot at the other end.
class Player {
  public:
    Player(platform::TcpListener& listener, world::CharacterFactory& characters, uint32_t tickMs) {
        // Run draws the connection's key challenge.
        EXPECT_TRUE(protocol::InitKeys());
        EXPECT_TRUE(bot_.Open("127.0.0.1", listener.Port()));
        EXPECT_EQ(listener.PollAcceptable(2000), platform::Readiness::Ready);
        connection_ = std::make_unique<GwaSocketInfo>(listener.Accept());
        avatar_ = world::Avatar::Create(characters.Create());
        thread_ = std::make_unique<ClientThread>(nullptr, *avatar_, *connection_, running_,
                                                 ClientThread::kRequestsPerSecond, tickMs);
    }
    ~Player() {
        Stop();
        thread_.reset();
        avatar_->LeaveWorld(true);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Driven: the thread's start, then one pass at a time.
    void Enter() {
        thread_->Enter();
        EXPECT_TRUE(bot_.ReadRecord());
    }
    void Pass() { thread_->Pass(); }
    // The bot's step, read by the server's side when its next pass runs.
    void SendStep() {
        ASSERT_TRUE(bot_.Step(protocol::Direction::Right));
        ASSERT_EQ(connection_->Socket().PollReadable(2000), platform::Readiness::Ready);
    }

    // With its own thread, as the server runs it.
    void Start() {
        runner_ = std::thread([this] { thread_->Run(); });
    }
    void Stop() {
        if (runner_.joinable()) {
            running_.store(false);
            avatar_->Wake();
            runner_.join();
        }
    }

    bots::Bot& Bot() { return bot_; }

  private:
    bots::Bot bot_;
    std::unique_ptr<GwaSocketInfo> connection_;
    world::AvatarRef avatar_;
    std::atomic<bool> running_{true};
    std::unique_ptr<ClientThread> thread_;
    std::thread runner_;
};

// The cells (x) of the mover's positions the watcher's bot was sent, each
// followed by a space; messages of other kinds are left out.
std::string PositionsOf(bots::Bot& watcher, uint16_t mover, uint32_t quietMs = 30) {
    std::string cells;
    for (const bots::Message& m : watcher.Collect(quietMs)) {
        if (bots::IsPositionOf(m, mover)) {
            cells += std::to_string(protocol::ReadPosition(m.Data()).x) + " ";
        }
    }
    return cells;
}

TEST(Tick, ChangesWithinATickFoldIntoTheLastALateLookKeepsItsBeatAQuietTickEndsAtOnce) {
    // What happens at each time: the mover steps right, or the watcher's
    // thread runs a pass (and the cells it sent are noted, "-" for none).
    struct Event {
        uint32_t atMs;
        bool watcherPass;
    };
    const std::vector<Event> events = {
        {0, true},     // the first look: the mover's arrival, on (15, 15)
        {5, false},    // a step within the tick after that look...
        {10, true},    // ...is not told before the tick's end,
        {12, false},   // and a second one within it
        {20, true},    // is told alone at the end;
        {100, false},  // a step after a quiet tick
        {101, true},   // is told at once;
        {106, false},  // a look due at 121 that a busy moment
        {126, true},   // holds up till 126
        {130, false},  // keeps its beat:
        {141, true},   // the next is due at 141, not at 146.
    };
    struct Case {
        uint32_t tickMs;
        std::string expected;
    };
    const Case cases[] = {
        {20, "15 |- |17 |18 |19 |20 |"},
        {0, "15 |16 |17 |18 |19 |20 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tick " + std::to_string(c.tickMs) + " ms");
        platform::DrivenClock clock(kStartMs);
        platform::TcpListener listener;
        ASSERT_TRUE(listener.Listen(0, 5));
        world::CharacterFactory characters;
        Player watcher(listener, characters, c.tickMs);
        Player mover(listener, characters, c.tickMs);
        watcher.Enter();
        mover.Enter();
        const uint16_t moverId = mover.Bot().Id();
        std::string told;
        for (const Event& e : events) {
            clock.Set(kStartMs + e.atMs);
            if (e.watcherPass) {
                watcher.Pass();
                const std::string cells = PositionsOf(watcher.Bot(), moverId);
                told += (cells.empty() ? "- " : cells) + "|";
            } else {
                mover.SendStep();
                mover.Pass();
            }
        }
        EXPECT_EQ(told, c.expected);
    }
}

TEST(Tick, ANeighboursStepArrivesWithinATickAndTwoInOneTickAsTheLast) {
    constexpr uint32_t kTickMs = 300;
    // Room for a slow machine or a sanitizer build: only a step held up by
    // nothing but the tick arrives before it.
    constexpr uint32_t kSlackMs = 900;
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 5));
    world::CharacterFactory characters;
    Player watcher(listener, characters, kTickMs);
    Player mover(listener, characters, kTickMs);
    watcher.Start();
    ASSERT_TRUE(watcher.Bot().ReadRecord());
    mover.Start();
    ASSERT_TRUE(mover.Bot().ReadRecord());
    ASSERT_TRUE(bots::SettleInSight(mover.Bot(), watcher.Bot()));
    const uint16_t moverId = mover.Bot().Id();
    auto isMover = [&](const bots::Message& m) { return bots::IsPositionOf(m, moverId); };

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(mover.Bot().Step(protocol::Direction::Right));
    bots::Message position;
    ASSERT_TRUE(watcher.Bot().WaitFor(isMover, position, nullptr, kTickMs + kSlackMs));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    EXPECT_LE(waited.count(), kTickMs + kSlackMs);
    EXPECT_EQ(protocol::ReadPosition(position.Data()).x, 16);

    // Two more at once, within the tick that look began: the last alone.
    std::vector<uint8_t> twoSteps = {protocol::RC_MOVE_RIGHT, protocol::RC_MOVE_RIGHT};
    ASSERT_TRUE(mover.Bot().Send(twoSteps));
    EXPECT_EQ(PositionsOf(watcher.Bot(), moverId, kTickMs + kSlackMs), "18 ");
}

}  // namespace
}  // namespace net
