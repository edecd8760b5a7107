#include "bench/load/ScaleLoads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/load/Cpus.h"
#include "bench/load/LoadGenerator.h"
#include "bench/load/Measure.h"
#include "bench/load/ProcessStats.h"
#include "bench/load/ServerProcess.h"
#include "bench/load/StoreLoads.h"
#include "protocol/Constants.h"
#include "protocol/GameRules.h"
#include "protocol/Terrain.h"
#include "server/core/WorldMapFile.h"

namespace load {
namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// How long the real client waits for its connection and record.
constexpr int64_t kClientPatienceNs = 5 * kSecond;
constexpr int64_t kWaveTimeoutNs = 30 * kSecond;
// The spread over the world: every player's character stored beforehand on
// a cell of its own, under keys of kWorldKeySeed, and arriving through a
// connect window of kWorldBatch.
constexpr uint32_t kWorldKeySeed = 37;
constexpr int kWorldBatch = 100;
constexpr int64_t kWorldArrivalNs = 300 * kSecond;
// Draws for the cells at most this many times the players, so that a map
// with too little open ground ends the row with a message, not a hang.
constexpr int kWorldDrawsEach = 100;
// Once all are in, they stand still for rounds of kWorldSettleNs until
// every one is told right where the others stand, or kWorldSettleRounds
// have passed.
constexpr int64_t kWorldSettleNs = 6 * kSecond;
constexpr int kWorldSettleRounds = 5;
// Everyone starts on this block.
constexpr int kStartBlock = protocol::kStartBlock.x;
// kStartBlock takes only x and is used for both axes, so the build stops if the two ever differ.
static_assert(protocol::kStartBlock.x == protocol::kStartBlock.y);

// The world map's tiles as the server started from the same folder reads
// them: the first "worlddata" in the places it looks. Empty without one:
// every block is open then, to the server as here.
std::vector<uint16_t> ServersWorldMap() {
    std::vector<uint16_t> tiles;
    for (const std::string& place : core::WorldMapPlaces("")) {
        if (protocol::ReadWorldData(place + "/" + protocol::kWorldDataFile, tiles)) {
            break;
        }
    }
    return tiles;
}

// Whether a character may stand on (x, y) and step to each of its eight
// neighbours: all nine within the steps' range and none a wall. A stored
// character on a cell it may not stand on is put on the start block, and a
// wall in its box would refuse its steps.
bool OpenBox(const std::vector<uint16_t>& tiles, int x, int y) {
    if (x - 1 < protocol::kMoveMin || x + 1 > protocol::kMoveMax || y - 1 < protocol::kMoveMin ||
        y + 1 > protocol::kMoveMax) {
        return false;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const size_t at = static_cast<size_t>(y + dy) * protocol::kWorldCells + (x + dx);
            if (at < tiles.size() && protocol::IsBlockingTile(tiles[at])) {
                return false;
            }
        }
    }
    return true;
}

// `count` cells, each of its own, drawn at random over the whole world
// among those with an open box around them; false when too few were found.
bool OpenCells(int count, std::vector<protocol::Block>& cells) {
    const std::vector<uint16_t> tiles = ServersWorldMap();
    std::mt19937 random(13);
    std::uniform_int_distribution<int> along(protocol::kMoveMin + 1, protocol::kMoveMax - 1);
    std::set<std::pair<int, int>> taken;
    cells.clear();
    for (int64_t draws = 0; static_cast<int>(cells.size()) < count &&
                            draws < static_cast<int64_t>(count) * kWorldDrawsEach;
         ++draws) {
        const int x = along(random);
        const int y = along(random);
        if (OpenBox(tiles, x, y) && taken.insert({x, y}).second) {
            cells.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        }
    }
    return static_cast<int>(cells.size()) == count;
}

// "1,000" for 1000.
std::string WithThousands(int number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in "12345" that is at i =
        // 2, with 3 left, giving "12,345". The test for i > 0 keeps "100" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

bool StartFresh(const FreshServer& fresh, const char* load, ServerProcess& server, uint16_t& port) {
    // Each load has its own log name, so the servers started one after another do not share a file
    // with the main one.
    if (!server.StartListening(fresh.command, {}, LogFor(fresh.log, load))) {
        return false;
    }
    port = server.Port();
    return true;
}

bool AllInWorld(const LoadGenerator& generator, const std::vector<int>& bots) {
    return std::all_of(bots.begin(), bots.end(), [&](int bot) { return generator.InWorld(bot); });
}

// Connect-to-record of every bot; those without a record count as late.
Histogram JoinTimes(const LoadGenerator& generator, const std::vector<int>& bots, int& late,
                    int& without) {
    Histogram joins;
    late = 0;
    without = 0;
    for (int bot : bots) {
        const int64_t join = generator.JoinNs(bot);
        // A bot without a record raises both counts but adds nothing to the histogram, so the
        // percentiles describe only those that got in.
        if (join < 0) {
            ++without;
            ++late;
            continue;
        }
        joins.Add(join);
        // The comparison adds 1 or 0; a join of exactly 5 s is still in time.
        late += join > kClientPatienceNs;
    }
    return joins;
}

// The crowd's steps measured `seconds`; then everyone still for longer than
// any news take, what each was told last checked, and the walk resumed.
CurvePoint MeasureCrowd(LoadGenerator& generator, int pid, const std::vector<int>& crowd,
                        const Behaviour& walk, int tickMs, int seconds, const std::string& load) {
    CurvePoint point;
    point.players = static_cast<int>(crowd.size());
    point.tickMs = tickMs;
    point.serverRow.load = load;
    point.serverRow.players = point.players;
    point.serverRow.usage = Measure(generator, pid, seconds);
    point.serverRow.hasUsage = true;
    point.serverRow.SetLatency(generator.Latency(Group::Crowd));
    point.missing = generator.Count().missed;
    point.folded = generator.Count().folded;
    point.serverRow.note = DeliveryNote(generator.Count());
    for (int bot : crowd) {
        generator.SetBehaviour(bot, Behaviour{});
    }
    generator.RunFor(1 * kSecond);
    const LoadGenerator::LastPositions last = generator.CheckLastPositions();
    point.lastChecked = last.checked;
    point.lastWrong = last.wrong;
    char note[200];
    std::snprintf(note, sizeof note, "; last news wrong for %llu of %llu pairs in sight",
                  static_cast<unsigned long long>(last.wrong),
                  static_cast<unsigned long long>(last.checked));
    point.serverRow.note += note;
    for (int bot : crowd) {
        generator.SetBehaviour(bot, walk);
    }
    return point;
}

// A fresh server with --max-players raised to `players` and a margin for
// the leaving ones and `extra` options, every thread of it kept on `cpus`, and the calling
// thread (and so the load generator's shards, made after it) on the others.
// The caller gives its own processors back with RestoreCpus.
bool StartPinned(const FreshServer& fresh, const char* load, int players,
                 const std::vector<int>& cpus, std::vector<std::string> extra,
                 ServerProcess& server) {
    const int most = std::min(players + players / 10 + 10, 65535);
    extra.push_back("--max-players");
    extra.push_back(std::to_string(most));
    if (!server.StartListening(fresh.command, extra, LogFor(fresh.log, load))) {
        return false;
    }
    // Twice: a thread started meanwhile by one not yet moved is moved too.
    if (!PinProcessTo(server.Pid(), cpus) || !PinProcessTo(server.Pid(), cpus)) {
        std::fprintf(stderr, "the server could not be kept on its processors\n");
        return false;
    }
    PinCallerTo(AllowedCpusBut(cpus));
    return true;
}

std::string CpuText(const std::vector<int>& cpus) {
    std::string text;
    for (int cpu : cpus) {
        text += (text.empty() ? "" : ",") + std::to_string(cpu);
    }
    return text;
}

}  // namespace

bool CoresFor(int cores, const std::vector<int>& pool, std::vector<int>& cpus) {
    cpus.clear();
    for (int cpu : pool) {
        if (static_cast<int>(cpus.size()) < cores &&
            std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) {
            cpus.push_back(cpu);
        }
    }
    if (static_cast<int>(cpus.size()) < cores) {
        return false;
    }
    // The load generator needs processors of its own beside them.
    const std::vector<int> rest = AllowedCpusBut(cpus);
    return std::none_of(rest.begin(), rest.end(), [&](int cpu) {
        return std::find(cpus.begin(), cpus.end(), cpu) != cpus.end();
    });
}

bool RunCrowdOnCores(const FreshServer& fresh, const std::vector<int>& cpus, int players,
                     int seconds, int tickMs, int threads, CurvePoint& out) {
    char note[200];
    std::snprintf(note, sizeof note, "cores: %d in one area on %zu cores (%s)", players,
                  cpus.size(), CpuText(cpus).c_str());
    Progress(note);
    const std::vector<int> own = AllowedCpus();
    ServerProcess server;
    if (!StartPinned(fresh, "cores", players, cpus, {}, server)) {
        return false;
    }
    bool done = false;
    {
        LoadGenerator generator(server.Port(), players, threads);
        Behaviour walk;
        walk.walk = true;
        walk.box = Box{8, 8, 22, 22};
        walk.chatMs = 10000;
        std::vector<int> crowd;
        for (int i = 0; i < players; ++i) {
            crowd.push_back(generator.AddBot(Group::Crowd, walk));
        }
        if (generator.RunUntil([&] { return AllInWorld(generator, crowd); }, 120 * kSecond)) {
            // Off the start block and over the area, as the curve's crowd is.
            generator.RunFor(5 * kSecond);
            std::snprintf(note, sizeof note, "cores: %d in one 15x15 area on %zu cores", players,
                          cpus.size());
            out = MeasureCrowd(generator, server.Pid(), crowd, walk, tickMs, seconds, note);
            done = true;
        } else {
            std::fprintf(stderr, "the crowd of %d on %zu cores did not get into the world\n",
                         players, cpus.size());
        }
    }
    PinCallerTo(own);
    server.Stop(60000);
    return done;
}

bool RunSpreadWorld(const FreshServer& fresh, const std::vector<int>& cpus, int players,
                    int seconds, int threads, SpreadWorldResult& out) {
    char note[400];
    std::snprintf(note, sizeof note, "world: %s stored over the world, arriving keyed",
                  WithThousands(players).c_str());
    Progress(note);
    std::vector<protocol::Block> cells;
    if (!OpenCells(players, cells)) {
        std::fprintf(stderr, "the world has no %d open cells for its players\n", players);
        return false;
    }
    TemporaryFolder folder;
    if (folder.Path().empty()) {
        std::fprintf(stderr, "no temporary folder for the store\n");
        return false;
    }
    const std::string db = folder.Path() + "/world.db";
    const int64_t fillStart = NowNs();
    if (!FillStore(db, players, kWorldKeySeed, cells)) {
        return false;
    }
    const double fillSeconds = static_cast<double>(NowNs() - fillStart) / 1e9;
    const std::vector<int> own = AllowedCpus();
    ServerProcess server;
    if (!StartPinned(fresh, "world", players, cpus, {"--db", db}, server)) {
        return false;
    }
    {
        LoadGenerator generator(server.Port(), kWorldBatch, threads);
        generator.PlayKeyed(kWorldKeySeed);
        std::vector<int> bots;
        std::vector<Behaviour> walks;
        const int64_t start = NowNs();
        for (const protocol::Block& cell : cells) {
            // Around its cell at the client's pace once all are in: walking
            // faster, any moment the server is behind would leave steps held
            // there for long after it.
            Behaviour walk;
            walk.walk = true;
            walk.box = Box{cell.x - 1, cell.y - 1, cell.x + 1, cell.y + 1};
            walks.push_back(walk);
            // Standing until then: the arrivals cost the server what the
            // measurement does.
            Behaviour stand;
            stand.box = walk.box;
            bots.push_back(generator.AddBot(Group::Spread, stand));
        }
        const bool allArrived = generator.RunUntil(
            [&] {
                return std::all_of(bots.begin(), bots.end(), [&](int bot) {
                    return generator.InWorld(bot) || generator.Gone(bot);
                });
            },
            kWorldArrivalNs);
        const double setUpSeconds = static_cast<double>(NowNs() - start) / 1e9;
        const int inPlace = static_cast<int>(std::count_if(
            bots.begin(), bots.end(), [&](int bot) { return generator.InsideBox(bot); }));
        // Everyone still until the news of every arrival is in, so that the
        // window opens on the world the bots think they see.
        for (int bot : bots) {
            generator.SetBehaviour(bot, Behaviour{});
        }
        LoadGenerator::LastPositions settled;
        int rounds = 0;
        do {
            generator.RunFor(kWorldSettleNs);
            settled = generator.CheckLastPositions();
        } while (settled.wrong > 0 && ++rounds < kWorldSettleRounds);
        int inWorld = 0;
        for (size_t i = 0; i < bots.size(); ++i) {
            inWorld += generator.InWorld(bots[i]);
            // Each walks at random around its place, at the client's pace.
            generator.SetBehaviour(bots[i], walks[i]);
        }
        generator.RunFor(3 * kSecond);
        const uint64_t refusedInSetUp = generator.Count().placesCorrected;
        out.row.load = "world: " + WithThousands(players) + " spread, walking at 250 ms on " +
                       std::to_string(cpus.size()) + " cores";
        out.row.players = inWorld;
        out.row.usage = Measure(generator, server.Pid(), seconds);
        out.row.hasUsage = true;
        out.row.SetLatency(generator.Latency(Group::Spread));
        out.inWorld = inWorld;
        const Counters count = generator.Count();
        std::snprintf(note, sizeof note,
                      "%d in the world (%d on their own cells after %.1f s of arrivals%s, the "
                      "store filled in %.1f s; then wrong for %llu of %llu pairs in sight), "
                      "%llu refused or failed connects or closed, steps refused: %llu in the "
                      "set-up, %llu measured; ",
                      inWorld, inPlace, setUpSeconds, allArrived ? "" : ", not all", fillSeconds,
                      static_cast<unsigned long long>(settled.wrong),
                      static_cast<unsigned long long>(settled.checked),
                      static_cast<unsigned long long>(count.connectFailures) +
                          static_cast<unsigned long long>(count.closedByServer),
                      static_cast<unsigned long long>(refusedInSetUp),
                      static_cast<unsigned long long>(count.placesCorrected - refusedInSetUp));
        out.row.note = note + DeliveryNote(generator.Count());
        out.p99Ms = out.row.p99Ms;
        // Everyone still, then what each was told last of those in its sight.
        for (int bot : bots) {
            generator.SetBehaviour(bot, Behaviour{});
        }
        generator.RunFor(1 * kSecond);
        const LoadGenerator::LastPositions last = generator.CheckLastPositions();
        std::snprintf(note, sizeof note, "; last news wrong for %llu of %llu pairs in sight",
                      static_cast<unsigned long long>(last.wrong),
                      static_cast<unsigned long long>(last.checked));
        out.row.note += note;
    }
    PinCallerTo(own);
    server.Stop(120000);
    return true;
}

// The log of a fresh server next to the main one: "bench-server.log" gives
// "bench-server-wave.log"; /dev/null stays /dev/null.
std::string LogFor(const std::string& log, const char* load) {
    if (log == "/dev/null") {
        return log;
    }
    const size_t dot = log.rfind('.');
    const size_t slash = log.rfind('/');
    // A dot counts only in the file's own name: in "logs.d/bench" it comes before the slash, so
    // the result is "logs.d/bench-wave".
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasDot ? log.substr(0, dot) : log;
    return base + "-" + load + (hasDot ? log.substr(dot) : "");
}

bool RunLoginWave(const FreshServer& fresh, int players, int threads, WaveResult& out) {
    Progress("login wave: connecting at the same moment");
    ServerProcess server;
    uint16_t port = 0;
    if (!StartFresh(fresh, "wave", server, port)) {
        return false;
    }
    // Every connection under way at once, as players after a restart.
    LoadGenerator generator(port, players, threads);
    std::vector<int> wave;
    // Measures how long it takes merely to issue the connects, so that the note shows how close to
    // "at once" the wave came.
    const int64_t start = NowNs();
    for (int i = 0; i < players; ++i) {
        wave.push_back(generator.AddBot(Group::Other, Behaviour{}));
    }
    const double issuedMs = static_cast<double>(NowNs() - start) / 1e6;
    // Running into the timeout is no failure of the run: JoinTimes counts the bots that are still
    // without a record.
    generator.RunUntil([&] { return AllInWorld(generator, wave); }, kWaveTimeoutNs);

    int without = 0;
    const Histogram joins = JoinTimes(generator, wave, out.pastPatience, without);
    out.row.load = WithThousands(players) + " connect at once: connect to record";
    out.row.players = players;
    out.row.SetLatency(joins);
    // These are login times, so a multiple of the floor's p99, which is a step's latency, would
    // mean nothing.
    out.row.againstFloor = false;
    char note[200];
    std::snprintf(note, sizeof note,
                  "connects issued within %.0f ms; %d past 5 s, %d without a record in 30 s; "
                  "%llu failed connects",
                  issuedMs, out.pastPatience, without,
                  static_cast<unsigned long long>(generator.Count().connectFailures));
    out.row.note = note;
    // With a record missing there is no true slowest join, and -1 makes PrintGoal call it missed.
    out.slowestMs = without > 0 ? -1 : joins.MaxMs();
    server.Stop(60000);
    return true;
}

bool RunVillage(const FreshServer& fresh, int players, int seconds, int threads,
                VillageResult& out) {
    Progress("village at a launch: connecting at once and walking off");
    ServerProcess server;
    uint16_t port = 0;
    if (!StartFresh(fresh, "village", server, port)) {
        return false;
    }
    LoadGenerator generator(port, players, threads);
    // A fixed seed gives the village the same places on each run with the same standard library,
    // so that runs can be compared.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_real_distribution<double> distance(20, 60);
    ProcessSample first;
    ProcessSample second;
    // Sampled before the first connect, so the usage in walkRow includes the cost of the logins.
    SampleProcess(server.Pid(), first);
    generator.ResetMeasurements();
    // Opened before any bot exists, because the first to arrive walk while others are still
    // connecting.
    generator.OpenWindow();
    std::vector<int> village;
    const int64_t start = NowNs();
    for (int i = 0; i < players; ++i) {
        // A place of its own in any direction from the start block, as far as
        // the world's edge allows; each walks there from its record on.
        const double a = angle(random);
        const double r = distance(random);
        // At an angle of 0 and a distance of 20 this is 20 blocks from the start in x and none in
        // y. The limits stay 2 inside the world's edge because the box below reaches 2 further out
        // each way.
        const int x = std::clamp(kStartBlock + static_cast<int>(std::lround(r * std::cos(a))),
                                 protocol::kMoveMin + 2, protocol::kMoveMax - 2);
        const int y = std::clamp(kStartBlock + static_cast<int>(std::lround(r * std::sin(a))),
                                 protocol::kMoveMin + 2, protocol::kMoveMax - 2);
        Behaviour walk;
        walk.walk = true;
        walk.box = Box{x - 2, y - 2, x + 2, y + 2};
        village.push_back(generator.AddBot(Group::Spread, walk));
    }
    const bool allIn =
        generator.RunUntil([&] { return AllInWorld(generator, village); }, kWaveTimeoutNs);
    // After a timeout this is the length of the wait and not the time of a last record, which is
    // why lastRecordMs goes by allIn.
    const int64_t lastRecordNs = NowNs() - start;
    // The logins use up part of the window: with 20 s asked for and the last record after 4 s, 16
    // s of walking remain. If they took longer than that, nothing is added.
    const int64_t left = int64_t{seconds} * kSecond - lastRecordNs;
    if (left > 0) {
        generator.RunFor(left);
    }
    generator.CloseWindow();
    generator.RunFor(500 * kMs);
    generator.FinishWindow();
    SampleProcess(server.Pid(), second);

    int late = 0;
    int without = 0;
    const Histogram joins = JoinTimes(generator, village, late, without);
    out.lastRecordMs = allIn ? static_cast<double>(lastRecordNs) / 1e6 : -1;
    out.waveRow.load = "village: " + WithThousands(players) + " connect on (15, 15) at once";
    out.waveRow.players = players;
    out.waveRow.SetLatency(joins);
    out.waveRow.againstFloor = false;
    char note[200];
    std::snprintf(note, sizeof note, "connect to record; the last %.0f ms after the first connect",
                  static_cast<double>(lastRecordNs) / 1e6);
    out.waveRow.note = note;
    if (without > 0) {
        std::snprintf(note, sizeof note, "; %d without a record in 30 s", without);
        // The first text was copied into the row's string, so the buffer can be used again and its
        // new text appended.
        out.waveRow.note += note;
    }
    out.walkRow.load = "  the same, walking off in all directions";
    out.walkRow.players = players;
    out.walkRow.usage = UsageBetween(first, second);
    out.walkRow.hasUsage = true;
    out.walkRow.SetLatency(generator.Latency(Group::Spread));
    std::snprintf(note, sizeof note, "the first %d s; ", seconds);
    out.walkRow.note = note + DeliveryNote(generator.Count());
    // Read after FinishWindow, so deliveries that came during the grace are not counted as
    // missing.
    out.missing = generator.Count().missed;
    server.Stop(60000);
    return true;
}

bool RunStanding(const FreshServer& fresh, int players, int window, int seconds, int threads,
                 StandingResult& out) {
    char note[240];
    std::snprintf(note, sizeof note, "standing: %s connecting onto the start block",
                  WithThousands(players).c_str());
    Progress(note);
    ServerProcess server;
    // Room for them all, and for the leaving ones while they are reaped.
    const int most = std::min(players + players / 10 + 10, 65535);
    if (!server.StartListening(fresh.command, {"--max-players", std::to_string(most)},
                               LogFor(fresh.log, "standing"))) {
        return false;
    }
    ProcessSample empty;
    SampleProcess(server.Pid(), empty);
    LoadGenerator generator(server.Port(), window, threads);
    std::vector<int> crowd;
    const int64_t start = NowNs();
    for (int i = 0; i < players; ++i) {
        crowd.push_back(generator.AddBot(Group::Other, Behaviour{}));
    }
    const bool allIn =
        generator.RunUntil([&] { return AllInWorld(generator, crowd); }, 4 * kWaveTimeoutNs);
    const int64_t lastRecordNs = NowNs() - start;
    // The arrivals told, then still.
    generator.RunFor(3 * kSecond);
    ProcessSample first;
    ProcessSample second;
    SampleProcess(server.Pid(), first);
    generator.RunFor(int64_t{seconds} * kSecond);
    SampleProcess(server.Pid(), second);

    int without = 0;
    const Histogram joins = JoinTimes(generator, crowd, out.pastPatience, without);
    // Of those who had one: the ones without are told apart in the note.
    out.slowestMs = joins.Count() > 0 ? joins.MaxMs() : -1;
    out.lastRecordMs = allIn ? static_cast<double>(lastRecordNs) / 1e6 : -1;
    out.standingCpu = UsageBetween(first, second).cpuPercent;
    out.kbPerPlayer = static_cast<double>(second.rssKb - empty.rssKb) / players;
    out.row.load = "standing: " + WithThousands(players) + " on the start block";
    out.row.players = players;
    out.row.SetLatency(joins);
    out.row.againstFloor = false;
    out.row.usage = UsageBetween(first, second);
    out.row.hasUsage = true;
    std::snprintf(note, sizeof note,
                  "connect to record, %d under way at most; the last %.0f ms after the first "
                  "connect; %.1f KB a player; %d past 5 s, %d without a record; "
                  "%llu failed connects",
                  window, static_cast<double>(lastRecordNs) / 1e6, out.kbPerPlayer,
                  out.pastPatience, without,
                  static_cast<unsigned long long>(generator.Count().connectFailures));
    out.row.note = note;
    server.Stop(120000);
    return true;
}

bool RunCostCurve(const FreshServer& fresh, const std::vector<int>& serverCpus,
                  const std::vector<int>& sizes, int seconds, int tickMs, int threads,
                  std::vector<CurvePoint>& out) {
    if (sizes.empty()) {
        return true;
    }
    ServerProcess server;
    uint16_t port = 0;
    FreshServer ticking = fresh;
    ticking.command.push_back("--tick-ms");
    ticking.command.push_back(std::to_string(tickMs));
    const std::string logName = "curve-tick" + std::to_string(tickMs);
    if (!StartFresh(ticking, logName.c_str(), server, port)) {
        return false;
    }
    const size_t first = out.size();
    LoadGenerator generator(port, *std::max_element(sizes.begin(), sizes.end()), threads);
    Behaviour walk;
    walk.walk = true;
    walk.box = Box{8, 8, 22, 22};
    walk.chatMs = 10000;
    std::vector<int> crowd;
    char note[200];
    for (int size : sizes) {
        std::snprintf(note, sizeof note, "cost curve, tick %d ms: %d in one area", tickMs, size);
        Progress(note);
        while (static_cast<int>(crowd.size()) < size) {
            crowd.push_back(generator.AddBot(Group::Crowd, walk));
        }
        if (!generator.RunUntil([&] { return AllInWorld(generator, crowd); }, 120 * kSecond)) {
            std::fprintf(stderr, "the cost curve's crowd of %d did not get into the world\n", size);
            return false;
        }
        generator.RunFor(3 * kSecond);
        const std::string load = "curve: " + std::to_string(size) + " in one 15x15 area, tick " +
                                 std::to_string(tickMs) + " ms";
        CurvePoint point =
            MeasureCrowd(generator, server.Pid(), crowd, walk, tickMs, seconds, load);
        out.push_back(point);
    }
    server.Stop(60000);
    // The floor on the same processors, with the server gone.
    for (size_t i = first; i < out.size(); ++i) {
        CurvePoint& point = out[i];
        std::snprintf(note, sizeof note, "cost curve: wake_fanout with %d threads, tick %d ms",
                      point.players, tickMs);
        Progress(note);
        point.floor = MeasureWakeFanOut(point.players, seconds, serverCpus, tickMs);
        point.floorRow.load = "  wake_fanout, " + std::to_string(point.players) +
                              " threads, tick " + std::to_string(tickMs) + " ms";
        point.floorRow.players = point.players;
        point.floorRow.hasUsage = true;
        point.floorRow.usage.cpuPercent = point.floor.cpuPercent;
        point.floorRow.usage.wakeupsPerSecond = point.floor.wakeupsPerSecond;
        point.floorRow.SetLatency(point.floor.latency);
        std::snprintf(note, sizeof note, "the floor of one thread per player; %llu deliveries",
                      static_cast<unsigned long long>(point.floor.latency.Count()));
        point.floorRow.note = note;
    }
    return true;
}

}  // namespace load
