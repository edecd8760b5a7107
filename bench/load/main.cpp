// Drives the server through the loads of its performance goals in one run
// and prints the figures: a loopback echo floor, a login wave, start-up,
// idle players, a crowded area (in turns: alone, with its status page
// polled, alone again, with a flooding connection in it), many walkers
// spread over the world by themselves and then with the crowd among them, a
// wave of departures with one newcomer, fighters,
// the stop; then, each on a fresh server, the village at a launch and the
// cost curve of a crowd in one area with the floor of one thread per player
// (wake_fanout) at each size.
//
//   load_generator [options] -- server command ...
//
// The server command gets "--port N" appended (a free port) and is started
// as a child; bench/run-server gives it pinned to two cores.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/load/Cpus.h"
#include "bench/load/CurveGoals.h"
#include "bench/load/EchoFloor.h"
#include "bench/load/Flooder.h"
#include "bench/load/LoadGenerator.h"
#include "bench/load/Measure.h"
#include "bench/load/PagePoller.h"
#include "bench/load/ProcessStats.h"
#include "bench/load/Report.h"
#include "bench/load/ScaleLoads.h"
#include "bench/load/ServerProcess.h"

namespace {

using load::Behaviour;
using load::Box;
using load::DeliveryNote;
using load::FreePort;
using load::Group;
using load::LoadGenerator;
using load::Measure;
using load::Progress;
using load::Row;

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// The spread players join and walk off this many at a time, this long apart:
// long enough for a batch to leave the crowd's area before the next comes.
constexpr size_t kSpreadBatch = 50;
constexpr int64_t kSpreadBatchGapNs = 4 * kSecond;

struct Options {
    std::vector<std::string> server;
    std::vector<int> serverCpus{0, 1};
    std::string log = "/dev/null";
    int crowd = 150;
    int spread = 850;
    int leave = 200;
    int fighters = 40;
    int measureSeconds = 20;
    int idleSeconds = 10;
    // The listen queue holds a wave: every bot of a load connects at once.
    int connectWindow = 1000;
    // Walking into place a little slower than the server lets anyone (5
    // steps a second): steps keep their phase, so single intervals come out
    // a little shorter or longer, and a pace of exactly 5 a second would in
    // the end run the server's allowance out; a refused step puts the
    // generator's idea of where its player stands wrong for good.
    uint32_t setupStepMs = 220;
    int wave = 1000;
    int village = 500;
    int villageSeconds = 20;
    std::vector<int> curve{50, 150, 300, 500, 1000};
    int curveSeconds = 10;
    // The server's tick for each run of the curve: the default, then none.
    std::vector<int> curveTicks{20, 0};
    // Requests a second to the status page's /api/state during a second
    // measurement of the crowd; 0 for none.
    int httpPolls = 100;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: load_generator [--log FILE] [--server-cpus 0,1] [--crowd N] [--spread N]\n"
                 "                      [--leave N] [--fighters N] [--measure-seconds S]\n"
                 "                      [--idle-seconds S] [--connect-window N] [--wave N]\n"
                 "                      [--village N] [--village-seconds S] [--curve N,N,...]\n"
                 "                      [--curve-seconds S] [--http-polls N] -- server ...\n");
    std::exit(2);
}

// "50,150,300,500": crowd sizes from 2 up; "none" for no curve.
bool ParseSizes(const char* text, std::vector<int>& sizes) {
    sizes.clear();
    if (std::strcmp(text, "none") == 0) {
        return true;
    }
    for (const char* at = text;;) {
        char* next = nullptr;
        const long size = std::strtol(at, &next, 10);
        if (next == at || size < 2 || size > 60000) {
            return false;
        }
        sizes.push_back(static_cast<int>(size));
        if (*next == '\0') {
            return true;
        }
        if (*next != ',') {
            return false;
        }
        at = next + 1;
    }
}

Options Parse(int argc, char** argv) {
    Options options;
    int i = 1;
    auto number = [&]() {
        if (i + 1 >= argc) {
            Usage();
        }
        return std::atoi(argv[++i]);
    };
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            options.server.assign(argv + i + 1, argv + argc);
            break;
        } else if (word == "--log" && i + 1 < argc) {
            options.log = argv[++i];
        } else if (word == "--server-cpus" && i + 1 < argc) {
            if (!load::ParseCpuList(argv[++i], options.serverCpus)) {
                Usage();
            }
        } else if (word == "--crowd") {
            options.crowd = number();
        } else if (word == "--spread") {
            options.spread = number();
        } else if (word == "--leave") {
            options.leave = number();
        } else if (word == "--fighters") {
            options.fighters = number() / 2 * 2;
        } else if (word == "--measure-seconds") {
            options.measureSeconds = number();
        } else if (word == "--idle-seconds") {
            options.idleSeconds = number();
        } else if (word == "--connect-window") {
            options.connectWindow = number();
        } else if (word == "--wave") {
            options.wave = number();
        } else if (word == "--village") {
            options.village = number();
        } else if (word == "--village-seconds") {
            options.villageSeconds = number();
        } else if (word == "--curve" && i + 1 < argc) {
            if (!ParseSizes(argv[++i], options.curve)) {
                Usage();
            }
        } else if (word == "--curve-ticks" && i + 1 < argc) {
            if (!load::ParseCpuList(argv[++i], options.curveTicks)) {
                Usage();
            }
        } else if (word == "--curve-seconds") {
            options.curveSeconds = number();
        } else if (word == "--http-polls") {
            options.httpPolls = number();
        } else {
            Usage();
        }
    }
    if (options.server.empty()) {
        Usage();
    }
    options.leave = std::min(options.leave, options.spread);
    return options;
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

    void Add(const load::ProcessUsage& usage, const LoadGenerator& generator) {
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
            const load::ProcessUsage usage = Measure(generator, pid, windowSeconds);
            turn.Add(usage, generator);
            turn.end();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    std::vector<Row> rows;

    Progress("floor: loopback echo round trips");
    load::Histogram floor;
    if (!load::MeasureEchoFloor(options.serverCpus, 3000, floor)) {
        std::fprintf(stderr, "the echo floor could not be measured\n");
        return 1;
    }
    Row floorRow;
    floorRow.load = "floor: bare loopback echo round trip";
    floorRow.players = 1;
    floorRow.SetLatency(floor);
    floorRow.note = "7 bytes there and back, 3000 pings";
    rows.push_back(floorRow);
    double floorP99 = floor.PercentileMs(0.99);

    const load::FreshServer fresh{options.server, options.log};
    load::WaveResult wave;
    if (options.wave > 0) {
        if (!load::RunLoginWave(fresh, options.wave, wave)) {
            return 1;
        }
        rows.push_back(wave.row);
    }

    const uint16_t port = FreePort();
    if (port == 0) {
        std::fprintf(stderr, "no free loopback port for the server\n");
        return 1;
    }
    std::vector<std::string> command = options.server;
    command.push_back("--port");
    command.push_back(std::to_string(port));
    // The operator's endpoint is on for the whole run (its snapshot is taken
    // throughout); it is polled only in the crowd's polled turns.
    const uint16_t httpPort = options.httpPolls > 0 ? FreePort() : 0;
    if (options.httpPolls > 0) {
        command.push_back("--http");
        command.push_back("127.0.0.1:" + std::to_string(httpPort));
    }
    load::ServerProcess server;
    if (!server.Start(command, options.log)) {
        std::fprintf(stderr, "the server could not be started\n");
        return 1;
    }
    while (!load::IsListening(port) && server.Running() &&
           load::NowNs() - server.StartNs() < 10 * kSecond) {
        usleep(200);
    }
    if (!load::IsListening(port)) {
        std::fprintf(stderr, "the server is not listening on port %u\n", port);
        return 1;
    }
    const double startupMs = static_cast<double>(load::NowNs() - server.StartNs()) / 1e6;
    const int pid = server.Pid();
    Row startRow;
    startRow.load = "start-up";
    char note[200];
    std::snprintf(note, sizeof note, "listening %.1f ms after the program's start (port %u)",
                  startupMs, port);
    startRow.note = note;
    rows.push_back(startRow);

    LoadGenerator generator(port, options.connectWindow);
    std::mt19937 random(7);

    // The crowd alone: everyone starts on (15, 15), inside its area.
    Progress("crowd: connecting");
    const Box crowdBox{8, 8, 22, 22};
    Behaviour crowdWalk;
    crowdWalk.walk = true;
    crowdWalk.box = crowdBox;
    crowdWalk.chatMs = 10000;
    std::vector<int> crowd;
    for (int i = 0; i < options.crowd; ++i) {
        crowd.push_back(generator.AddBot(Group::Crowd, Behaviour{}));
    }
    if (!generator.RunUntil([&] { return AllInWorld(generator, crowd); }, 300 * kSecond)) {
        std::fprintf(stderr, "the crowd did not get into the world\n");
        return 1;
    }
    // Everyone enters on (15, 15). Before any measurement the crowd spreads
    // over its area, each to a cell of its own choosing, as its random walk
    // would in the end: otherwise the first measurement sees a crowd still
    // bunched at the entry, with more neighbours in sight and fewer coming
    // into or going out of it than every later one, and the rows compared
    // with it would measure the walk's spreading as much as their load.
    Progress("crowd: spreading over its area");
    for (int bot : crowd) {
        const int x = crowdBox.x0 + static_cast<int>(random() % (crowdBox.x1 - crowdBox.x0 + 1));
        const int y = crowdBox.y0 + static_cast<int>(random() % (crowdBox.y1 - crowdBox.y0 + 1));
        Behaviour settle;
        settle.walk = true;
        settle.box = Box{x, y, x, y};
        settle.stepMs = options.setupStepMs;
        generator.SetBehaviour(bot, settle);
    }
    if (!generator.RunUntil([&] { return AllInBoxes(generator, crowd); }, 60 * kSecond)) {
        std::fprintf(stderr, "the crowd did not spread over its area\n");
        return 1;
    }
    Progress("crowd: walking and chatting");
    SetAll(generator, crowd, crowdWalk);
    generator.RunFor(3 * kSecond);

    // The crowd alone, the crowd while browsers poll the status page, and
    // the crowd with a modified client among it (one connection after
    // another sends steps as fast as its socket takes them, and is closed),
    // measured in turns; the crowd alone once more among them shows how far
    // two measurements of the same load differ in this run.
    std::vector<Turns> turns(4);
    Turns& alone = turns[0];
    alone.name = "crowd: walking and chatting";
    Turns& polled = turns[1];
    load::PagePoller poller;
    if (options.httpPolls > 0) {
        if (!load::HttpAnswers200(httpPort, "/healthz", 2000)) {
            std::fprintf(stderr, "the server's HTTP endpoint does not answer on port %u\n",
                         httpPort);
            return 1;
        }
        polled.name = "crowd: with the status page polled";
        polled.begin = [&] { poller.Start(httpPort, options.httpPolls); };
        polled.end = [&] { poller.Stop(); };
    } else {
        polled.name = nullptr;
    }
    Turns& again = turns[2];
    again.name = "crowd: alone again";
    Turns& flooded = turns[3];
    std::unique_ptr<load::Flooder> flooder;
    int floods = 0;
    flooded.name = "crowd: one flooding connection among it";
    flooded.begin = [&] { flooder = std::make_unique<load::Flooder>(port); };
    flooded.end = [&] {
        floods += flooder->Stop();
        flooder.reset();
    };
    MeasureInTurns(generator, pid, options.measureSeconds, turns);

    Row crowdRow =
        alone.ToRow(std::to_string(options.crowd) + " in one 15x15 area, step 250 ms, chat 10 s",
                    options.crowd);
    crowdRow.note = DeliveryNote(alone.counts);
    const double crowdAloneP99 = crowdRow.p99Ms;
    Row polledRow;
    if (options.httpPolls > 0) {
        polledRow = polled.ToRow(
            "  the same, /api/state polled " + std::to_string(options.httpPolls) + "/s",
            options.crowd);
        const load::Histogram answers = poller.Answers();
        std::snprintf(note, sizeof note, "%llu answers (p99 %.2f ms), %llu failed; ",
                      static_cast<unsigned long long>(answers.Count()), answers.PercentileMs(0.99),
                      static_cast<unsigned long long>(poller.Failures()));
        polledRow.note = note + DeliveryNote(polled.counts);
    }
    Row againRow = again.ToRow("  the crowd alone again (the run's noise)", options.crowd);
    againRow.note = DeliveryNote(again.counts);
    Row floodRow = flooded.ToRow("one flooding connection in the crowd", options.crowd + 1);
    floodRow.note =
        std::to_string(floods) + " flooding connections; " + DeliveryNote(flooded.counts);

    // The others join and walk off to places of their own, well out of the
    // crowd's sight, at a pace a little below the quickest the server allows:
    // this is set-up.
    Progress("spread: connecting and walking off");
    SetAll(generator, crowd, Behaviour{});
    std::vector<int> spread;
    std::vector<Behaviour> spreadWalk;
    for (int i = 0; i < options.spread; ++i) {
        const int x = 55 + static_cast<int>(random() % 181);
        const int y = 55 + static_cast<int>(random() % 181);
        Behaviour walk;
        walk.walk = true;
        walk.box = Box{x - 10, y - 10, x + 10, y + 10};
        spreadWalk.push_back(walk);
        walk.stepMs = options.setupStepMs;
        spread.push_back(generator.AddBot(Group::Spread, walk));
        // Everyone enters on (15, 15), among the crowd: kSpreadBatch at a
        // time, so that the server never has hundreds walking off in one
        // area. There it would fall so far behind that a player's steps
        // reach it bunched beyond its allowance and some are refused, and
        // the generator's idea of where those players stand would be wrong
        // for good (steps are relative).
        if (spread.size() % kSpreadBatch == 0) {
            generator.RunFor(kSpreadBatchGapNs);
        }
    }
    if (!generator.RunUntil([&] { return AllInBoxes(generator, spread); }, 600 * kSecond)) {
        std::fprintf(stderr, "the spread players did not reach their places\n");
        return 1;
    }
    SetAll(generator, spread, Behaviour{});

    Progress("idle");
    generator.RunFor(3 * kSecond);
    Row idleRow;
    idleRow.load = "connected idle players";
    idleRow.players = options.crowd + options.spread;
    idleRow.usage = Measure(generator, pid, options.idleSeconds);
    idleRow.hasUsage = true;
    rows.push_back(idleRow);
    rows.push_back(crowdRow);
    if (options.httpPolls > 0) {
        rows.push_back(polledRow);
    }
    rows.push_back(againRow);
    rows.push_back(floodRow);

    // The spread walkers by themselves, out of the crowd's sight while it
    // stands still: with the crowd alone, what the two cost apart, and so
    // whether together they fit the server's processors.
    Progress("spread walkers alone");
    for (size_t i = 0; i < spread.size(); ++i) {
        generator.SetBehaviour(spread[i], spreadWalk[i]);
    }
    generator.RunFor(3 * kSecond);
    Row spreadAloneRow;
    spreadAloneRow.load = std::to_string(options.spread) + " spread, walking, the crowd still";
    spreadAloneRow.players = options.spread;
    spreadAloneRow.usage = Measure(generator, pid, std::max(1, options.measureSeconds / 2));
    spreadAloneRow.hasUsage = true;
    spreadAloneRow.SetLatency(generator.Latency(Group::Spread));
    spreadAloneRow.note = DeliveryNote(generator.Count());
    rows.push_back(spreadAloneRow);

    Progress("crowd among the spread walkers");
    SetAll(generator, crowd, crowdWalk);
    generator.RunFor(3 * kSecond);
    Row mixedRow;
    mixedRow.load = "the " + std::to_string(options.crowd) + " above + " +
                    std::to_string(options.spread) + " spread, walking";
    mixedRow.players = options.crowd + options.spread;
    mixedRow.usage = Measure(generator, pid, options.measureSeconds);
    mixedRow.hasUsage = true;
    mixedRow.SetLatency(generator.Latency(Group::Crowd));
    mixedRow.note = "the crowd's steps; " + DeliveryNote(generator.Count());
    rows.push_back(mixedRow);
    Row spreadRow;
    spreadRow.load = "  the same run, the spread walkers' steps";
    spreadRow.SetLatency(generator.Latency(Group::Spread));
    rows.push_back(spreadRow);

    // Departures while the load goes on: one wave, and a newcomer at once.
    Progress("leave and join");
    const int threadsBefore = load::ThreadCount(pid);
    for (int i = 0; i < options.leave; ++i) {
        generator.Leave(spread[i]);
    }
    const int newcomer = generator.AddBot(Group::Other, Behaviour{});
    const int64_t leftAt = load::NowNs();
    int64_t threadsGoneNs = -1;
    generator.RunUntil(
        [&] {
            if (threadsGoneNs < 0 && load::ThreadCount(pid) <= threadsBefore - options.leave + 1) {
                threadsGoneNs = load::NowNs() - leftAt;
            }
            return generator.InWorld(newcomer) && threadsGoneNs >= 0;
        },
        30 * kSecond);
    Row leaveRow;
    leaveRow.load = "players leave at the same moment, one joins";
    leaveRow.players = options.leave;
    const int64_t joinNs = generator.JoinNs(newcomer);
    if (joinNs >= 0) {
        std::snprintf(note, sizeof note, "newcomer's record %.1f ms after its connect; ",
                      static_cast<double>(joinNs) / 1e6);
    } else {
        std::snprintf(note, sizeof note, "no record for the newcomer within 30 s; ");
    }
    leaveRow.note = note;
    if (threadsGoneNs >= 0) {
        std::snprintf(note, sizeof note, "their threads ended within %.0f ms",
                      static_cast<double>(threadsGoneNs) / 1e6);
    } else {
        std::snprintf(note, sizeof note, "their threads had not all ended after 30 s");
    }
    leaveRow.note += note;
    rows.push_back(leaveRow);

    // Fighters in pairs on the revival block, where the dead come back at
    // once; everyone else stands still.
    SetAll(generator, crowd, Behaviour{});
    for (size_t i = options.leave; i < spread.size(); ++i) {
        generator.SetBehaviour(spread[i], Behaviour{});
    }
    Row fightRow;
    if (options.fighters > 0) {
        Progress("fighters");
        std::vector<int> fighters;
        const int first = generator.BotCount();
        for (int i = 0; i < options.fighters; ++i) {
            Behaviour fight;
            fight.walk = true;
            fight.box = Box{15, 58, 15, 58};
            fight.stepMs = options.setupStepMs;
            fight.fightPartner = first + (i ^ 1);
            fighters.push_back(generator.AddBot(Group::Other, fight));
        }
        generator.RunUntil([&] { return AllInBoxes(generator, fighters); }, 120 * kSecond);
        generator.RunFor(2 * kSecond);
        fightRow.load = "fighters in pairs on the revival block";
        fightRow.players = options.fighters;
        fightRow.usage = Measure(generator, pid, options.measureSeconds);
        fightRow.hasUsage = true;
        const load::Counters& count = generator.Count();
        std::snprintf(note, sizeof note, "%llu hits taken, %llu deaths, %llu revivals; %d in all",
                      static_cast<unsigned long long>(count.hitsTaken),
                      static_cast<unsigned long long>(count.deaths),
                      static_cast<unsigned long long>(count.revivals),
                      options.crowd + options.spread - options.leave + 1 + options.fighters);
        fightRow.note = note;
        rows.push_back(fightRow);
    }

    Progress("stop");
    const uint64_t framingErrors = generator.Count().framingErrors;
    const uint64_t closedByServer = generator.Count().closedByServer;
    const uint64_t connectFailures = generator.Count().connectFailures;
    const long stopMs = server.Stop(60000);
    Row stopRow;
    stopRow.load = "stop: 0 typed on the console";
    if (stopMs >= 0) {
        std::snprintf(note, sizeof note, "ended %ld ms later", stopMs);
    } else {
        std::snprintf(note, sizeof note, "still running after 60 s: killed");
    }
    stopRow.note = note;
    rows.push_back(stopRow);

    load::VillageResult village;
    if (options.village > 0) {
        if (!load::RunVillage(fresh, options.village, options.villageSeconds, village)) {
            return 1;
        }
        rows.push_back(village.waveRow);
        rows.push_back(village.walkRow);
    }
    std::vector<load::CurvePoint> curve;
    for (int tick : options.curveTicks) {
        if (!load::RunCostCurve(fresh, options.serverCpus, options.curve, options.curveSeconds,
                                tick, curve)) {
            return 1;
        }
    }
    // Each size's rows together: the server at each tick, then the floors.
    for (int size : options.curve) {
        for (const load::CurvePoint& point : curve) {
            if (point.players == size) {
                rows.push_back(point.serverRow);
            }
        }
        for (const load::CurvePoint& point : curve) {
            if (point.players == size) {
                rows.push_back(point.floorRow);
            }
        }
    }
    // The crowd's floor: wake_fanout with as many threads, in this run.
    double crowdFloorP99 = -1;
    for (const load::CurvePoint& point : curve) {
        if (point.players == options.crowd) {
            crowdFloorP99 = point.floor.latency.PercentileMs(0.99);
        }
    }
    if (crowdFloorP99 < 0) {
        Progress("wake_fanout for the crowd");
        const load::FanOutResult crowdFloor =
            load::MeasureWakeFanOut(options.crowd, options.measureSeconds, options.serverCpus, 0);
        Row crowdFloorRow;
        crowdFloorRow.load = "  wake_fanout, " + std::to_string(options.crowd) + " threads";
        crowdFloorRow.players = options.crowd;
        crowdFloorRow.SetLatency(crowdFloor.latency);
        rows.push_back(crowdFloorRow);
        crowdFloorP99 = crowdFloor.latency.PercentileMs(0.99);
    }

    // The floor once more, to show how much the machine's noise moved it.
    load::Histogram floorAgain;
    if (load::MeasureEchoFloor(options.serverCpus, 3000, floorAgain)) {
        Row floorAgainRow;
        floorAgainRow.load = "floor again, after the loads";
        floorAgainRow.players = 1;
        floorAgainRow.SetLatency(floorAgain);
        rows.push_back(floorAgainRow);
        // The quieter of the two is the floor: noise only ever adds.
        floorP99 = std::min(floorP99, floorAgainRow.p99Ms);
    }

    std::printf("\n");
    load::PrintTable(rows, floorP99);
    std::printf(
        "\nfloor p99 %.3f ms; framing errors %llu, connections closed by the server %llu,"
        " failed connects %llu\n",
        floorP99, static_cast<unsigned long long>(framingErrors),
        static_cast<unsigned long long>(closedByServer),
        static_cast<unsigned long long>(connectFailures));
    std::printf("\ngoals:\n");
    load::PrintGoal("idle: server CPU, % of one core", idleRow.usage.cpuPercent, "%", 1);
    load::PrintGoal("idle: wake-ups per second", idleRow.usage.wakeupsPerSecond, "/s", 50);
    load::PrintGoal("crowd: p99 step to neighbour", crowdRow.p99Ms, "ms", 2);
    load::PrintGoal("crowd: p99 as a multiple of the floor's", crowdRow.p99Ms / floorP99, "x", 20);
    load::PrintGoal("crowd: p99 as a multiple of wake_fanout's (same size)",
                    crowdFloorP99 > 0 ? crowdRow.p99Ms / crowdFloorP99 : -1, "x", 1.3);
    load::PrintGoal("crowd: server CPU, % of one core", crowdRow.usage.cpuPercent, "%", 150);
    if (options.httpPolls > 0) {
        load::PrintGoal("crowd: p99 with the page polled, as a multiple of without",
                        crowdAloneP99 > 0 ? polledRow.p99Ms / crowdAloneP99 : -1, "x", 1.1);
    }
    load::PrintGoal("flood: crowd p99 as a multiple of the crowd alone",
                    crowdAloneP99 > 0 ? floodRow.p99Ms / crowdAloneP99 : -1, "x", 1.2);
    load::PrintGoal("1000: crowd p99 as a multiple of the crowd alone",
                    crowdAloneP99 > 0 ? mixedRow.p99Ms / crowdAloneP99 : -1, "x", 1.5);
    // Past the server's processors the two loads queue behind each other,
    // and the ratio says more about the machine than about the server.
    std::printf(
        "    (the crowd alone %.0f %% and the spread alone %.0f %% of one core, on %zu "
        "cores for the server)\n",
        crowdRow.usage.cpuPercent, spreadAloneRow.usage.cpuPercent, options.serverCpus.size());
    load::PrintGoal("leave: newcomer's record after its connect",
                    joinNs >= 0 ? static_cast<double>(joinNs) / 1e6 : -1, "ms", 100);
    load::PrintGoal("start-up: listening after the start", startupMs, "ms", 300);
    if (options.wave > 0) {
        load::PrintGoal("wave: slowest connect to record", wave.slowestMs, "ms", 2000);
        load::PrintGoal("wave: players past the client's 5 s", wave.pastPatience, "", 0);
    }
    if (options.village > 0) {
        load::PrintGoal("village: last record after the first connect", village.lastRecordMs, "ms",
                        5000);
        load::PrintGoal("village: p99 step to neighbour while dispersing", village.walkRow.p99Ms,
                        "ms", 100);
        load::PrintGoal("village: deliveries missing while dispersing (folded apart)",
                        static_cast<double>(village.missing), "", 0);
    }
    if (!options.curveTicks.empty()) {
        load::PrintCurveGoals(curve, options.curveTicks.front());
    }
    const double rssMb =
        static_cast<double>(std::max(idleRow.usage.rssKb, mixedRow.usage.rssKb)) / 1024;
    load::PrintGoal("memory: resident with 1000 players", rssMb, "MB", 150);
    return 0;
}
