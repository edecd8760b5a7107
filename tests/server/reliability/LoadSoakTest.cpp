// 200 players in one area on a server held to two processors, each stepping
// 200 times at the client's pace and saying 20 tagged lines: every player
// hears of every other one's arrival once, where it stood, and every line of
// every other player exactly once; it ends knowing where every other one
// stands and hears each one's positions in the order they happened (of
// those whose every step the server took: a loaded machine can bunch one's
// steps beyond the pace). When half of them quit at once, each of the others
// hears of each departure once, as its last news of it. A watchdog ends the
// run if anything locks up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace reliability {
namespace {

constexpr int kPlayers = 200;
constexpr int kSteps = 200;
constexpr int kLines = 20;
constexpr double kStepIntervalMs = 250;
constexpr double kLineIntervalMs = kSteps * kStepIntervalMs / kLines;  // 2.5 s
// Everyone walks inside this square around the start block (15, 15), so all
// stay within sight (7 blocks) of each other.
constexpr uint16_t kLow = 12;
constexpr uint16_t kHigh = 18;
constexpr uint32_t kQuietMs = 3000;
constexpr int kWatchdogSeconds = 900;

struct Position {
    uint16_t x, y;
    bool operator==(const Position&) const = default;
};

// One player's walk inside the square, drawn from its own generator.
std::vector<protocol::Direction> Walk(int seed, std::vector<Position>& path) {
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    Position at{15, 15};
    std::vector<protocol::Direction> moves;
    while (moves.size() < static_cast<size_t>(kSteps)) {
        state = state * 1103515245u + 12345u;
        const int direction = static_cast<int>(state >> 16) % 4;
        Position next = at;
        protocol::Direction move = protocol::Direction::Right;
        switch (direction) {
            case 0:
                next.x++, move = protocol::Direction::Right;
                break;
            case 1:
                next.x--, move = protocol::Direction::Left;
                break;
            case 2:
                next.y++, move = protocol::Direction::Down;
                break;
            default:
                next.y--, move = protocol::Direction::Up;
                break;
        }
        if (next.x < kLow || next.x > kHigh || next.y < kLow || next.y > kHigh) {
            continue;
        }
        at = next;
        moves.push_back(move);
        path.push_back(at);
    }
    return moves;
}

std::string Tag(uint16_t speaker, int line) {
    return "load " + std::to_string(speaker) + " " + std::to_string(line);
}

struct Player {
    bots::Bot bot;
    std::vector<protocol::Direction> moves;
    std::vector<Position> path;  // its position after each step
    std::map<uint16_t, std::vector<Position>> heardPositions;
    std::map<std::string, int> heardLines;

    void Take(const bots::Message& message) {
        if (message.Type() == protocol::RC_POSITION) {
            const protocol::PositionMessage p = protocol::ReadPosition(message.Data());
            heardPositions[p.characterId].push_back({p.x, p.y});
        } else if (message.Type() == protocol::RC_CHATDATA) {
            const size_t length = message.bytes[1];
            heardLines[std::string(message.bytes.begin() + 4,
                                   message.bytes.begin() + 4 + static_cast<long>(length))]++;
        }
    }

    // Whether the server refused some of its steps and sent it its place back,
    // the only time it tells a player its own position: then it walked
    // another path than `path`.
    bool HadStepsRefused() { return !heardPositions[bot.Id()].empty(); }

    // Steps and speaks on schedule from `startMs`, reading all the while, then
    // reads until the server has been quiet for kQuietMs.
    void Play(double startMs) {
        int stepsDone = 0;
        int linesDone = 0;
        // Each player's schedule is offset a little, as real players are.
        const double offset = (bot.Id() % 50) * kStepIntervalMs / 50;
        while (stepsDone < kSteps || linesDone < kLines) {
            const double nextStep = startMs + offset + stepsDone * kStepIntervalMs;
            const double nextLine = startMs + offset + 100 + linesDone * kLineIntervalMs;
            const double due = stepsDone < kSteps && (linesDone >= kLines || nextStep <= nextLine)
                                   ? nextStep
                                   : nextLine;
            const double now = NowMs();
            bots::Message message;
            if (now < due) {
                if (bot.Next(message, static_cast<uint32_t>(due - now) + 1)) {
                    Take(message);
                }
                continue;
            }
            if (due == nextStep && stepsDone < kSteps) {
                EXPECT_TRUE(bot.Step(moves[stepsDone++]));
            } else {
                EXPECT_TRUE(bot.Chat(Tag(bot.Id(), linesDone++)));
            }
        }
        for (const bots::Message& message : bot.Collect(kQuietMs)) {
            Take(message);
        }
    }
};

// Whether `heard` is `path` with some positions left out (what a watcher
// hears when several steps fall between two of its looks) and some told
// twice (a step between a look's reading of the change time and of the
// position makes the next look tell the same position again).
bool IsInOrder(const std::vector<Position>& heard, const std::vector<Position>& path) {
    size_t at = 0;
    for (const Position& position : heard) {
        if (at > 0 && path[at - 1] == position) {
            continue;
        }
        while (at < path.size() && !(path[at] == position)) {
            ++at;
        }
        if (at == path.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

TEST(LoadSoak, TwoHundredPlayersOnTwoProcessorsGetEveryLineOnceAndPositionsInOrder) {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kWatchdogSeconds));
        std::fprintf(stderr, "load: watchdog: no end after %d s, a deadlock?\n", kWatchdogSeconds);
        std::abort();
    }).detach();

    e2e::ServerProcess server;
    e2e::Launch launch;
    launch.cpus = "0,1";
    launch.descriptorLimit = 4096;
    ASSERT_TRUE(server.Start(launch));
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto player = std::make_unique<Player>();
        ASSERT_TRUE(player->bot.Connect(kHost, server.Port(), 30000)) << "player " << i;
        player->moves = Walk(player->bot.Id(), player->path);
        players.push_back(std::move(player));
    }
    // Everyone has joined (the last one's round trip comes after its entry
    // into the world), and each has heard of every other one's arrival, at
    // the start block, once.
    std::vector<bots::Message> beforeSync;
    ASSERT_TRUE(players.back()->bot.Sync(beforeSync));
    for (const bots::Message& message : beforeSync) {
        players.back()->Take(message);
    }
    const std::vector<Position> startBlock{{15, 15}};
    long arrivalsHeard = 0;
    for (auto& player : players) {
        for (const bots::Message& message : player->bot.Collect(200)) {
            player->Take(message);
        }
        for (auto& other : players) {
            if (other != player && player->heardPositions[other->bot.Id()] == startBlock) {
                ++arrivalsHeard;
            }
        }
        player->heardPositions.clear();
    }

    const double start = NowMs() + 500;
    std::vector<std::thread> threads;
    for (auto& player : players) {
        threads.emplace_back([&player, start] { player->Play(start); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double playedMs = NowMs() - start;

    long linesExpected = 0;
    long linesHeard = 0;
    long linesHeardTwice = 0;
    long positionsHeard = 0;
    int wrongFinal = 0;
    int outOfOrder = 0;
    // A player whose steps came faster than the server's pace allows (a
    // loaded machine delays some and sends the rest in a burst) had some
    // refused: the checks of order and final cell cannot know its path.
    int corrected = 0;
    for (auto& player : players) {
        corrected += player->HadStepsRefused() ? 1 : 0;
    }
    for (auto& watcher : players) {
        for (auto& other : players) {
            if (other.get() == watcher.get()) {
                continue;
            }
            const uint16_t id = other->bot.Id();
            const std::vector<Position>& heard = watcher->heardPositions[id];
            positionsHeard += static_cast<long>(heard.size());
            if (!other->HadStepsRefused()) {
                wrongFinal += heard.empty() || !(heard.back() == other->path.back()) ? 1 : 0;
                outOfOrder += IsInOrder(heard, other->path) ? 0 : 1;
            }
            for (int line = 0; line < kLines; ++line) {
                const auto found = watcher->heardLines.find(Tag(id, line));
                const int times = found == watcher->heardLines.end() ? 0 : found->second;
                ++linesExpected;
                linesHeard += times == 1 ? 1 : 0;
                linesHeardTwice += times > 1 ? 1 : 0;
            }
        }
    }

    // The first half quits at once; the others each hear of every one of
    // them leaving, sent to (0, 0), once and last.
    const size_t leaving = players.size() / 2;
    for (size_t i = 0; i < players.size(); ++i) {
        players[i]->heardPositions.clear();
        if (i < leaving) {
            players[i]->bot.Close();
        }
    }
    threads.clear();
    for (size_t i = leaving; i < players.size(); ++i) {
        threads.emplace_back([&player = players[i]] {
            for (const bots::Message& message : player->bot.Collect(kQuietMs)) {
                player->Take(message);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    long departuresHeard = 0;
    const std::vector<Position> gone{{0, 0}};
    for (size_t i = leaving; i < players.size(); ++i) {
        for (size_t k = 0; k < leaving; ++k) {
            departuresHeard += players[i]->heardPositions[players[k]->bot.Id()] == gone ? 1 : 0;
        }
    }
    const long departuresExpected = static_cast<long>(leaving * (players.size() - leaving));

    std::printf(
        "load: %d players x %d steps and %d lines in %.1f s on processors 0,1; "
        "arrivals heard once %ld of %d; "
        "chat lines heard once %ld of %ld expected, more than once %ld; "
        "positions heard %ld of %ld steps seen; players with steps refused %d; "
        "of the others' watchers, wrong final positions %d, out of order %d; "
        "departures heard once %ld of %ld\n",
        kPlayers, kSteps, kLines, playedMs / 1000, arrivalsHeard, kPlayers * (kPlayers - 1),
        linesHeard, linesExpected, linesHeardTwice, positionsHeard,
        static_cast<long>(kPlayers) * (kPlayers - 1) * kSteps, corrected, wrongFinal, outOfOrder,
        departuresHeard, departuresExpected);
    EXPECT_EQ(arrivalsHeard, kPlayers * (kPlayers - 1));
    EXPECT_EQ(linesHeard, linesExpected);
    EXPECT_EQ(linesHeardTwice, 0);
    EXPECT_LT(corrected, kPlayers) << "every player had steps refused: no path left to check";
    EXPECT_EQ(wrongFinal, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(departuresHeard, departuresExpected);

    ASSERT_TRUE(server.Type("0\n"));
    int exitCode = -1;
    EXPECT_TRUE(server.WaitForExit(exitCode, 30000));
}

}  // namespace
}  // namespace reliability
