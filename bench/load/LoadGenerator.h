#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "bench/load/Histogram.h"

namespace load {

// Which latency histogram a bot's steps count in.
enum class Group : uint8_t { Crowd, Spread, Other };
inline constexpr int kGroupCount = 3;

// A rectangle of blocks, bounds included.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// What a bot does once it is in the world.
struct Behaviour {
    // Walk toward the box, then at random inside it, one step at most every
    // stepMs. Steps stay within the range the server accepts.
    bool walk = false;
    Box box;
    uint32_t stepMs = 250;
    // A chat line every chatMs; 0 for none.
    uint32_t chatMs = 0;
    // Once inside its box: attack mode on and this bot (an index) as target.
    int fightPartner = -1;
};

// Counts of one measurement, from ResetMeasurements on.
struct Counters {
    uint64_t stepsSent = 0;
    uint64_t chatsSent = 0;
    uint64_t positionsReceived = 0;
    uint64_t chatsReceived = 0;
    // Deliveries that bots which were clearly in sight of a measured step
    // should get (both positions within 6 blocks of theirs), and how many of
    // those never came before the step was retired.
    uint64_t expected = 0;
    uint64_t missed = 0;
    // Of the expected, those that never came because the receiver was told
    // a later step of the same mover first: the server reports two steps
    // within one of its ticks as the last one. Not counted as missed.
    uint64_t folded = 0;
    uint64_t hitsTaken = 0;
    uint64_t deaths = 0;
    uint64_t revivals = 0;
    // These three count from the start of the run.
    uint64_t framingErrors = 0;
    uint64_t closedByServer = 0;
    uint64_t connectFailures = 0;
};

// Many players on one thread: each bot is a TCP connection to the server,
// driven by epoll and a timer queue. Steps are stamped when sent; the first
// RC_POSITION of the mover's step to that block at each bot that was clearly
// in sight of the step is matched with its stamp, and the time between
// counts in the mover's group while a measurement window is open.
class LoadGenerator {
  public:
    // connectWindow: connections at most under way at once (connected or
    // connecting, no record yet), so that the server's accept queue never
    // overflows and no connection falls back to the system's SYN retries.
    LoadGenerator(uint16_t port, int connectWindow);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Queues a new bot for connection; gives its index.
    int AddBot(Group group, const Behaviour& behaviour);
    void SetBehaviour(int bot, const Behaviour& behaviour);
    // Closes the bot's connection in order, as a client that quits.
    void Leave(int bot);

    void RunFor(int64_t ns);
    // Runs until done() holds (checked every few milliseconds) or timeoutNs
    // passed; gives whether done() held.
    bool RunUntil(const std::function<bool()>& done, int64_t timeoutNs);

    int BotCount() const { return static_cast<int>(bots_.size()); }
    bool InWorld(int bot) const;
    bool InsideBox(int bot) const;
    // Connect to RC_RECV_MYCHARACTER, in nanoseconds; -1 before the record.
    int64_t JoinNs(int bot) const;

    void ResetMeasurements();
    // Steps sent while the window is open are measured.
    void OpenWindow() { windowOpen_ = true; }
    void CloseWindow() { windowOpen_ = false; }
    // Counts the measured steps still waiting for deliveries as done.
    void FinishWindow();
    const Histogram& Latency(Group group) const { return latency_[static_cast<int>(group)]; }
    const Counters& Count() const { return counters_; }

    // Whether every bot in the world was last told, of every other bot in
    // its sight, the cell where that one really stands (the cell its steps
    // took it to); for a moment when nobody has moved for longer than news
    // take. Gives the pairs checked and those told wrong.
    struct LastPositions {
        uint64_t checked = 0;
        uint64_t wrong = 0;
    };
    LastPositions CheckLastPositions() const;

  private:
    struct Bot;
    struct Timer {
        int64_t dueNs;
        int bot;
        uint64_t generation;
        bool operator>(const Timer& other) const { return dueNs > other.dueNs; }
    };

    void PumpConnects();
    void StartConnect(int bot);
    void ConnectDone(int bot);
    void ConnectFailed(int bot);
    void Readable(int bot);
    void Handle(int bot, const uint8_t* message, uint8_t type, int64_t now);
    void Disconnected(int bot);
    void Schedule(int bot, int64_t dueNs);
    void Act(int bot, int64_t now);
    void Step(int bot);
    void Chat(int bot);
    void StartFight(int bot);
    void Match(int mover, int receiver, uint16_t x, uint16_t y, int64_t now);
    void Retire(int mover, int stamp);
    bool Send(int bot, const uint8_t* bytes, size_t length);
    void PollOnce(int64_t untilNs);

    uint16_t port_;
    int connectWindow_;
    int epoll_;
    std::vector<std::unique_ptr<Bot>> bots_;
    std::vector<int> botOfId_;  // CharacterID -> bot index, -1 for none
    std::deque<int> toConnect_;
    int connecting_ = 0;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
    std::mt19937 random_{20240607};
    bool windowOpen_ = false;
    Histogram latency_[kGroupCount];
    Counters counters_;
    uint64_t chatNumber_ = 0;
};

}  // namespace load
