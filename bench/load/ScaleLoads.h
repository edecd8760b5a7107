#pragma once

#include <string>
#include <vector>

#include "bench/load/Report.h"
#include "bench/load/WakeFanOut.h"

namespace load {

// How the loads below start a fresh server of their own, so that each finds
// it empty: the command (it gets "--port N" appended) and its log file.
struct FreshServer {
    std::vector<std::string> command;
    std::string log;
};

// The log of a fresh server next to the main one: "bench-server.log" gives
// "bench-server-wave.log" for "wave"; /dev/null stays /dev/null.
std::string LogFor(const std::string& log, const char* load);

// A login wave, as after a restart: `players` connect at the same moment to
// an empty server. Connect-to-record in the row's latency columns.
struct WaveResult {
    Row row;
    double slowestMs = -1;  // the slowest connect-to-record; -1: someone had none
    int pastPatience = 0;   // players without their record 5 s after the connect
};
// `threads`: the load generator's (see LoadGenerator).
bool RunLoginWave(const FreshServer& server, int players, int threads, WaveResult& out);

// The village at a launch: `players` connect at the same moment and walk off
// in all directions as soon as each has its record. The rows: the wave
// (connect-to-record), then the steps while they disperse over `seconds`.
struct VillageResult {
    Row waveRow;
    Row walkRow;
    double lastRecordMs = -1;  // from the first connect to the last record; -1: missing
    uint64_t missing = 0;      // deliveries missing while they disperse
};
bool RunVillage(const FreshServer& server, int players, int seconds, int threads,
                VillageResult& out);

// A crowd standing on the start block, as after a restart of a busy server:
// `players` connect to an empty server (its --max-players raised for them),
// at most `window` under way at once, and stand. The row: the wave's
// connect-to-record, the server's CPU while they stand `seconds`, its memory.
struct StandingResult {
    Row row;
    double slowestMs = -1;     // the slowest connect-to-record; -1: someone had none
    double lastRecordMs = -1;  // from the first connect to the last record
    int pastPatience = 0;      // past the client's 5 s, or without a record
    double kbPerPlayer = -1;   // resident memory beyond the empty server's, a player
    double standingCpu = -1;   // % of one core while they stand
};
bool RunStanding(const FreshServer& server, int players, int window, int seconds, int threads,
                 StandingResult& out);

// The cost curve: a crowd in one 15 x 15 area (everyone stepping every
// 250 ms, a chat line every 10 s) grown through `sizes` on one server
// started with --tick-ms tickMs, measured `seconds` at each; after each
// measurement the crowd stands still for a second and every player's last
// news of everyone in its sight is checked against where they stand. Then
// the floor of one thread per player (wake_fanout, with the same tick) at
// the same sizes on the same processors.
struct CurvePoint {
    int players = 0;
    int tickMs = 0;
    Row serverRow;
    Row floorRow;
    uint64_t missing = 0;
    uint64_t folded = 0;
    // Pairs (watcher, one in its sight) checked, and those whose last news
    // told another cell than the real one.
    uint64_t lastChecked = 0;
    uint64_t lastWrong = 0;
    FanOutResult floor;
};
bool RunCostCurve(const FreshServer& server, const std::vector<int>& serverCpus,
                  const std::vector<int>& sizes, int seconds, int tickMs, int threads,
                  std::vector<CurvePoint>& out);

// The crowd of the curve on a fresh server kept on `cpus`: `players` join
// on the start block at once and walk in one 15 x 15 area as the curve's,
// measured `seconds` with the server's --tick-ms as it is started; the load
// generator's shards on processors beside those. False when the server or
// the crowd could not be started.
bool RunCrowdOnCores(const FreshServer& server, const std::vector<int>& cpus, int players,
                     int seconds, int tickMs, int threads, CurvePoint& out);
// The first `cores` processors of `pool`; false when it has fewer, or when
// the load generator would have none of its own beside them.
bool CoresFor(int cores, const std::vector<int>& pool, std::vector<int>& cpus);

// Players spread over the world, each walking at random around a place of
// its own at the client's pace (a step every 250 ms), on a fresh server kept
// on `cpus` (--max-players raised for them): the steps to neighbours. Their
// characters are keyed and stored beforehand, each on an open cell of its
// own drawn over the whole world, in an SQLite file of a temporary folder
// the server keeps its characters in; they arrive there and stand until all
// are in and told right of one another, then walk.
struct SpreadWorldResult {
    Row row;
    int inWorld = 0;
    double p99Ms = -1;
};
bool RunSpreadWorld(const FreshServer& server, const std::vector<int>& cpus, int players,
                    int seconds, int threads, SpreadWorldResult& out);

}  // namespace load
