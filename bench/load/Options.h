#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace load {

// The load generator's command line.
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
    // Crowds standing on the start block, each on a fresh server; none for
    // no such rows. Their connections under way at once, and how long they
    // are measured standing. Only them, with --standing-only.
    std::vector<int> standing{2000, 5000, 10000};
    int standingWindow = 2000;
    int standingSeconds = 10;
    bool standingOnly = false;
    // The crowd of `coresPlayers` in one area, each on a fresh server kept
    // on that many processors (the first of coresCpus; empty: the server's,
    // then the machine's others that the load generator does not run on);
    // none for no such rows.
    std::vector<int> cores{2, 4, 8};
    int coresPlayers = 1000;
    std::vector<int> coresCpus;
    // Players spread over the world walking at the client's pace, on a fresh
    // server kept on worldCores processors (of coresCpus); 0 for no such row.
    int world = 10000;
    int worldCores = 4;
    // Only the loads of fresh servers that scale: the standing crowds, the
    // cost curve, the cores rows and the world's spread.
    bool scaleOnly = false;
    // The server's --tick-ms for each run of the curve, the first the one
    // the goals read: its default, then none.
    std::vector<int> curveTicks{20, 0};
    // Requests a second to the status page's /api/state during a second
    // measurement of the crowd; 0 for none.
    int httpPolls = 100;
    // Commands sent to the control socket during a further measurement of
    // the crowd, spread over its windows; 0 for none.
    int controlCommands = 1000;
    // Threads reading and stepping the bots; 0: one for each processor the
    // generator may use beside the server's (at most 8).
    int generatorThreads = 0;
    // The bots of the main measurement answer the server's key challenge
    // with keys of their own, made from this seed and their numbers, and
    // play keyed characters; 0: as guests.
    int keySeed = 0;
    // The store's loads, each on fresh servers: keyed players walking with
    // an SQLite store and with none (0: no such rows), measured in turns for
    // storeSeconds each; arrivals of `arrivals` stored characters and as many
    // guests at a store of `stored` (0: none). Only them, with --store-only.
    int storeWalkers = 1000;
    int storeSeconds = 30;
    int stored = 10000;
    int arrivals = 300;
    bool storeOnly = false;
};

// "load_generator [options] -- server command ...": a bad option or value,
// or no server command, is said on standard error with the usage, and ends
// the program with status 2.
Options ParseOptions(int argc, char** argv);

}  // namespace load
