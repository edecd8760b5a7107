// Drives the server through the loads of its performance goals in one run
// and prints the figures: a loopback echo floor, a login wave, start-up,
// idle players, a crowded area (in turns: alone, with its status page
// polled, alone again, with a flooding connection in it, with an operator
// sending commands to the control socket), many walkers
// spread over the world by themselves and then with the crowd among them, a
// wave of departures with one newcomer, fighters,
// the stop; then, each on a fresh server, the village at a launch, the
// crowds standing on the start block, keyed players walking with an SQLite
// store and with none and keyed arrivals among many stored characters
// (StoreLoads), the cost curve of a crowd in one area with the floor of one
// thread per player (wake_fanout) at each size, with the server's tick and
// without, the crowd of 1,000 on 2, 4 and 8 cores, and 10,000 spread over
// the world (--scale-only: the standing crowds, the curve, the cores and the
// world; --store-only: the store's loads).
//
//   load_generator [options] -- server command ...
//
// The server command gets "--port N" appended (a free port) and is started
// as a child; bench/run-server gives it pinned to two cores.
//
// Each load is one method of LoadRun below, run in the order of Run(); what
// a goal needs of a load is kept in Figures, and the goals are one table
// (Goals) of what, figure, unit and limit.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/load/Controller.h"
#include "bench/load/EchoFloor.h"
#include "bench/load/Flooder.h"
#include "bench/load/LoadGenerator.h"
#include "bench/load/Loopback.h"
#include "bench/load/Measure.h"
#include "bench/load/Options.h"
#include "bench/load/PagePoller.h"
#include "bench/load/ProcessStats.h"
#include "bench/load/Report.h"
#include "bench/load/ScaleLoads.h"
#include "bench/load/ServerProcess.h"
#include "bench/load/StoreLoads.h"
#include "protocol/GameRules.h"

namespace {

using load::Behaviour;
using load::Box;
using load::DeliveryNote;
using load::Group;
using load::LoadGenerator;
using load::Measure;
using load::Options;
using load::Progress;
using load::Row;

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// The spread players join and walk off this many at a time, this long apart:
// long enough for a batch to leave the crowd's area before the next comes.
constexpr size_t kSpreadBatch = 50;
constexpr int64_t kSpreadBatchGapNs = 4 * kSecond;
// The crowd's area; everyone enters on (15, 15), inside it.
constexpr Box kCrowdBox{8, 8, 22, 22};
constexpr int kEchoPings = 3000;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[200];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

bool AllInWorld(const LoadGenerator& generator, const std::vector<int>& bots) {
    return std::all_of(bots.begin(), bots.end(), [&](int bot) { return generator.InWorld(bot); });
}

bool AllInBoxes(const LoadGenerator& generator, const std::vector<int>& bots) {
    return std::all_of(bots.begin(), bots.end(), [&](int bot) { return generator.InsideBox(bot); });
}

void SetAll(LoadGenerator& generator, const std::vector<int>& bots, const Behaviour& behaviour) {
    for (int bot : bots) {
        generator.SetBehaviour(bot, behaviour);
    }
}

// Loads compared with each other are measured in turns: a short window of
// each after the other, round after round, each load's windows taken
// together. A drift of the machine over the run, or a passing disturbance,
// then falls on all of them alike, where one long window after another
// would lay it on whichever came at that time.
struct Turns {
    const char* name = nullptr;  // null: not measured
    std::function<void()> begin = [] {};
    std::function<void()> end = [] {};
    load::Histogram latency;
    load::Counters counts;
    double cpuPercent = 0;  // the mean over the windows
    double wakeupsPerSecond = 0;
    long rssKb = 0;
    int windows = 0;

    void Add(const load::WindowUsage& usage, const LoadGenerator& generator) {
        latency.Merge(generator.Latency(Group::Crowd));
        const load::Counters& c = generator.Count();
        counts.stepsSent += c.stepsSent;
        counts.chatsSent += c.chatsSent;
        counts.expected += c.expected;
        counts.missed += c.missed;
        cpuPercent = (cpuPercent * windows + usage.cpuPercent) / (windows + 1);
        wakeupsPerSecond = (wakeupsPerSecond * windows + usage.wakeupsPerSecond) / (windows + 1);
        rssKb = usage.rssKb;
        ++windows;
    }

    Row ToRow(const std::string& load, int players) const {
        Row row;
        row.load = load;
        row.players = players;
        row.usage.cpuPercent = cpuPercent;
        row.usage.wakeupsPerSecond = wakeupsPerSecond;
        row.usage.rssKb = rssKb;
        row.hasUsage = true;
        row.SetLatency(latency);
        return row;
    }
};

// `seconds` of each load in all, in windows of about five seconds; each
// load is given a second to settle after it begins and before its window.
void MeasureInTurns(LoadGenerator& generator, int pid, int seconds, std::vector<Turns>& turns) {
    constexpr int kWindowSeconds = 5;
    const int rounds = std::max(1, seconds / kWindowSeconds);
    const int windowSeconds = std::max(1, seconds / rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Turns& turn : turns) {
            if (turn.name == nullptr) {
                continue;
            }
            if (round == 0) {
                Progress(turn.name);
            }
            turn.begin();
            generator.RunFor(1 * kSecond);
            const load::WindowUsage usage = Measure(generator, pid, windowSeconds);
            turn.Add(usage, generator);
            turn.end();
        }
    }
}

// What the goals read of the loads; -1 where a load gave no figure.
struct Figures {
    double floorP99 = -1;  // the quieter of the two echo floors
    double startupMs = -1;
    load::WindowUsage idle;
    load::WindowUsage crowd;
    double crowdP99 = -1;
    double polledP99 = -1;
    double healthBesideIdleMaxMs = -1;  // /healthz among idle HTTP connections
    double floodedP99 = -1;
    double againP99 = -1;       // the crowd alone once more: the run's noise
    double controlledP99 = -1;  // the crowd while the control socket is used
    double mixedP99 = -1;
    long mixedRssKb = 0;
    double spreadAloneCpu = 0;
    double crowdFloorP99 = -1;  // wake_fanout with as many threads as the crowd
    int64_t joinNs = -1;        // the newcomer's connect to record
    load::WaveResult wave;
    load::VillageResult village;
    std::vector<load::CurvePoint> curve;
    std::vector<load::StandingResult> standing;
    struct OnCores {
        int cores = 0;
        bool skipped = false;
        load::CurvePoint point;
    };
    std::vector<OnCores> cores;
    bool worldSkipped = false;
    load::SpreadWorldResult world;
    load::StoreWalkResult storeWalk;
    load::StoredArrivalsResult arrivals;
};

// One line of the goals: `figure` in `unit` must be at most `limit`; a
// remark, when there is one, follows on a line of its own.
struct Goal {
    std::string what;
    double figure;
    const char* unit;
    double limit;
    std::string remark;
    // Printed as skipped, with the reason in the remark.
    bool skipped = false;
};

// A ratio of two figures, -1 when the one below is missing.
double Ratio(double figure, double base) {
    return base > 0 ? figure / base : -1;
}

const load::CurvePoint* PointOf(const std::vector<load::CurvePoint>& curve, int players,
                                int tickMs) {
    for (const load::CurvePoint& point : curve) {
        if (point.players == players && point.tickMs == tickMs) {
            return &point;
        }
    }
    return nullptr;
}

// The crowds of the curve with the server's tick `tickMs`; the smallest
// also against the server without one. The limits in milliseconds and in
// % of a core are the wanted figures; beside them stands what wake_fanout,
// one thread per player and nothing else, took at the same size and tick in
// the same run, since no server of this design can do better than that, and
// the figures as multiples of it.
void CurveGoals(const std::vector<load::CurvePoint>& curve, int tickMs, std::vector<Goal>& goals) {
    auto lastNews = [](const std::string& size, const load::CurvePoint& point) {
        return Goal{size + ": pairs in sight last told a wrong cell",
                    static_cast<double>(point.lastWrong), "", 0, ""};
    };
    auto floorRemark = [](const load::CurvePoint& point) {
        return Format("wake_fanout at the same size and tick: %.1f %% of one core, p99 %.1f ms",
                      point.floorRow.usage.cpuPercent, point.floorRow.p99Ms);
    };
    auto againstFloor = [](const std::string& size, const load::CurvePoint& point) {
        return std::vector<Goal>{
            {size + ": server CPU as a multiple of wake_fanout's",
             Ratio(point.serverRow.usage.cpuPercent, point.floorRow.usage.cpuPercent), "x", 1.3,
             ""},
            {size + ": p99 as a multiple of wake_fanout's",
             Ratio(point.serverRow.p99Ms, point.floorRow.p99Ms), "x", 1.3, ""}};
    };
    auto add = [&](std::vector<Goal> more) { goals.insert(goals.end(), more.begin(), more.end()); };
    if (const load::CurvePoint* p = PointOf(curve, 150, tickMs)) {
        add({{"150 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%", 50,
              floorRemark(*p)},
             {"150 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", tickMs + 10.0,
              ""}});
        add(againstFloor("150 in one area", *p));
    }
    if (const load::CurvePoint* p = PointOf(curve, 500, tickMs)) {
        add({{"500 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", 50, ""},
             {"500 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%", 100,
              floorRemark(*p)},
             {"500 in one area: deliveries missing (folded apart)", static_cast<double>(p->missing),
              "", 0, ""},
             lastNews("500 in one area", *p)});
        add(againstFloor("500 in one area", *p));
    }
    if (const load::CurvePoint* p = PointOf(curve, 1000, tickMs)) {
        add({{"1000 in one area: p99 step to neighbour", p->serverRow.p99Ms, "ms", 100, ""},
             {"1000 in one area: server CPU, % of one core", p->serverRow.usage.cpuPercent, "%",
              150, floorRemark(*p)},
             lastNews("1000 in one area", *p)});
        add(againstFloor("1000 in one area", *p));
    }
    const load::CurvePoint* ticked = PointOf(curve, 50, tickMs);
    const load::CurvePoint* unticked = PointOf(curve, 50, 0);
    if (ticked && unticked && tickMs != 0) {
        goals.push_back({"50 in one area: p99 beyond the one without a tick",
                         ticked->serverRow.p99Ms - unticked->serverRow.p99Ms, "ms",
                         static_cast<double>(tickMs), ""});
    }
}

// What the crowd's steps may take beyond the server's tick, for which the
// news of a crowd wait: a few milliseconds of the machine's.
constexpr double kCrowdSlackMs = 5;

// Connections held open on the HTTP endpoint by someone who sends nothing,
// beside which the health probe must still be answered at once.
constexpr int kIdleHttpConnections = 100;
constexpr int kHealthAsks = 50;

// The crowds standing on the start block: what each player costs the
// server, what they cost it while they stand, and how long the slowest
// waited for its record.
void StandingGoals(const std::vector<load::StandingResult>& standing, std::vector<Goal>& goals) {
    for (const load::StandingResult& s : standing) {
        const std::string size = Format("standing %d", s.row.players);
        goals.insert(
            goals.end(),
            {{size + ": server memory a player", s.kbPerPlayer, "KB", 100, ""},
             {size + ": server CPU while they stand, % of one core", s.standingCpu, "%", 2, ""},
             {size + ": the wave's slowest connect to record", s.slowestMs, "ms", 2000,
              Format("the last record %.0f ms after the first connect", s.lastRecordMs)},
             {size + ": players past the client's 5 s", static_cast<double>(s.pastPatience), "", 0,
              ""}});
    }
}

// The crowd of 1,000 in one area on 2 and 4 cores: the p99 and CPU wanted
// of each; every size also with its last news right. A size the machine
// cannot give is skipped.
void CoresGoals(const Figures& f, const Options& options, std::vector<Goal>& goals) {
    struct Wanted {
        int cores;
        double p99Ms;
        double cpuPercent;  // -1: none wanted
    };
    constexpr Wanted kWanted[] = {{2, 50, 150}, {4, 30, -1}};
    for (const Figures::OnCores& c : f.cores) {
        const std::string size =
            Format("%d in one area on %d cores", options.coresPlayers, c.cores);
        if (c.skipped) {
            goals.push_back({size, -1, "", 0,
                             Format("the machine gives the server no %d processors of its own "
                                    "beside the load generator's",
                                    c.cores),
                             true});
            continue;
        }
        for (const Wanted& wanted : kWanted) {
            if (wanted.cores != c.cores) {
                continue;
            }
            goals.push_back({size + ": p99 step to neighbour", c.point.serverRow.p99Ms, "ms",
                             wanted.p99Ms, ""});
            if (wanted.cpuPercent > 0) {
                goals.push_back({size + ": server CPU, % of one core",
                                 c.point.serverRow.usage.cpuPercent, "%", wanted.cpuPercent, ""});
            }
        }
        goals.push_back({size + ": pairs in sight last told a wrong cell",
                         static_cast<double>(c.point.lastWrong), "", 0, ""});
    }
}

// The players spread over the world: their steps within a tick and 10 ms.
void WorldGoals(const Figures& f, const Options& options, int tickMs, std::vector<Goal>& goals) {
    if (options.world <= 0) {
        return;
    }
    const std::string what = Format("%d spread over the world on %d cores: p99 step to neighbour",
                                    options.world, options.worldCores);
    if (f.worldSkipped) {
        goals.push_back(
            {what, -1, "", 0,
             Format("the machine gives the server no %d processors of its own", options.worldCores),
             true});
        return;
    }
    goals.push_back({what, f.world.p99Ms, "ms", tickMs + 10.0,
                     Format("%d of %d in the world", f.world.inWorld, options.world)});
}

// What keeping the keyed characters costs: the walkers' CPU against the
// same load without a store, the save batches, and a keyed arrival's record
// against a guest's.
void StoreGoals(const Figures& f, const Options& options, std::vector<Goal>& goals) {
    if (options.storeWalkers > 0) {
        const load::StoreWalkResult& w = f.storeWalk;
        const std::string size = std::to_string(options.storeWalkers);
        goals.push_back({"store: " + size + " keyed walkers' CPU, SQLite over --db none",
                         w.cpuRatio, "x", 1.05,
                         Format("%.1f %% against %.1f %% of one core", w.storedRow.usage.cpuPercent,
                                w.noneRow.usage.cpuPercent)});
        goals.push_back(
            {"store: save batch p99 (" + size + " walking)",
             w.batches.Count() > 0 ? w.batches.PercentileMs(0.99) : -1, "ms", 50,
             Format("%llu batches timed from /metrics, p50 %.1f ms, p90 %.1f ms; "
                    "the server's own max %.1f ms",
                    static_cast<unsigned long long>(w.batches.Count()), w.batches.PercentileMs(0.5),
                    w.batches.PercentileMs(0.9), w.maxBatchMs)});
    }
    if (options.stored > 0) {
        // The keyed arrivals' figure against the guests' plus 20 ms.
        const load::StoredArrivalsResult& a = f.arrivals;
        const bool all = a.without == 0 && a.keyed.Count() > 0 && a.guests.Count() > 0;
        const std::string size = std::to_string(options.stored);
        for (const double fraction : {0.5, 0.99}) {
            const double guest = a.guests.PercentileMs(fraction);
            goals.push_back({Format("store: keyed arrival's record, %s (%s stored)",
                                    fraction < 0.9 ? "median" : "p99", size.c_str()),
                             all ? a.keyed.PercentileMs(fraction) : -1, "ms", guest + 20,
                             Format("a guest's %.1f ms + 20 ms", guest)});
        }
    }
}

std::vector<Goal> Goals(const Figures& f, const Options& options) {
    const int tickMs = options.curveTicks.empty() ? 0 : options.curveTicks.front();
    if (options.standingOnly) {
        std::vector<Goal> goals;
        StandingGoals(f.standing, goals);
        return goals;
    }
    if (options.scaleOnly) {
        std::vector<Goal> goals;
        StandingGoals(f.standing, goals);
        CurveGoals(f.curve, tickMs, goals);
        CoresGoals(f, options, goals);
        WorldGoals(f, options, tickMs, goals);
        return goals;
    }
    if (options.storeOnly) {
        std::vector<Goal> goals;
        StoreGoals(f, options, goals);
        return goals;
    }
    std::vector<Goal> goals = {
        {"idle: server CPU, % of one core", f.idle.cpuPercent, "%", 1, ""},
        {"idle: wake-ups per second", f.idle.wakeupsPerSecond, "/s", 50, ""},
        {"crowd: p99 step to neighbour (tick + " + Format("%.0f", kCrowdSlackMs) + " ms)",
         f.crowdP99, "ms", tickMs + kCrowdSlackMs, ""},
        {"crowd: p99 as a multiple of the floor's", f.crowdP99 / f.floorP99, "x", 20, ""},
        {"crowd: p99 as a multiple of wake_fanout's (same size)",
         Ratio(f.crowdP99, f.crowdFloorP99), "x", 1.3, ""},
        {"crowd: server CPU, % of one core", f.crowd.cpuPercent, "%", 150, ""},
    };
    if (options.httpPolls > 0) {
        goals.push_back({"crowd: p99 with the page polled, as a multiple of without",
                         Ratio(f.polledP99, f.crowdP99), "x", 1.1, ""});
        goals.push_back({"http: slowest /healthz beside " + std::to_string(kIdleHttpConnections) +
                             " idle connections",
                         f.healthBesideIdleMaxMs, "ms", 100, ""});
    }
    // Past the server's processors the two loads queue behind each other,
    // and the ratio says more about the machine than about the server.
    const std::string cores = Format(
        "the crowd alone %.0f %% and the spread alone %.0f %% of one core, on %zu cores for the "
        "server",
        f.crowd.cpuPercent, f.spreadAloneCpu, options.serverCpus.size());
    if (options.controlCommands > 0) {
        goals.push_back({"control: crowd p99 with control commands, as a multiple of alone",
                         Ratio(f.controlledP99, f.crowdP99), "x", 1.2,
                         Format("the crowd alone again: %.2f x", Ratio(f.againP99, f.crowdP99))});
    }
    goals.insert(goals.end(),
                 {
                     {"flood: crowd p99 as a multiple of the crowd alone",
                      Ratio(f.floodedP99, f.crowdP99), "x", 1.2, ""},
                     {"1000: crowd p99 as a multiple of the crowd alone",
                      Ratio(f.mixedP99, f.crowdP99), "x", 1.5, cores},
                     {"leave: newcomer's record after its connect",
                      f.joinNs >= 0 ? static_cast<double>(f.joinNs) / 1e6 : -1, "ms", 100, ""},
                     {"start-up: listening after the start", f.startupMs, "ms", 300, ""},
                 });
    if (options.wave > 0) {
        goals.push_back({"wave: slowest connect to record", f.wave.slowestMs, "ms", 2000, ""});
        goals.push_back({"wave: players past the client's 5 s",
                         static_cast<double>(f.wave.pastPatience), "", 0, ""});
    }
    if (options.village > 0) {
        goals.push_back({"village: last record after the first connect", f.village.lastRecordMs,
                         "ms", 5000, ""});
        goals.push_back({"village: p99 step to neighbour while dispersing", f.village.walkRow.p99Ms,
                         "ms", 100, ""});
        goals.push_back({"village: deliveries missing while dispersing (folded apart)",
                         static_cast<double>(f.village.missing), "", 0, ""});
    }
    CurveGoals(f.curve, tickMs, goals);
    StandingGoals(f.standing, goals);
    CoresGoals(f, options, goals);
    WorldGoals(f, options, tickMs, goals);
    StoreGoals(f, options, goals);
    const long rssKb = std::max(f.idle.rssKb, f.mixedRssKb);
    goals.push_back(
        {"memory: resident with 1000 players", static_cast<double>(rssKb) / 1024, "MB", 150, ""});
    return goals;
}

// The loads, in the order Run gives them; each adds its rows and figures,
// and is false when the run cannot go on.
class LoadRun {
  public:
    explicit LoadRun(const Options& options)
        : options_(options),
          serverCommand_(TickedCommand(options)),
          fresh_{serverCommand_, options.log},
          curveFresh_{options.server, options.log} {}

    bool Run() {
        if (options_.standingOnly) {
            return Standing();
        }
        if (options_.scaleOnly) {
            return Standing() && CostCurve() && Cores() && World();
        }
        if (options_.storeOnly) {
            return Store();
        }
        return EchoFloor() && LoginWave() && StartUp() && Crowd() && CrowdInTurns() &&
               SpreadSetUp() && Idle() && SpreadAlone() && CrowdAmongSpread() && LeaveAndJoin() &&
               Fighters() && Stop() && Village() && Standing() && Store() && CostCurve() &&
               Cores() && World() && CrowdFloor() && EchoFloorAgain();
    }

    void Print() const {
        std::printf("\n");
        load::PrintTable(rows_, figures_.floorP99);
        std::printf(
            "\nfloor p99 %.3f ms; framing errors %llu, connections closed by the server %llu,"
            " failed connects %llu\n",
            figures_.floorP99, static_cast<unsigned long long>(framingErrors_),
            static_cast<unsigned long long>(closedByServer_),
            static_cast<unsigned long long>(connectFailures_));
        std::printf("\ngoals:\n");
        for (const Goal& goal : Goals(figures_, options_)) {
            if (goal.skipped) {
                load::PrintSkipped(goal.what, goal.remark);
                continue;
            }
            load::PrintGoal(goal.what, goal.figure, goal.unit, goal.limit);
            if (!goal.remark.empty()) {
                std::printf("    (%s)\n", goal.remark.c_str());
            }
        }
    }

  private:
    bool EchoFloor() {
        Progress("floor: loopback echo round trips");
        load::Histogram floor;
        if (!load::MeasureEchoFloor(options_.serverCpus, kEchoPings, floor)) {
            std::fprintf(stderr, "the echo floor could not be measured\n");
            return false;
        }
        Row row;
        row.load = "floor: bare loopback echo round trip";
        row.players = 1;
        row.SetLatency(floor);
        row.note = "7 bytes there and back, 3000 pings";
        rows_.push_back(row);
        figures_.floorP99 = floor.PercentileMs(0.99);
        return true;
    }

    bool LoginWave() {
        if (options_.wave <= 0) {
            return true;
        }
        if (!load::RunLoginWave(fresh_, options_.wave, options_.generatorThreads, figures_.wave)) {
            return false;
        }
        rows_.push_back(figures_.wave.row);
        return true;
    }

    // The server for the loads up to the stop. The operator's endpoint is on
    // for the whole run (its snapshot is taken throughout); it is polled only
    // in the crowd's polled turns.
    bool StartUp() {
        std::vector<std::string> http;
        if (options_.httpPolls > 0) {
            httpPort_ = load::FreePort();
            http = {"--http", "127.0.0.1:" + std::to_string(httpPort_)};
        }
        if (options_.controlCommands > 0) {
            controlPath_ = "/tmp/gwa-bench-control." + std::to_string(std::random_device{}());
            http.insert(http.end(), {"--control", controlPath_});
        }
        if (!server_.StartListening(serverCommand_, http, options_.log)) {
            return false;
        }
        figures_.startupMs = static_cast<double>(load::NowNs() - server_.StartNs()) / 1e6;
        pid_ = server_.Pid();
        Row row;
        row.load = "start-up";
        row.note = Format("listening %.1f ms after the program's start (port %u)",
                          figures_.startupMs, server_.Port());
        rows_.push_back(row);
        generator_ = std::make_unique<LoadGenerator>(server_.Port(), options_.connectWindow,
                                                     options_.generatorThreads);
        generator_->PlayKeyed(static_cast<uint32_t>(options_.keySeed));
        return true;
    }

    // The crowd gets into the world and spreads over its area.
    bool Crowd() {
        LoadGenerator& generator = *generator_;
        Progress("crowd: connecting");
        crowdWalk_.walk = true;
        crowdWalk_.box = kCrowdBox;
        crowdWalk_.chatMs = 10000;
        for (int i = 0; i < options_.crowd; ++i) {
            crowd_.push_back(generator.AddBot(Group::Crowd, Behaviour{}));
        }
        if (!generator.RunUntil([&] { return AllInWorld(generator, crowd_); }, 300 * kSecond)) {
            std::fprintf(stderr, "the crowd did not get into the world\n");
            return false;
        }
        // Everyone enters on (15, 15). Before any measurement the crowd
        // spreads over its area, each to a cell of its own choosing, as its
        // random walk would in the end: otherwise the first measurement sees
        // a crowd still bunched at the entry, with more neighbours in sight
        // and fewer coming into or going out of it than every later one, and
        // the rows compared with it would measure the walk's spreading as
        // much as their load.
        Progress("crowd: spreading over its area");
        for (int bot : crowd_) {
            const int x =
                kCrowdBox.x0 + static_cast<int>(random_() % (kCrowdBox.x1 - kCrowdBox.x0 + 1));
            const int y =
                kCrowdBox.y0 + static_cast<int>(random_() % (kCrowdBox.y1 - kCrowdBox.y0 + 1));
            Behaviour settle;
            settle.walk = true;
            settle.box = Box{x, y, x, y};
            settle.stepMs = options_.setupStepMs;
            generator.SetBehaviour(bot, settle);
        }
        if (!generator.RunUntil([&] { return AllInBoxes(generator, crowd_); }, 60 * kSecond)) {
            std::fprintf(stderr, "the crowd did not spread over its area\n");
            return false;
        }
        Progress("crowd: walking and chatting");
        SetAll(generator, crowd_, crowdWalk_);
        generator.RunFor(3 * kSecond);
        return true;
    }

    // The crowd alone, the crowd while browsers poll the status page, and
    // the crowd with a modified client among it (one connection after
    // another sends steps as fast as its socket takes them, and is closed),
    // measured in turns; the crowd alone once more among them shows how far
    // two measurements of the same load differ in this run. Their rows come
    // after the idle players' (see Idle).
    bool CrowdInTurns() {
        std::vector<Turns> turns(5);
        Turns& alone = turns[0];
        alone.name = "crowd: walking and chatting";
        Turns& polled = turns[1];
        load::PagePoller poller;
        if (options_.httpPolls > 0) {
            if (!load::HttpAnswers200(httpPort_, "/healthz", 2000)) {
                std::fprintf(stderr, "the server's HTTP endpoint does not answer on port %u\n",
                             httpPort_);
                return false;
            }
            polled.name = "crowd: with the status page polled";
            polled.begin = [&] { poller.Start(httpPort_, options_.httpPolls); };
            polled.end = [&] { poller.Stop(); };
        }
        Turns& again = turns[2];
        again.name = "crowd: alone again";
        Turns& flooded = turns[3];
        std::unique_ptr<load::Flooder> flooder;
        int floods = 0;
        flooded.name = "crowd: one flooding connection among it";
        flooded.begin = [&] { flooder = std::make_unique<load::Flooder>(server_.Port()); };
        flooded.end = [&] {
            floods += flooder->Stop();
            flooder.reset();
        };
        // An operator's script on the control socket: the commands spread
        // evenly over the turn's windows (each with its second to settle).
        Turns& controlled = turns[4];
        std::unique_ptr<load::Controller> controller;
        load::Controller::Counts commands;
        if (options_.controlCommands > 0) {
            const int rounds = std::max(1, options_.measureSeconds / 5);
            const int seconds = rounds * (std::max(1, options_.measureSeconds / rounds) + 1);
            const double perSecond = static_cast<double>(options_.controlCommands) / seconds;
            controlled.name = "crowd: with control commands";
            controlled.begin = [&, perSecond] {
                controller = std::make_unique<load::Controller>(controlPath_, perSecond);
            };
            controlled.end = [&] {
                const load::Controller::Counts counts = controller->Stop();
                commands.answered += counts.answered;
                commands.failed += counts.failed;
                controller.reset();
            };
        }
        MeasureInTurns(*generator_, pid_, options_.measureSeconds, turns);

        Row crowdRow = alone.ToRow(
            std::to_string(options_.crowd) + " in one 15x15 area, step 250 ms, chat 10 s",
            options_.crowd);
        crowdRow.note = DeliveryNote(alone.counts);
        figures_.crowd = crowdRow.usage;
        figures_.crowdP99 = crowdRow.p99Ms;
        crowdRows_.push_back(crowdRow);
        if (options_.httpPolls > 0) {
            Row polledRow = polled.ToRow(
                "  the same, /api/state polled " + std::to_string(options_.httpPolls) + "/s",
                options_.crowd);
            const load::Histogram answers = poller.Answers();
            polledRow.note =
                Format("%llu answers (p99 %.2f ms), %llu failed; ",
                       static_cast<unsigned long long>(answers.Count()), answers.PercentileMs(0.99),
                       static_cast<unsigned long long>(poller.Failures())) +
                DeliveryNote(polled.counts);
            figures_.polledP99 = polledRow.p99Ms;
            crowdRows_.push_back(polledRow);
        }
        Row againRow = again.ToRow("  the crowd alone again (the run's noise)", options_.crowd);
        againRow.note = DeliveryNote(again.counts);
        figures_.againP99 = againRow.p99Ms;
        crowdRows_.push_back(againRow);
        if (options_.controlCommands > 0) {
            Row controlRow = controlled.ToRow("  the same, control commands sent", options_.crowd);
            controlRow.note = Format("%llu commands answered, %llu failed; ",
                                     static_cast<unsigned long long>(commands.answered),
                                     static_cast<unsigned long long>(commands.failed)) +
                              DeliveryNote(controlled.counts);
            figures_.controlledP99 = controlRow.p99Ms;
            crowdRows_.push_back(controlRow);
        }
        if (options_.httpPolls > 0) {
            crowdRows_.push_back(HealthBesideIdle());
        }
        Row floodRow = flooded.ToRow("one flooding connection in the crowd", options_.crowd + 1);
        floodRow.note =
            std::to_string(floods) + " flooding connections; " + DeliveryNote(flooded.counts);
        figures_.floodedP99 = floodRow.p99Ms;
        crowdRows_.push_back(floodRow);
        return true;
    }

    // /healthz asked while others hold connections to the endpoint open and
    // send nothing, the crowd walking meanwhile: what a liveness probe sees
    // under that attack.
    Row HealthBesideIdle() {
        Progress("http: /healthz beside idle connections");
        uint64_t failures = 0;
        const load::Histogram answers = load::HealthBesideIdleConnections(
            httpPort_, kIdleHttpConnections, kHealthAsks, 1000, failures);
        Row row;
        row.load =
            "  /healthz beside " + std::to_string(kIdleHttpConnections) + " idle HTTP connections";
        row.SetLatency(answers);
        row.againstFloor = false;
        row.note =
            Format("%llu answers, %llu failed", static_cast<unsigned long long>(answers.Count()),
                   static_cast<unsigned long long>(failures));
        figures_.healthBesideIdleMaxMs = failures > 0 || answers.Count() == 0 ? -1 : row.maxMs;
        return row;
    }

    // The others join and walk off to places of their own, well out of the
    // crowd's sight, at a pace a little below the quickest the server
    // allows: this is set-up.
    bool SpreadSetUp() {
        LoadGenerator& generator = *generator_;
        Progress("spread: connecting and walking off");
        SetAll(generator, crowd_, Behaviour{});
        for (int i = 0; i < options_.spread; ++i) {
            const int x = 55 + static_cast<int>(random_() % 181);
            const int y = 55 + static_cast<int>(random_() % 181);
            Behaviour walk;
            walk.walk = true;
            walk.box = Box{x - 10, y - 10, x + 10, y + 10};
            spreadWalk_.push_back(walk);
            walk.stepMs = options_.setupStepMs;
            spread_.push_back(generator.AddBot(Group::Spread, walk));
            // Everyone enters on (15, 15), among the crowd: kSpreadBatch at a
            // time, so that the server never has hundreds walking off in one
            // area. There it would fall so far behind that a player's steps
            // reach it bunched beyond its allowance and some are refused, and
            // the generator's idea of where those players stand would be
            // wrong for good (steps are relative).
            if (spread_.size() % kSpreadBatch == 0) {
                generator.RunFor(kSpreadBatchGapNs);
            }
        }
        if (!generator.RunUntil([&] { return AllInBoxes(generator, spread_); }, 600 * kSecond)) {
            std::fprintf(stderr, "the spread players did not reach their places\n");
            return false;
        }
        SetAll(generator, spread_, Behaviour{});
        return true;
    }

    // Everyone connected and standing still; then the crowd's rows,
    // measured before the spread players came.
    bool Idle() {
        Progress("idle");
        generator_->RunFor(3 * kSecond);
        Row row;
        row.load = "connected idle players";
        row.players = options_.crowd + options_.spread;
        row.usage = Measure(*generator_, pid_, options_.idleSeconds);
        row.hasUsage = true;
        figures_.idle = row.usage;
        rows_.push_back(row);
        rows_.insert(rows_.end(), crowdRows_.begin(), crowdRows_.end());
        return true;
    }

    // The spread walkers by themselves, out of the crowd's sight while it
    // stands still: with the crowd alone, what the two cost apart, and so
    // whether together they fit the server's processors.
    bool SpreadAlone() {
        LoadGenerator& generator = *generator_;
        Progress("spread walkers alone");
        for (size_t i = 0; i < spread_.size(); ++i) {
            generator.SetBehaviour(spread_[i], spreadWalk_[i]);
        }
        generator.RunFor(3 * kSecond);
        Row row;
        row.load = std::to_string(options_.spread) + " spread, walking, the crowd still";
        row.players = options_.spread;
        row.usage = Measure(generator, pid_, std::max(1, options_.measureSeconds / 2));
        row.hasUsage = true;
        row.SetLatency(generator.Latency(Group::Spread));
        row.note = DeliveryNote(generator.Count());
        figures_.spreadAloneCpu = row.usage.cpuPercent;
        rows_.push_back(row);
        return true;
    }

    bool CrowdAmongSpread() {
        LoadGenerator& generator = *generator_;
        Progress("crowd among the spread walkers");
        SetAll(generator, crowd_, crowdWalk_);
        generator.RunFor(3 * kSecond);
        Row row;
        row.load = "the " + std::to_string(options_.crowd) + " above + " +
                   std::to_string(options_.spread) + " spread, walking";
        row.players = options_.crowd + options_.spread;
        row.usage = Measure(generator, pid_, options_.measureSeconds);
        row.hasUsage = true;
        row.SetLatency(generator.Latency(Group::Crowd));
        row.note = "the crowd's steps; " + DeliveryNote(generator.Count());
        figures_.mixedP99 = row.p99Ms;
        figures_.mixedRssKb = row.usage.rssKb;
        rows_.push_back(row);
        Row spreadRow;
        spreadRow.load = "  the same run, the spread walkers' steps";
        spreadRow.SetLatency(generator.Latency(Group::Spread));
        rows_.push_back(spreadRow);
        return true;
    }

    // Departures while the load goes on: one wave, and a newcomer at once.
    bool LeaveAndJoin() {
        LoadGenerator& generator = *generator_;
        Progress("leave and join");
        const int threadsBefore = load::ThreadCount(pid_);
        for (int i = 0; i < options_.leave; ++i) {
            generator.Leave(spread_[i]);
        }
        const int newcomer = generator.AddBot(Group::Other, Behaviour{});
        const int64_t leftAt = load::NowNs();
        int64_t threadsGoneNs = -1;
        generator.RunUntil(
            [&] {
                if (threadsGoneNs < 0 &&
                    load::ThreadCount(pid_) <= threadsBefore - options_.leave + 1) {
                    threadsGoneNs = load::NowNs() - leftAt;
                }
                return generator.InWorld(newcomer) && threadsGoneNs >= 0;
            },
            30 * kSecond);
        Row row;
        row.load = "players leave at the same moment, one joins";
        row.players = options_.leave;
        figures_.joinNs = generator.JoinNs(newcomer);
        row.note = figures_.joinNs >= 0 ? Format("newcomer's record %.1f ms after its connect; ",
                                                 static_cast<double>(figures_.joinNs) / 1e6)
                                        : "no record for the newcomer within 30 s; ";
        row.note += threadsGoneNs >= 0 ? Format("their threads ended within %.0f ms",
                                                static_cast<double>(threadsGoneNs) / 1e6)
                                       : "their threads had not all ended after 30 s";
        rows_.push_back(row);
        return true;
    }

    // Fighters in pairs on the revival block, where the dead come back at
    // once; everyone else stands still.
    bool Fighters() {
        LoadGenerator& generator = *generator_;
        SetAll(generator, crowd_, Behaviour{});
        for (size_t i = options_.leave; i < spread_.size(); ++i) {
            generator.SetBehaviour(spread_[i], Behaviour{});
        }
        if (options_.fighters <= 0) {
            return true;
        }
        Progress("fighters");
        std::vector<int> fighters;
        const int first = generator.BotCount();
        for (int i = 0; i < options_.fighters; ++i) {
            Behaviour fight;
            fight.walk = true;
            fight.box = Box{protocol::kRevivalBlock.x, protocol::kRevivalBlock.y,
                            protocol::kRevivalBlock.x, protocol::kRevivalBlock.y};
            fight.stepMs = options_.setupStepMs;
            fight.fightPartner = first + (i ^ 1);
            fighters.push_back(generator.AddBot(Group::Other, fight));
        }
        generator.RunUntil([&] { return AllInBoxes(generator, fighters); }, 120 * kSecond);
        generator.RunFor(2 * kSecond);
        Row row;
        row.load = "fighters in pairs on the revival block";
        row.players = options_.fighters;
        row.usage = Measure(generator, pid_, options_.measureSeconds);
        row.hasUsage = true;
        const load::Counters& count = generator.Count();
        row.note =
            Format("%llu hits taken, %llu deaths, %llu revivals; %d in all",
                   static_cast<unsigned long long>(count.hitsTaken),
                   static_cast<unsigned long long>(count.deaths),
                   static_cast<unsigned long long>(count.revivals),
                   options_.crowd + options_.spread - options_.leave + 1 + options_.fighters);
        rows_.push_back(row);
        return true;
    }

    bool Stop() {
        Progress("stop");
        framingErrors_ = generator_->Count().framingErrors;
        closedByServer_ = generator_->Count().closedByServer;
        connectFailures_ = generator_->Count().connectFailures;
        const long stopMs = server_.Stop(60000);
        Row row;
        row.load = "stop: 0 typed on the console";
        row.note =
            stopMs >= 0 ? Format("ended %ld ms later", stopMs) : "still running after 60 s: killed";
        rows_.push_back(row);
        return true;
    }

    bool Village() {
        if (options_.village <= 0) {
            return true;
        }
        if (!load::RunVillage(fresh_, options_.village, options_.villageSeconds,
                              options_.generatorThreads, figures_.village)) {
            return false;
        }
        rows_.push_back(figures_.village.waveRow);
        rows_.push_back(figures_.village.walkRow);
        return true;
    }

    // Each crowd on a fresh server.
    bool Standing() {
        for (int size : options_.standing) {
            load::StandingResult result;
            if (!load::RunStanding(fresh_, size, options_.standingWindow, options_.standingSeconds,
                                   options_.generatorThreads, result)) {
                return false;
            }
            rows_.push_back(result.row);
            figures_.standing.push_back(result);
        }
        return true;
    }

    // Keyed characters kept: the walkers on two fresh servers, the arrivals
    // on a third. Their bots' keys come from the run's --keyed seed, or 1.
    bool Store() {
        const uint32_t seed = static_cast<uint32_t>(options_.keySeed != 0 ? options_.keySeed : 1);
        if (options_.storeWalkers > 0) {
            if (!load::RunStoreWalk(fresh_, options_.storeWalkers, options_.storeSeconds,
                                    options_.generatorThreads, seed, figures_.storeWalk)) {
                return false;
            }
            rows_.push_back(figures_.storeWalk.storedRow);
            rows_.push_back(figures_.storeWalk.noneRow);
        }
        if (options_.stored > 0) {
            if (!load::RunStoredArrivals(fresh_, options_.stored, options_.arrivals, seed,
                                         figures_.arrivals)) {
                return false;
            }
            rows_.push_back(figures_.arrivals.keyedRow);
            rows_.push_back(figures_.arrivals.guestRow);
        }
        return true;
    }

    // On a fresh server for each tick; each size's rows together, the
    // server's at each tick and then the floors'.
    bool CostCurve() {
        for (int tick : options_.curveTicks) {
            if (!load::RunCostCurve(curveFresh_, options_.serverCpus, options_.curve,
                                    options_.curveSeconds, tick, options_.generatorThreads,
                                    figures_.curve)) {
                return false;
            }
        }
        for (int size : options_.curve) {
            for (const load::CurvePoint& point : figures_.curve) {
                if (point.players == size) {
                    rows_.push_back(point.serverRow);
                }
            }
            for (const load::CurvePoint& point : figures_.curve) {
                if (point.players == size) {
                    rows_.push_back(point.floorRow);
                }
            }
        }
        if (const load::CurvePoint* point =
                PointOf(figures_.curve, options_.crowd, CrowdTick(options_))) {
            figures_.crowdFloorP99 = point->floor.latency.PercentileMs(0.99);
        }
        return true;
    }

    // The crowd of the cost curve's biggest size on 2, 4 and 8 processors,
    // each on a fresh server.
    bool Cores() {
        for (int cores : options_.cores) {
            Figures::OnCores onCores;
            onCores.cores = cores;
            std::vector<int> cpus;
            if (!load::CoresFor(cores, options_.coresCpus, cpus)) {
                onCores.skipped = true;
            } else if (!load::RunCrowdOnCores(fresh_, cpus, options_.coresPlayers,
                                              options_.curveSeconds, CrowdTick(options_),
                                              options_.generatorThreads, onCores.point)) {
                return false;
            } else {
                rows_.push_back(onCores.point.serverRow);
            }
            figures_.cores.push_back(onCores);
        }
        return true;
    }

    // The players spread over the world, on a fresh server.
    bool World() {
        if (options_.world <= 0) {
            return true;
        }
        std::vector<int> cpus;
        if (!load::CoresFor(options_.worldCores, options_.coresCpus, cpus)) {
            figures_.worldSkipped = true;
            return true;
        }
        if (!load::RunSpreadWorld(fresh_, cpus, options_.world, options_.measureSeconds,
                                  options_.generatorThreads, figures_.world)) {
            return false;
        }
        rows_.push_back(figures_.world.row);
        return true;
    }

    // The tick of every server but the curve's: the first of the curve's.
    static int CrowdTick(const Options& options) {
        return options.curveTicks.empty() ? 0 : options.curveTicks.front();
    }
    static std::vector<std::string> TickedCommand(const Options& options) {
        std::vector<std::string> command = options.server;
        command.push_back("--tick-ms");
        command.push_back(std::to_string(CrowdTick(options)));
        return command;
    }

    // The crowd's floor: wake_fanout with as many threads, in this run,
    // unless the curve had the crowd's size.
    bool CrowdFloor() {
        if (figures_.crowdFloorP99 >= 0) {
            return true;
        }
        Progress("wake_fanout for the crowd");
        const load::FanOutResult floor = load::MeasureWakeFanOut(
            options_.crowd, options_.measureSeconds, options_.serverCpus, CrowdTick(options_));
        Row row;
        row.load = "  wake_fanout, " + std::to_string(options_.crowd) + " threads, tick " +
                   std::to_string(CrowdTick(options_)) + " ms";
        row.players = options_.crowd;
        row.SetLatency(floor.latency);
        rows_.push_back(row);
        figures_.crowdFloorP99 = floor.latency.PercentileMs(0.99);
        return true;
    }

    // The floor once more, to show how much the machine's noise moved it.
    bool EchoFloorAgain() {
        load::Histogram floor;
        if (load::MeasureEchoFloor(options_.serverCpus, kEchoPings, floor)) {
            Row row;
            row.load = "floor again, after the loads";
            row.players = 1;
            row.SetLatency(floor);
            rows_.push_back(row);
            // The quieter of the two is the floor: noise only ever adds.
            figures_.floorP99 = std::min(figures_.floorP99, row.p99Ms);
        }
        return true;
    }

    const Options& options_;
    const std::vector<std::string> serverCommand_;
    const load::FreshServer fresh_;
    // The curve adds each tick itself.
    const load::FreshServer curveFresh_;
    load::ServerProcess server_;
    int pid_ = -1;
    uint16_t httpPort_ = 0;
    std::string controlPath_;
    std::unique_ptr<LoadGenerator> generator_;
    std::mt19937 random_{7};
    Behaviour crowdWalk_;
    std::vector<int> crowd_;
    std::vector<int> spread_;
    std::vector<Behaviour> spreadWalk_;
    uint64_t framingErrors_ = 0;
    uint64_t closedByServer_ = 0;
    uint64_t connectFailures_ = 0;
    std::vector<Row> crowdRows_;
    std::vector<Row> rows_;
    Figures figures_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = load::ParseOptions(argc, argv);
    LoadRun run(options);
    if (!run.Run()) {
        return 1;
    }
    run.Print();
    return 0;
}
