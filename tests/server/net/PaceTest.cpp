// The pace the server keeps every player to, on a driven clock: a client
// thread serving one player over a loopback pair, its passes run one at a
// time, with the player's requests written at given times and its answers
// read after each pass.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "protocol/Framing.h"
#include "protocol/Layouts.h"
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
            ReadAnswers();
            if (!running_.load()) {
                return;
            }
        }
    }

    // A pass at that time with nothing new to read: held steps come due.
    void PassAt(uint32_t atMs) {
        clock_.Set(kStartMs + atMs);
        thread_->Pass();
        ReadAnswers();
    }

    // Tells the server, as the client does, that it took a correction.
    void SendPlaceTaken(uint32_t atMs) {
        Play({{atMs, 1}}, {protocol::RC_SEND_CONFIG, 0, 0, protocol::kRequestPlaceTaken});
    }

    // Every RC_POSITION of the player's own character received so far.
    const std::vector<protocol::PositionMessage>& Corrections() const { return corrections_; }

    world::Character& Me() { return me_->GetCharacter(); }
    bool Running() const { return running_.load(); }

  private:
    void ReadAnswers() {
        while (peer_.PollReadable(0) == platform::Readiness::Ready) {
            uint8_t bytes[4096];
            const long count = peer_.Receive(bytes, sizeof bytes);
            if (count <= 0) {
                return;
            }
            received_.insert(received_.end(), bytes, bytes + count);
        }
        uint16_t start = 0;
        auto end = static_cast<uint16_t>(received_.size());
        uint8_t message[protocol::kMaxMessageLength];
        protocol::Frame frame{};
        while ((frame = protocol::TakeMessage(received_.data(), start, end, message)).outcome ==
               protocol::FrameOutcome::Taken) {
            const protocol::PositionMessage position = protocol::ReadPosition(message);
            if (frame.type == protocol::RC_POSITION && position.characterId == Me().GetID()) {
                corrections_.push_back(position);
            }
        }
        if (frame.outcome == protocol::FrameOutcome::Drained) {
            received_.clear();
        } else {
            received_.erase(received_.begin(), received_.begin() + start);
        }
    }

    platform::DrivenClock clock_;
    world::CharacterFactory characters_;
    platform::TcpSocket peer_;
    std::unique_ptr<GwaSocketInfo> connection_;
    world::AvatarRef me_;
    std::atomic<bool> running_{true};
    std::unique_ptr<ClientThread> thread_;
    std::vector<uint8_t> received_;
    std::vector<protocol::PositionMessage> corrections_;
};

uint16_t XOf(Session& session) {
    uint16_t x = 0;
    uint16_t y = 0;
    session.Me().GetPosition(x, y);
    return x;
}

TEST(Pace, StepsBeyondThePaceAreHeldAndTakenAsItAllowsTheRestAnswered) {
    struct Case {
        const char* what;
        std::vector<Burst> steps;
        uint32_t lastMs;  // when the last step went out
        int moved;
        int corrections;
    };
    // The real client walking on after a stall: the steps it sent meanwhile
    // arrive at once, then one every 251 ms.
    const auto stall = [](uint32_t stallMs) {
        const int bunched = static_cast<int>((stallMs + kClientStepMs - 1) / kClientStepMs);
        const uint32_t healed = 20 * kClientStepMs + stallMs;
        return Then(Then(Every(kClientStepMs, 20), {{healed, bunched}}),
                    Every(kClientStepMs, 20, 1, healed + kClientStepMs));
    };
    constexpr int kFull = ClientThread::kStepBurst + ClientThread::kHeldSteps;
    const Case cases[] = {
        {"the real client's fastest pace, a minute long", Every(kClientStepMs, 240), 239 * 251, 240,
         0},
        {"its steps bunched by a stall of 2 s", stall(2000), 20 * 251 + 2000 + 20 * 251, 48, 0},
        {"its steps bunched by a stall of 5 s", stall(5000), 20 * 251 + 5000 + 20 * 251, 60, 0},
        {"burst and held steps full, at once", {{0, kFull}}, 0, kFull, 0},
        // One more finds no room: answered, and the held ones dropped with
        // it, as the client forgets them when it takes the answer.
        {"one more than that", {{0, kFull + 1}}, 0, 8, 1},
        {"all at once", {{0, 300}}, 0, 8, 1},
        // From (15, 15), 8 steps left reach the edge at 7.
        {"a step off the world's edge", Every(kClientStepMs, 9), 8 * 251, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        const bool left = std::string(c.what).find("edge") != std::string::npos;
        session.Play(c.steps, {left ? protocol::RC_MOVE_LEFT : protocol::RC_MOVE_RIGHT});
        // Long enough for every held step to come due, a pass each time one
        // does, as the thread's wait ends then.
        for (uint32_t at = c.lastMs; at <= c.lastMs + 5000; at += 200) {
            session.PassAt(at);
        }
        ASSERT_TRUE(session.Running());
        uint16_t x = 0;
        uint16_t y = 0;
        session.Me().GetPosition(x, y);
        EXPECT_EQ(x, left ? 15 - c.moved : 15 + c.moved);
        EXPECT_EQ(y, 15);
        ASSERT_EQ(static_cast<int>(session.Corrections().size()), c.corrections);
        for (const protocol::PositionMessage& answer : session.Corrections()) {
            EXPECT_EQ(answer.x, x);
            EXPECT_EQ(answer.y, y);
        }
    }
}

TEST(Pace, HeldStepsComeDueAtThePaceInOrder) {
    Session session;
    session.Play({{0, 8}}, {protocol::RC_MOVE_RIGHT});
    session.Play({{0, 2}}, {protocol::RC_MOVE_DOWN});
    session.Play({{0, 1}}, {protocol::RC_MOVE_LEFT});
    uint16_t x = 0;
    uint16_t y = 0;
    session.Me().GetPosition(x, y);
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, 15);
    session.PassAt(199);
    session.Me().GetPosition(x, y);
    EXPECT_EQ(y, 15) << "taken before the pace allowed it";
    session.PassAt(200);
    session.Me().GetPosition(x, y);
    EXPECT_EQ(y, 16);
    session.PassAt(600);
    session.Me().GetPosition(x, y);
    EXPECT_EQ(x, 22);
    EXPECT_EQ(y, 17);
    EXPECT_TRUE(session.Corrections().empty());
}

// After an answer, the steps the client made before it took it were
// forgotten by the client: the server drops them too, until the client says
// it stands where it was told, or for a while from one that never says so.
TEST(Pace, StepsAfterAnAnswerCountFromTheClientsWordOn) {
    {
        Session session;
        session.Play({{0, 40}}, {protocol::RC_MOVE_RIGHT});
        ASSERT_EQ(session.Corrections().size(), 1u);
        session.Play({{300, 1}}, {protocol::RC_MOVE_RIGHT});
        session.PassAt(5000);
        EXPECT_EQ(XOf(session), 23) << "a step the client had forgotten was taken";
        session.SendPlaceTaken(5100);
        session.Play({{5200, 1}}, {protocol::RC_MOVE_RIGHT});
        EXPECT_EQ(XOf(session), 24);
    }
    // A client that never says so.
    Session silent;
    silent.Play({{0, 40}}, {protocol::RC_MOVE_RIGHT});
    silent.Play({{ClientThread::kPlaceTakenWaitMs - 1, 1}}, {protocol::RC_MOVE_RIGHT});
    EXPECT_EQ(XOf(silent), 23);
    silent.Play({{ClientThread::kPlaceTakenWaitMs, 1}}, {protocol::RC_MOVE_RIGHT});
    EXPECT_EQ(XOf(silent), 24);
    EXPECT_EQ(silent.Corrections().size(), 1u);
}

TEST(Pace, AStepNotTakenYetLeavesThePositionTimeAlone) {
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
