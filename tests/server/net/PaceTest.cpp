// The pace the server keeps every player to, on a driven clock: a client
// thread serving one player over a loopback pair, its passes run one at a
// time, with the player's requests written at given times.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/Avatar.h"

namespace net {
namespace {

constexpr uint32_t kStartMs = 1000000;
// The real client's closest steps: it steps once more than 250 ms have
// passed since the last.
constexpr uint32_t kClientStepMs = 251;

// `count` copies of a request written at once, `atMs` after the start.
struct Burst {
    uint32_t atMs;
    int count;
};

// Bursts every `everyMs` from `fromMs` on, `times` of them.
std::vector<Burst> Every(uint32_t everyMs, int times, int count = 1, uint32_t fromMs = 0) {
    std::vector<Burst> bursts;
    for (int i = 0; i < times; ++i) {
        bursts.push_back({fromMs + static_cast<uint32_t>(i) * everyMs, count});
    }
    return bursts;
}

std::vector<Burst> Then(std::vector<Burst> first, const std::vector<Burst>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class Session {
  public:
    Session() : clock_(kStartMs) {
        platform::TcpListener listener;
        EXPECT_TRUE(listener.Listen(0, 5));
        EXPECT_EQ(platform::ConnectTcp("127.0.0.1", listener.Port(), 2000, peer_),
                  platform::ConnectOutcome::Connected);
        EXPECT_EQ(listener.PollAcceptable(2000), platform::Readiness::Ready);
        connection_ = std::make_unique<GwaSocketInfo>(listener.Accept());
        me_ = world::Avatar::Create(characters_.Create());
        thread_ = std::make_unique<ClientThread>(nullptr, *me_, *connection_, running_);
        thread_->Enter();
    }

    ~Session() {
        thread_.reset();
        me_->LeaveWorld(true);
    }

    // Writes each burst of the request at its time and runs one pass for it.
    void Play(const std::vector<Burst>& bursts, const std::vector<uint8_t>& request) {
        for (const Burst& burst : bursts) {
            clock_.Set(kStartMs + burst.atMs);
            std::vector<uint8_t> bytes;
            for (int i = 0; i < burst.count; ++i) {
                bytes.insert(bytes.end(), request.begin(), request.end());
            }
            ASSERT_EQ(peer_.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
            ASSERT_EQ(connection_->Socket().PollReadable(2000), platform::Readiness::Ready);
            thread_->Pass();
            if (!running_.load()) {
                return;
            }
        }
    }

    world::Character& Me() { return me_->GetCharacter(); }
    bool Running() const { return running_.load(); }

  private:
    platform::DrivenClock clock_;
    world::CharacterFactory characters_;
    platform::TcpSocket peer_;
    std::unique_ptr<GwaSocketInfo> connection_;
    world::AvatarRef me_;
    std::atomic<bool> running_{true};
    std::unique_ptr<ClientThread> thread_;
};

TEST(Pace, StepsBeyondTheRealClientsPaceAreRefusedAndNoneBelowIt) {
    struct Case {
        const char* what;
        std::vector<Burst> steps;
        int moved;
    };
    const Case cases[] = {
        {"the real client's fastest pace, a minute long", Every(kClientStepMs, 240), 240},
        // Nothing arrives for 2 s, then the 8 steps sent meanwhile at once.
        {"its steps bunched by a stall of 2 s",
         Then(Then(Every(kClientStepMs, 20), {{20 * kClientStepMs + 2000, 8}}),
              Every(kClientStepMs, 20, 1, 20 * kClientStepMs + 2000 + kClientStepMs)),
         48},
        // 8 at once, then one more each 200 ms: 8 + 5 a second.
        {"a walker twice as fast, for 10 s", Every(125, 80), 8 + 9875 / 200},
        {"all at once", {{0, 300}}, 8},
        {"all at once, twice, a second apart", {{0, 150}, {1000, 150}}, 8 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        session.Play(c.steps, {protocol::RC_MOVE_RIGHT});
        ASSERT_TRUE(session.Running());
        uint16_t x = 0;
        uint16_t y = 0;
        session.Me().GetPosition(x, y);
        EXPECT_EQ(x, 15 + c.moved);
        EXPECT_EQ(y, 15);
    }
}

TEST(Pace, ARefusedStepLeavesThePositionTimeAlone) {
    Session session;
    session.Play({{0, 8}}, {protocol::RC_MOVE_DOWN});
    const uint32_t movedAt = session.Me().GetPositionTime();
    session.Play({{199, 1}}, {protocol::RC_MOVE_DOWN});
    EXPECT_EQ(session.Me().GetPositionTime(), movedAt);
    session.Play({{200, 1}}, {protocol::RC_MOVE_DOWN});
    EXPECT_EQ(session.Me().GetPositionTime(), kStartMs + 200);
}

TEST(Pace, AConnectionSendingFarMoreThanAPlayerIsClosed) {
    const std::vector<uint8_t> askName = {protocol::RC_ASK_CHARACTERNAME, 1, 0};
    const std::vector<uint8_t> garbage = {40};
    struct Case {
        const char* what;
        std::vector<Burst> bursts;
        std::vector<uint8_t> request;
        bool closed;
    };
    const Case cases[] = {
        {"a whole burst at once", {{0, 400}}, askName, false},
        {"one more than a burst", {{0, 401}}, askName, true},
        {"the refill rate for 10 s after a burst", Then({{0, 400}}, Every(100, 100, 20, 100)),
         askName, false},
        {"a quarter above it", Every(100, 100, 25), askName, true},
        // Every read of bytes that do not frame counts as one request.
        {"bytes that do not frame, read after read", Every(1, 600), garbage, true},
        {"steps as fast as the socket takes them", {{0, 4000}}, {protocol::RC_MOVE_LEFT}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        testing::internal::CaptureStdout();
        session.Play(c.bursts, c.request);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!session.Running(), c.closed);
        EXPECT_EQ(output.find("CharacterID:1 flooding: connection closed\n") != std::string::npos,
                  c.closed);
    }
}

}  // namespace
}  // namespace net
