#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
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
    // These four count from the start of the run.
    uint64_t framingErrors = 0;
    uint64_t closedByServer = 0;
    uint64_t connectFailures = 0;
    // Steps the server refused, answering with where the player stands.
    uint64_t placesCorrected = 0;
};

// Many players on a few threads: each bot is a TCP connection to the server,
// owned by one of `threads` shards (bot index modulo the count), each with its
// own epoll loop and timer queue; the caller's thread runs the first shard
// within RunFor and RunUntil, workers the others, and between those calls
// every shard is still, so that the other operations (adding bots, setting
// behaviours, reading counts) need no locks. Steps are stamped when sent;
// the first RC_POSITION of the mover's step to that block at each bot that
// was clearly in sight of the step is matched with its stamp (under the
// mover's stamp lock, as receiver and mover may belong to different shards),
// and the time between counts in the mover's group while a measurement
// window is open.
class LoadGenerator {
  public:
    // connectWindow: connections at most under way at once (connected or
    // connecting, no record yet), so that the server's accept queue never
    // overflows and no connection falls back to the system's SYN retries;
    // shared evenly among the shards.
    LoadGenerator(uint16_t port, int connectWindow, int threads);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // The bots answer the server's key challenge with keys of their own,
    // made from the seed and their index, each proving the name "botN";
    // by default they answer as guests. Before any bot is added.
    void PlayKeyed(uint32_t seed) { keySeed_ = seed; }

    // Queues a new bot for connection; gives its index.
    int AddBot(Group group, const Behaviour& behaviour);
    void SetBehaviour(int bot, const Behaviour& behaviour);
    // Closes the bot's connection in order, as a client that quits.
    void Leave(int bot);

    void RunFor(int64_t ns);
    // Runs until done() holds (checked every few milliseconds, with every
    // shard still) or timeoutNs passed; gives whether done() held.
    bool RunUntil(const std::function<bool()>& done, int64_t timeoutNs);

    int BotCount() const { return static_cast<int>(bots_.size()); }
    int ThreadCount() const { return static_cast<int>(shards_.size()); }
    bool InWorld(int bot) const;
    bool InsideBox(int bot) const;
    // Closed by the server (refused, or sent away).
    bool Gone(int bot) const;
    // Connect to RC_RECV_MYCHARACTER, in nanoseconds; -1 before the record.
    int64_t JoinNs(int bot) const;
    // Where the server last said the bot stands, to any bot (its step's
    // RC_POSITION to one in its sight, or its own correction): where the
    // server has it, which is behind where the bot thinks it is while the
    // server holds its steps. False while none was said.
    bool SeenAt(int bot, int& x, int& y) const;

    void ResetMeasurements();
    // Steps sent while the window is open are measured.
    void OpenWindow() { windowOpen_ = true; }
    void CloseWindow() { windowOpen_ = false; }
    // Counts the measured steps still waiting for deliveries as done.
    void FinishWindow();
    // The shards' figures together.
    Histogram Latency(Group group) const;
    Counters Count() const;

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
    // What one thread owns: its bots' sockets, connections under way and
    // timers, and the figures of what it read and sent.
    struct Shard {
        int epoll = -1;
        int connectWindow = 1;
        std::deque<int> toConnect;
        int connecting = 0;
        std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
        std::mt19937 random;
        Histogram latency[kGroupCount];
        Counters counters;
        std::thread worker;
    };

    Shard& ShardOf(int bot);
    void PumpConnects(Shard& shard);
    void StartConnect(int bot);
    void ConnectDone(int bot);
    void ConnectFailed(int bot);
    void Readable(int bot);
    void Handle(int bot, const uint8_t* message, uint8_t type, int64_t now);
    void AnswerChallenge(int bot, const uint8_t* message);
    void Disconnected(int bot);
    void Schedule(int bot, int64_t dueNs);
    void Act(int bot, int64_t now);
    void Step(int bot);
    void Chat(int bot);
    void StartFight(int bot);
    void Match(int mover, int receiver, uint16_t x, uint16_t y, int64_t now);
    // Into the bucket of where it stands now (none out of the world).
    void Place(int bot);
    void Retire(int mover, int stamp);
    bool Send(int bot, const uint8_t* bytes, size_t length);
    void PollOnce(Shard& shard, int64_t untilNs);
    // Every shard runs until untilNs; back when all are still again.
    void RunAllUntil(int64_t untilNs);
    void WorkerLoop(Shard& shard);

    uint16_t port_;
    uint32_t keySeed_ = 0;  // 0: guests
    std::vector<std::unique_ptr<Bot>> bots_;
    // CharacterID -> bot index, -1 for none; set by the bot's shard, read by
    // every shard.
    std::unique_ptr<std::atomic<int>[]> botOfId_;
    std::vector<std::unique_ptr<Shard>> shards_;
    // The bots in the world by where they stand, kBucketCells x kBucketCells
    // cells a bucket, so that a step looks for who sees it among those
    // around, not among every bot: with ten thousand that is most of the
    // generator's work. Each bucket has a lock of its own, as bots of
    // several shards share it.
    static constexpr int kBucketCells = 16;
    static constexpr int kBuckets = (1000 + kBucketCells - 1) / kBucketCells;
    struct Bucket {
        std::mutex lock;
        std::vector<int> bots;
    };
    std::unique_ptr<Bucket[]> buckets_;
    bool windowOpen_ = false;
    std::atomic<uint64_t> chatNumber_{0};

    // The workers' rounds: RunAllUntil raises round_ and waits until running_
    // is back at 0.
    std::mutex runLock_;
    std::condition_variable runStart_;
    std::condition_variable runDone_;
    uint64_t round_ = 0;
    int64_t runUntilNs_ = 0;
    int running_ = 0;
    bool quit_ = false;
};

}  // namespace load
