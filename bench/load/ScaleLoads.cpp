#include "bench/load/ScaleLoads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "bench/load/LoadGenerator.h"
#include "bench/load/Measure.h"
#include "bench/load/ProcessStats.h"
#include "bench/load/ServerProcess.h"
#include "protocol/Constants.h"
#include "protocol/GameRules.h"

namespace load {
namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// How long the real client waits for its connection and record.
constexpr int64_t kClientPatienceNs = 5 * kSecond;
constexpr int64_t kWaveTimeoutNs = 30 * kSecond;
// Everyone starts on this block.
constexpr int kStartBlock = protocol::kStartBlock.x;
static_assert(protocol::kStartBlock.x == protocol::kStartBlock.y);

// "1,000" for 1000.
std::string WithThousands(int number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

bool StartFresh(const FreshServer& fresh, const char* load, ServerProcess& server, uint16_t& port) {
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
        if (join < 0) {
            ++without;
            ++late;
            continue;
        }
        joins.Add(join);
        late += join > kClientPatienceNs;
    }
    return joins;
}

}  // namespace

std::string LogFor(const std::string& log, const char* load) {
    if (log == "/dev/null") {
        return log;
    }
    const size_t dot = log.rfind('.');
    const size_t slash = log.rfind('/');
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
    const int64_t start = NowNs();
    for (int i = 0; i < players; ++i) {
        wave.push_back(generator.AddBot(Group::Other, Behaviour{}));
    }
    const double issuedMs = static_cast<double>(NowNs() - start) / 1e6;
    generator.RunUntil([&] { return AllInWorld(generator, wave); }, kWaveTimeoutNs);

    int without = 0;
    const Histogram joins = JoinTimes(generator, wave, out.pastPatience, without);
    out.row.load = WithThousands(players) + " connect at once: connect to record";
    out.row.players = players;
    out.row.SetLatency(joins);
    out.row.againstFloor = false;
    char note[200];
    std::snprintf(note, sizeof note,
                  "connects issued within %.0f ms; %d past 5 s, %d without a record in 30 s; "
                  "%llu failed connects",
                  issuedMs, out.pastPatience, without,
                  static_cast<unsigned long long>(generator.Count().connectFailures));
    out.row.note = note;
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
    std::mt19937 random(11);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_real_distribution<double> distance(20, 60);
    ProcessSample first;
    ProcessSample second;
    SampleProcess(server.Pid(), first);
    generator.ResetMeasurements();
    generator.OpenWindow();
    std::vector<int> village;
    const int64_t start = NowNs();
    for (int i = 0; i < players; ++i) {
        // A place of its own in any direction from the start block, as far as
        // the world's edge allows; each walks there from its record on.
        const double a = angle(random);
        const double r = distance(random);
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
    const int64_t lastRecordNs = NowNs() - start;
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
        out.waveRow.note += note;
    }
    out.walkRow.load = "  the same, walking off in all directions";
    out.walkRow.players = players;
    out.walkRow.usage = UsageBetween(first, second);
    out.walkRow.hasUsage = true;
    out.walkRow.SetLatency(generator.Latency(Group::Spread));
    std::snprintf(note, sizeof note, "the first %d s; ", seconds);
    out.walkRow.note = note + DeliveryNote(generator.Count());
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
        CurvePoint point;
        point.players = size;
        point.tickMs = tickMs;
        point.serverRow.load = "curve: " + std::to_string(size) + " in one 15x15 area, tick " +
                               std::to_string(tickMs) + " ms";
        point.serverRow.players = size;
        point.serverRow.usage = Measure(generator, server.Pid(), seconds);
        point.serverRow.hasUsage = true;
        point.serverRow.SetLatency(generator.Latency(Group::Crowd));
        point.missing = generator.Count().missed;
        point.folded = generator.Count().folded;
        point.serverRow.note = DeliveryNote(generator.Count());
        // Everyone still for longer than any news take, then what each was
        // told last.
        for (int bot : crowd) {
            generator.SetBehaviour(bot, Behaviour{});
        }
        generator.RunFor(1 * kSecond);
        const LoadGenerator::LastPositions last = generator.CheckLastPositions();
        point.lastChecked = last.checked;
        point.lastWrong = last.wrong;
        std::snprintf(note, sizeof note, "; last news wrong for %llu of %llu pairs in sight",
                      static_cast<unsigned long long>(last.wrong),
                      static_cast<unsigned long long>(last.checked));
        point.serverRow.note += note;
        for (int bot : crowd) {
            generator.SetBehaviour(bot, walk);
        }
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
