// The real server with a sight bound of two, played by bots on the start
// block: what a player is shown is the two nearest, and it changes as they
// walk and leave. Every wait is bounded.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

using bots::Bot;
using bots::Message;
using protocol::Direction;

constexpr char kHost[] = "127.0.0.1";
constexpr int kBound = 2;

// What a client would draw: the cell of every other character it was told
// of, (0, 0) being no cell it shows.
class Shown {
  public:
    explicit Shown(Bot& bot) : bot_(bot) {}

    // Reads until each (id, x, y) is where the character is shown (x 0: not
    // shown), for at most timeoutMs; false if that did not come about. No
    // more than the bound is shown at any moment.
    bool WaitUntil(const std::vector<std::pair<uint16_t, std::pair<int, int>>>& wanted,
                   uint32_t timeoutMs = 8000) {
        const uint32_t start = platform::NowMs();
        while (!Holds(wanted)) {
            const uint32_t spent = platform::NowMs() - start;
            Message m;
            if (spent >= timeoutMs || !bot_.Next(m, timeoutMs - spent)) {
                return false;
            }
            if (m.Type() != protocol::RC_POSITION) {
                continue;
            }
            const protocol::PositionMessage p = protocol::ReadPosition(m.Data());
            if (p.x == 0 && p.y == 0) {
                at_.erase(p.characterId);
            } else {
                at_[p.characterId] = {p.x, p.y};
            }
            EXPECT_LE(static_cast<int>(at_.size()), kBound) << "shown to " << bot_.Id();
        }
        return true;
    }
    std::string Describe() const {
        std::string text;
        for (const auto& [id, cell] : at_) {
            text += std::to_string(id) + "@" + std::to_string(cell.first) + "," +
                    std::to_string(cell.second) + " ";
        }
        return text;
    }

  private:
    bool Holds(const std::vector<std::pair<uint16_t, std::pair<int, int>>>& wanted) const {
        for (const auto& [id, cell] : wanted) {
            const auto at = at_.find(id);
            if (cell.first == 0 ? at != at_.end() : at == at_.end() || at->second != cell) {
                return false;
            }
        }
        return true;
    }

    Bot& bot_;
    std::map<uint16_t, std::pair<int, int>> at_;
};

class CrowdEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start({{"--sight-bound", std::to_string(kBound)}})) << server_.Errors();
    }
    void TearDown() override {
        server_.Terminate();
        int code = -1;
        EXPECT_TRUE(server_.WaitForExit(code));
        EXPECT_EQ(code, 0) << server_.Errors();
    }
    std::unique_ptr<Bot> Join() {
        auto bot = std::make_unique<Bot>();
        EXPECT_TRUE(bot->Connect(kHost, server_.Port()));
        return bot;
    }
    static void Walk(Bot& bot, Direction direction, int steps) {
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(bot.Step(direction));
        }
    }

    ServerProcess server_;
};

TEST_F(CrowdEndToEnd, TheNearestAreShownOneWhoComesNearerAppearsOneWhoLeavesMakesRoom) {
    auto watcher = Join();
    Shown shown(*watcher);
    auto far = Join();
    auto middle = Join();
    auto near = Join();
    const uint16_t f = far->Id();
    const uint16_t m = middle->Id();
    const uint16_t n = near->Id();
    // The first two to come are shown, on the start block.
    ASSERT_TRUE(shown.WaitUntil({{f, {15, 15}}, {m, {15, 15}}, {n, {0, 0}}})) << shown.Describe();

    // They walk off, one six and one three blocks: the one who stayed is
    // nearer than the one six away.
    Walk(*far, Direction::Right, 6);
    Walk(*middle, Direction::Down, 3);
    ASSERT_TRUE(shown.WaitUntil({{n, {15, 15}}, {m, {15, 18}}, {f, {0, 0}}})) << shown.Describe();

    // The far one comes back to stand next to the watcher: now the middle
    // one is the farthest.
    Walk(*far, Direction::Left, 5);
    ASSERT_TRUE(shown.WaitUntil({{f, {16, 15}}, {n, {15, 15}}, {m, {0, 0}}})) << shown.Describe();

    // The nearest leaves: the middle one is shown again.
    near->Close();
    ASSERT_TRUE(shown.WaitUntil({{f, {16, 15}}, {m, {15, 18}}, {n, {0, 0}}})) << shown.Describe();
}

}  // namespace
}  // namespace e2e
