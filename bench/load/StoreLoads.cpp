/*
 * Measures what keeping characters in a store costs the server. RunStoreWalk drives the same keyed
 * walkers on two live servers, one with an SQLite file and one with no store, and compares them in
 * alternating windows, while a BatchSampler thread times the save batches. RunStoredArrivals fills
 * a store first and then times keyed arrivals against guests on one server. Both work in a
 * TemporaryFolder that must outlive the servers using it, and keys come from a seed, so that
 * stored characters and connecting bots can match.
 */
#include "bench/load/StoreLoads.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/LoadGenerator.h"
#include "bench/load/Loopback.h"
#include "bench/load/Measure.h"
#include "bench/load/PagePoller.h"
#include "bench/load/ProcessStats.h"
#include "bench/load/ServerProcess.h"
#include "protocol/GameRules.h"
#include "protocol/PlayerName.h"
#include "server/store/CharacterStore.h"
#include "tools/bots/Bot.h"

namespace load {
namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int kWindowSeconds = 5;
constexpr int kSampleEveryMs = 200;
constexpr size_t kArrivalRound = 50;

// The number after "\n<name> " in a /metrics answer; -1 when it is missing.
double MetricOf(const std::string& page, const char* name) {
    // The newline ties the name to the start of a line and the space to its end, so a longer name
    // that begins alike is not taken for it. A name on the very first line of the page is not
    // found.
    const std::string key = std::string("\n") + name + " ";
    const size_t at = page.find(key);
    return at == std::string::npos ? -1 : std::strtod(page.c_str() + at + key.size(), nullptr);
}

// Reads the server's store counts every kSampleEveryMs on a thread of its
// own while it lives; a batch that ended alone between two samples adds its
// time to `batches`.
class BatchSampler {
  public:
    BatchSampler(uint16_t httpPort, Histogram& batches)
        : thread_([this, httpPort, &batches] { Run(httpPort, batches); }) {}
    ~BatchSampler() {
        // Joining waits out the current request and sleep. After that nothing writes to `batches`
        // any more, so its owner can read it without a lock.
        running_.store(false);
        thread_.join();
    }
    BatchSampler(const BatchSampler&) = delete;
    BatchSampler& operator=(const BatchSampler&) = delete;

  private:
    void Run(uint16_t port, Histogram& batches) {
        // -1 stands for no earlier sample: the first answer only sets the base. An answer without
        // the count puts -1 back and so starts afresh.
        double lastBatches = -1;
        double lastSeconds = -1;
        std::string page;
        while (running_.load()) {
            if (HttpGet(port, "/metrics", 1000, page)) {
                const double count = MetricOf(page, "gwa_store_save_batches_total");
                const double seconds = MetricOf(page, "gwa_store_save_seconds_total");
                // Both values are running totals, so their difference is one batch's time only
                // when the count rose by exactly one. From 41 batches and 3.120 s to 42 and 3.145
                // s, 25 ms are added; a rise by two gives a sum that cannot be split and is passed
                // over.
                if (lastBatches >= 0 && count == lastBatches + 1) {
                    batches.Add(static_cast<int64_t>((seconds - lastSeconds) * 1e9));
                }
                lastBatches = count;
                lastSeconds = seconds;
            }
            usleep(kSampleEveryMs * 1000);
        }
    }

    // Declared before the thread, so it is set before Run first reads it.
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// True for an empty list as well.
bool AllInWorld(const LoadGenerator& generator, const std::vector<int>& bots) {
    return std::all_of(bots.begin(), bots.end(), [&](int bot) { return generator.InWorld(bot); });
}

// One of the two servers of the walk, its keyed players and their walks.
struct Walkers {
    const char* name;
    ServerProcess server;
    uint16_t httpPort = 0;
    std::unique_ptr<LoadGenerator> generator;
    std::vector<int> bots;
    std::vector<Behaviour> walks;
    // The store's counts are read from each server alike, from its start.
    Histogram batches;
    // Writes into `batches` above through a reference. Declared after it, the sampler is destroyed
    // first and its thread has ended before the histogram goes; the struct must also stay where it
    // is while the sampler lives.
    std::unique_ptr<BatchSampler> sampler;
    Histogram latency;
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    long rssKb = 0;
    // How many windows the CPU and wakeup means above already hold; RunStoreWalk weighs the next
    // window by it.
    int windows = 0;

    // bots[i] and walks[i] belong together by index, so StartWalkers must append to both. A
    // default Behaviour stands still, and the kept one sends the player back to its own box.
    void Walk(bool walking) {
        for (size_t i = 0; i < bots.size(); ++i) {
            generator->SetBehaviour(bots[i], walking ? walks[i] : Behaviour{});
        }
    }

    Row ToRow(const std::string& load) const {
        Row row;
        row.load = load;
        row.players = static_cast<int>(bots.size());
        row.hasUsage = true;
        row.usage.cpuPercent = cpuPercent;
        row.usage.wakeupsPerSecond = wakeupsPerSecond;
        row.usage.rssKb = rssKb;
        row.SetLatency(latency);
        return row;
    }
};

// Starts the server (with `db` and its HTTP endpoint) and brings `players`
// keyed bots into the world, each walking off to a place of its own within
// 60 blocks of the start block, as in the village; they stand once there.
bool StartWalkers(const FreshServer& fresh, const std::string& db, int players, int threads,
                  uint32_t keySeed, Walkers& out) {
    out.httpPort = FreePort();
    // Naming --db here, even as "none", keeps StartListening from adding its own.
    const std::vector<std::string> extra = {"--db", db, "--http",
                                            "127.0.0.1:" + std::to_string(out.httpPort)};
    const std::string logName = std::string("store-") + out.name;
    if (!out.server.StartListening(fresh.command, extra, LogFor(fresh.log, logName.c_str()))) {
        return false;
    }
    out.sampler = std::make_unique<BatchSampler>(out.httpPort, out.batches);
    // Up to 200 connections are under way at once.
    out.generator = std::make_unique<LoadGenerator>(out.server.Port(), 200, threads);
    out.generator->PlayKeyed(keySeed);
    // The fixed seed gives both servers the same places in the same order, so the two crowds
    // differ in the store and not in how they are spread.
    std::mt19937 random(13);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_real_distribution<double> distance(20, 60);
    const int start = protocol::kStartBlock.x;
    for (int i = 0; i < players; ++i) {
        const double a = angle(random);
        const double r = distance(random);
        // The box reaches 5 blocks to each side of its centre. Keeping the centre 6 from the
        // limits leaves the whole box inside them: at the low end it starts at kMoveMin + 1.
        const int x = std::clamp(start + static_cast<int>(std::lround(r * std::cos(a))),
                                 protocol::kMoveMin + 6, protocol::kMoveMax - 6);
        const int y = std::clamp(start + static_cast<int>(std::lround(r * std::sin(a))),
                                 protocol::kMoveMin + 6, protocol::kMoveMax - 6);
        Behaviour walk;
        walk.walk = true;
        walk.box = Box{x - 5, y - 5, x + 5, y + 5};
        out.walks.push_back(walk);
        out.bots.push_back(out.generator->AddBot(Group::Spread, walk));
    }
    LoadGenerator& generator = *out.generator;
    if (!generator.RunUntil([&] { return AllInWorld(generator, out.bots); }, 120 * kSecond)) {
        std::fprintf(stderr, "the keyed walkers (%s) did not all get into the world\n", out.name);
        return false;
    }
    // Unlike the wait above, this one may run out without failing the run: whoever is not in its
    // box after 60 s just stands where it is.
    generator.RunUntil(
        [&] {
            return std::all_of(out.bots.begin(), out.bots.end(),
                               [&](int bot) { return generator.InsideBox(bot); });
        },
        60 * kSecond);
    out.Walk(false);
    generator.RunFor(1 * kSecond);
    return true;
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array. On failure
    // path_ stays empty, which is what the callers test.
    char pattern[] = "/tmp/gwa-bench-store-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        path_ = pattern;
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) {
        // The overload with an error code does not throw for a failed removal, which would end the
        // program from within a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
}

bool FillStore(const std::string& path, int count, uint32_t keySeed,
               const std::vector<protocol::Block>& cells) {
    std::string error;
    std::unique_ptr<store::CharacterStore> opened = store::OpenStore(path, error);
    if (!opened) {
        std::fprintf(stderr, "the store %s could not be opened: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (int i = 0; i < count; ++i) {
        store::StoredCharacter c;
        c.name = "bot" + std::to_string(i);
        c.foldedName = protocol::FoldName(c.name);
        // The key depends on the seed and the index alone. A generator must be given the same
        // keySeed through PlayKeyed for its bots to own these characters.
        c.owner = bots::BotKey(keySeed, static_cast<uint32_t>(i)).publicKey;
        c.spriteType = static_cast<uint8_t>(i % 8);
        c.str = c.intelligence = c.dex = c.hp = c.mp = c.st = 60;
        // Indexes beyond `cells` fall back to the start block; with an empty list everybody is
        // stored there.
        const protocol::Block cell =
            static_cast<size_t>(i) < cells.size() ? cells[i] : protocol::kStartBlock;
        c.x = cell.x;
        c.y = cell.y;
        c.facing = 4;
        c.createdAt = c.lastSeen = now;
        store::StoredCharacter existing;
        // The first refusal ends the filling, and the characters claimed before it stay in the
        // store.
        if (opened->Claim(c, existing) != store::ClaimResult::Claimed) {
            std::fprintf(stderr, "character %d could not be stored: %s\n", i,
                         opened->LastError().c_str());
            return false;
        }
    }
    // The store is closed as `opened` goes out of scope, before the caller starts a server on the
    // same file.
    return true;
}

bool RunStoreWalk(const FreshServer& fresh, int players, int seconds, int threads, uint32_t keySeed,
                  StoreWalkResult& out) {
    // Declared before the servers, so that it is destroyed after them on each way out, early
    // returns included.
    TemporaryFolder folder;
    if (folder.Path().empty()) {
        std::fprintf(stderr, "no temporary folder for the store\n");
        return false;
    }
    Walkers stored{"sqlite"};
    Walkers none{"none"};
    Progress("store: keyed walkers connecting to a server with an SQLite store");
    if (!StartWalkers(fresh, folder.Path() + "/world.db", players, threads, keySeed, stored)) {
        return false;
    }
    Progress("store: keyed walkers connecting to a server with --db none");
    if (!StartWalkers(fresh, "none", players, threads, keySeed, none)) {
        return false;
    }
    Progress("store: walking in turns");
    // The time is cut into windows of about 5 s per server: 32 s give 6 rounds of 5 s, 9 s a
    // single round of 9 s, and 3 s one of 3 s. Each server gets this time, so the walk lasts twice
    // as long, plus the pauses.
    const int rounds = std::max(1, seconds / kWindowSeconds);
    const int windowSeconds = std::max(1, seconds / rounds);
    for (int round = 0; round < rounds; ++round) {
        // Alternating within each round lets a slow drift of the machine fall on both servers
        // alike.
        for (Walkers* walkers : {&stored, &none}) {
            LoadGenerator& generator = *walkers->generator;
            walkers->Walk(true);
            // A save interval's worth of changes noted before the window.
            generator.RunFor(2 * kSecond);
            const WindowUsage usage = Measure(generator, walkers->server.Pid(), windowSeconds);
            walkers->latency.Merge(generator.Latency(Group::Spread));
            const int n = walkers->windows;
            // A running mean over windows of equal length: 40 % after two windows and then 46 %
            // give (40 * 2 + 46) / 3 = 42 %. Memory is not averaged; the last window's value
            // stands.
            walkers->cpuPercent = (walkers->cpuPercent * n + usage.cpuPercent) / (n + 1);
            walkers->wakeupsPerSecond =
                (walkers->wakeupsPerSecond * n + usage.wakeupsPerSecond) / (n + 1);
            walkers->rssKb = usage.rssKb;
            ++walkers->windows;
            walkers->Walk(false);
            generator.RunFor(500 * kMs);
        }
    }
    // This ends the sampler threads, and has to come before the histogram is copied below.
    stored.sampler.reset();
    none.sampler.reset();
    // Every batch from the stored server's start: the walk off into place
    // among them, 1,000 players' changes in each interval as well.
    out.batches = stored.batches;
    std::string page;
    // Asked while the server still runs, as the page goes with it.
    if (HttpGet(stored.httpPort, "/metrics", 2000, page)) {
        out.maxBatchMs = MetricOf(page, "gwa_store_save_batch_seconds_max") * 1000;
        // A missing count comes back as -1, and converting a negative double to an unsigned type
        // is undefined, hence the floor of 0.
        out.saves = static_cast<uint64_t>(std::max(0.0, MetricOf(page, "gwa_store_saves_total")));
    }
    const std::string walking = std::to_string(players) + " keyed, walking, saved, ";
    out.storedRow = stored.ToRow(walking + "--db SQLite");
    char note[200];
    std::snprintf(note, sizeof note,
                  "in turns with the row below; %llu save batches timed (p99 %.1f ms), "
                  "%llu characters saved in all",
                  static_cast<unsigned long long>(out.batches.Count()),
                  out.batches.PercentileMs(0.99), static_cast<unsigned long long>(out.saves));
    out.storedRow.note = note;
    out.noneRow = none.ToRow("  the same, --db none");
    out.noneRow.note = "the other server's players standing meanwhile";
    // 1.1 means a tenth more CPU with the store; -1 means there was nothing to divide by.
    out.cpuRatio = none.cpuPercent > 0 ? stored.cpuPercent / none.cpuPercent : -1;
    stored.server.Stop(60000);
    none.server.Stop(60000);
    return true;
}

bool RunStoredArrivals(const FreshServer& fresh, int stored, int arrivals, uint32_t keySeed,
                       StoredArrivalsResult& out) {
    TemporaryFolder folder;
    if (folder.Path().empty()) {
        std::fprintf(stderr, "no temporary folder for the store\n");
        return false;
    }
    const std::string path = folder.Path() + "/world.db";
    char note[240];
    std::snprintf(note, sizeof note, "store: %d characters stored through the store", stored);
    Progress(note);
    // The fill time covers opening the store, making the keys and closing it again, not just the
    // writes.
    const int64_t fillStart = NowNs();
    if (!FillStore(path, stored, keySeed, {})) {
        return false;
    }
    const double fillSeconds = static_cast<double>(NowNs() - fillStart) / 1e9;
    ServerProcess server;
    if (!server.StartListening(fresh.command, {"--db", path}, LogFor(fresh.log, "arrivals"))) {
        return false;
    }
    Progress("store: keyed arrivals of stored characters and guests, in turns");
    // One connection under way at a time, on one thread: each arrival's time
    // is its own, not a queue's.
    LoadGenerator keyedGenerator(server.Port(), 1, 1);
    // Only this generator plays with keys; the one below is left without and so brings guests.
    keyedGenerator.PlayKeyed(keySeed);
    LoadGenerator guestGenerator(server.Port(), 1, 1);
    struct Arrivals {
        LoadGenerator& generator;
        std::vector<int> bots;
        Histogram& joins;
    };
    Arrivals kinds[] = {{keyedGenerator, {}, out.keyed}, {guestGenerator, {}, out.guests}};
    // Capped by the stored characters, so that no keyed bot arrives without one: 500 arrivals with
    // 200 stored become 200 of each kind.
    const size_t count = static_cast<size_t>(std::min(arrivals, stored));
    // Both lists grow by the same steps, so testing the first is enough. A count of 120 runs as
    // rounds of 50, 50 and 20, keyed before guests in each.
    while (kinds[0].bots.size() < count) {
        for (Arrivals& kind : kinds) {
            const size_t upTo = std::min(kind.bots.size() + kArrivalRound, count);
            while (kind.bots.size() < upTo) {
                kind.bots.push_back(kind.generator.AddBot(Group::Other, Behaviour{}));
            }
            // Those of earlier rounds are kept and checked again. Running out of the 60 s does not
            // end the run; the next round follows, and a bot still without a record is counted
            // below.
            kind.generator.RunUntil([&] { return AllInWorld(kind.generator, kind.bots); },
                                    60 * kSecond);
        }
    }
    for (const Arrivals& kind : kinds) {
        for (int bot : kind.bots) {
            const int64_t join = kind.generator.JoinNs(bot);
            // A negative time means no record came. It is left out of the latencies, and `without`
            // counts such bots of both kinds together.
            if (join < 0) {
                ++out.without;
            } else {
                kind.joins.Add(join);
            }
        }
    }
    out.keyedRow.load = "keyed arrivals, " + std::to_string(stored) + " stored: connect to record";
    out.keyedRow.players = static_cast<int>(count);
    out.keyedRow.SetLatency(out.keyed);
    out.keyedRow.againstFloor = false;
    std::snprintf(note, sizeof note,
                  "one under way at a time, in rounds of %zu with the guests; %d without a "
                  "record; the store filled in %.1f s",
                  kArrivalRound, out.without, fillSeconds);
    out.keyedRow.note = note;
    out.guestRow.load = "  guest arrivals, the same server";
    out.guestRow.players = static_cast<int>(count);
    out.guestRow.SetLatency(out.guests);
    out.guestRow.againstFloor = false;
    server.Stop(60000);
    return true;
}

}  // namespace load
