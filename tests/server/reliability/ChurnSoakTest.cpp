// Players coming and going by the thousand, in every way a connection can
// end, while one player stays: afterwards the server holds exactly the
// threads and descriptors it held before, no character that left is still
// in the world or in a sight list, and the player who stayed heard nothing
// of a character after it had gone. A second run joins past the wrap of the
// 16-bit identifiers: an identifier still in use is never handed out again.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr int kParallel = 8;
// The accept queue holds few connections and the server takes them in every
// 300 ms, so a connection may wait for seconds before its record comes.
constexpr uint32_t kJoinTimeoutMs = 30000;

enum class Leaving { BeforeRecord, AfterRecord, MidMessage, ByReset, kCount };

// The character identifier a message is about, 0 for none.
uint16_t SubjectOf(const bots::Message& message) {
    switch (message.Type()) {
        case protocol::RC_POSITION:
        case protocol::RC_CONFIG:
        case protocol::RC_ATTACKTO:
        case protocol::RC_SEND_STATUS:
            return static_cast<uint16_t>(message.bytes[1] | message.bytes[2] << 8);
        case protocol::RC_CHATDATA:
            return static_cast<uint16_t>(message.bytes[2] | message.bytes[3] << 8);
        case protocol::RC_EFFECT_COMMAND:
            return static_cast<uint16_t>(message.bytes[3] | message.bytes[4] << 8);
        default:
            return 0;
    }
}

// One coming and going; gives the character's identifier when its record
// was read, 0 otherwise.
uint16_t ComeAndGo(uint16_t port, Leaving leaving) {
    bots::Bot bot;
    if (!bot.Open(kHost, port, kJoinTimeoutMs)) {
        ADD_FAILURE() << "no connection";
        return 0;
    }
    if (leaving == Leaving::BeforeRecord) {
        bot.Close();
        return 0;
    }
    if (!bot.ReadRecord(kJoinTimeoutMs)) {
        ADD_FAILURE() << "no record";
        return 0;
    }
    switch (leaving) {
        case Leaving::AfterRecord:
            bot.Step(protocol::Direction::Right);
            bot.Close();
            break;
        case Leaving::MidMessage:
            bot.Send({protocol::RC_SEND_CHATDATA, 10, 0, 0, 'h', 'a'});
            bot.Close();
            break;
        case Leaving::ByReset:
            bot.AskName(bot.Id());
            bot.Reset();
            break;
        default:
            break;
    }
    return bot.Id();
}

// The player who stays: reads everything that comes and notes the last
// time it heard of each character.
class Stayer {
  public:
    explicit Stayer(uint16_t port) {
        EXPECT_TRUE(bot_.Connect(kHost, port));
        reader_ = std::thread([this] {
            while (!stop_.load()) {
                bots::Message message;
                if (bot_.Next(message, 100)) {
                    std::lock_guard lock(mutex_);
                    lastHeardMs_[SubjectOf(message)] = NowMs();
                }
            }
        });
    }
    ~Stayer() { StopReading(); }

    void StopReading() {
        stop_.store(true);
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    double LastHeardMs(uint16_t characterId) {
        std::lock_guard lock(mutex_);
        const auto found = lastHeardMs_.find(characterId);
        return found == lastHeardMs_.end() ? 0 : found->second;
    }
    bots::Bot& Bot() { return bot_; }

  private:
    bots::Bot bot_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<uint16_t, double> lastHeardMs_;
};

// Asks for the status of every identifier in [first, last] except `own`:
// the server answers only for characters in the asker's sight list.
int AnsweredStatusRequests(bots::Bot& asker, uint16_t first, uint16_t last, uint16_t own) {
    int answered = 0;
    for (uint32_t id = first; id <= last; ++id) {
        if (id != own) {
            asker.WatchStatus(static_cast<uint16_t>(id), 0);
        }
        if (id % 500 == 0 || id == last) {
            std::vector<bots::Message> before;
            EXPECT_TRUE(asker.Sync(before));
            for (const bots::Message& m : before) {
                answered += m.Type() == protocol::RC_SEND_STATUS ? 1 : 0;
            }
        }
    }
    return answered;
}

TEST(ChurnSoak, TenThousandComingsAndGoingsLeaveNothingBehind) {
    constexpr int kConnections = 10000;
    e2e::ServerProcess server;
    // The check at the end asks about every identifier given out, some ten
    // thousand requests in seconds: a flood to a server that limits them.
    e2e::Launch launch;
    launch.options = {"--flood-limit", "0"};
    ASSERT_TRUE(server.Start(launch));
    Stayer stayer(server.Port());
    ASSERT_TRUE(
        WaitUntil(5000, [&] { return server.Output().find("NewClient") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int threadsBefore = ThreadCount(server.Pid());
    const int descriptorsBefore = OpenDescriptorCount(server.Pid());

    std::mutex mutex;
    std::map<uint16_t, double> leftAtMs;
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            for (int n = next++; n < kConnections; n = next++) {
                const auto leaving = static_cast<Leaving>(n % static_cast<int>(Leaving::kCount));
                const uint16_t id = ComeAndGo(server.Port(), leaving);
                std::lock_guard lock(mutex);
                if (id != 0) {
                    leftAtMs[id] = NowMs();
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Every departed player is deleted at the accept thread's next cycles.
    EXPECT_TRUE(WaitUntil(30000, [&] {
        return ThreadCount(server.Pid()) == threadsBefore &&
               OpenDescriptorCount(server.Pid()) == descriptorsBefore;
    }));
    const int threadsAfter = ThreadCount(server.Pid());
    const int descriptorsAfter = OpenDescriptorCount(server.Pid());
    std::printf(
        "churn: %d connections; server threads %d before, %d after; open descriptors "
        "%d before, %d after\n",
        kConnections, threadsBefore, threadsAfter, descriptorsBefore, descriptorsAfter);
    EXPECT_EQ(threadsAfter, threadsBefore);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);

    // Deleted at the latest a few cycles after leaving; nothing of it may
    // reach the staying player later than that.
    stayer.StopReading();
    for (const auto& [id, leftAt] : leftAtMs) {
        EXPECT_LT(stayer.LastHeardMs(id), leftAt + 3000) << "news of character " << id;
    }
    // Nobody who left is in the staying player's sight list, nor in the world
    // where a newcomer would meet it.
    const uint16_t lastId = leftAtMs.rbegin()->first;
    bots::Bot& kept = stayer.Bot();
    EXPECT_EQ(AnsweredStatusRequests(kept, 1, lastId, kept.Id()), 0);
    bots::Bot newcomer;
    ASSERT_TRUE(newcomer.Connect(kHost, server.Port(), kJoinTimeoutMs));
    EXPECT_EQ(AnsweredStatusRequests(newcomer, 1, lastId, newcomer.Id()), 1);  // the stayer
}

TEST(ChurnSoak, JoinsPastTheIdentifierWrapNeverReuseAnIdentifierInUse) {
    constexpr int kJoins = 70000;
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<Stayer>> stayers;
    std::mutex mutex;
    std::set<uint16_t> present;
    for (int i = 0; i < 3; ++i) {
        stayers.push_back(std::make_unique<Stayer>(server.Port()));
        present.insert(stayers.back()->Bot().Id());
    }
    std::atomic<int> next{0};
    std::atomic<int> reused{0};
    std::atomic<int> zero{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w) {
        workers.emplace_back([&] {
            for (int n = next++; n < kJoins; n = next++) {
                bots::Bot bot;
                if (!bot.Connect(kHost, server.Port(), kJoinTimeoutMs)) {
                    ADD_FAILURE() << "join " << n << " failed";
                    return;
                }
                {
                    std::lock_guard lock(mutex);
                    reused += present.count(bot.Id()) != 0 ? 1 : 0;
                    zero += bot.Id() == 0 ? 1 : 0;
                    present.insert(bot.Id());
                }
                // Stays present until it has gone; the server deletes it
                // later still, so the test's set is the smaller one.
                bot.Close();
                std::lock_guard lock(mutex);
                present.erase(bot.Id());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::printf("wrap: %d joins, identifiers reused while in use: %d, identifier 0: %d\n", kJoins,
                reused.load(), zero.load());
    EXPECT_EQ(reused.load(), 0);
    EXPECT_EQ(zero.load(), 0);
    // The stayers were served through all of it.
    std::vector<bots::Message> before;
    for (auto& stayer : stayers) {
        stayer->StopReading();
        EXPECT_TRUE(stayer->Bot().Sync(before));
    }
}

}  // namespace
}  // namespace reliability
