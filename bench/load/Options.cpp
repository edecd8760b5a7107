/*
 * Turns the command line into an Options: the values given replace the defaults the struct starts
 * with, and the words after "--" become the server command. ParseOptions builds getopt_long's
 * table from kNumbers and the enum's codes, then hands each code that comes back to the parser for
 * that kind of option. Settings that depend on others are worked out after the loop, so it does
 * not matter to them in which order the options stood. The usage text is written by hand and has
 * to be kept in step with the table.
 */
#include "bench/load/Options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bench/load/CommandLine.h"
#include "bench/load/Cpus.h"

namespace load {

namespace {

constexpr char kProgram[] = "load_generator";
constexpr long kMostPlayers = 60000;
constexpr long kMostSeconds = 3600;

// Has to end the program: after the check for "--", ParseOptions copies the server command without
// looking again whether there is one.
[[noreturn]] void Usage() {
    std::fprintf(
        stderr,
        "usage: load_generator [--log FILE] [--server-cpus 0,1] [--crowd N] [--spread N]\n"
        "                      [--leave N] [--fighters N] [--measure-seconds S]\n"
        "                      [--idle-seconds S] [--connect-window N] [--wave N]\n"
        "                      [--village N] [--village-seconds S] [--curve N,N,...]\n"
        "                      [--curve-seconds S] [--curve-ticks MS,MS,...]\n"
        "                      [--http-polls N] [--control-commands N]\n"
        "                      [--standing N,N,...] [--standing-window N]\n"
        "                      [--standing-seconds S] [--standing-only]\n"
        "                      [--cores N,N,...] [--cores-players N] [--cores-cpus 0,1,...]\n"
        "                      [--world N] [--world-cores N] [--scale-only]\n"
        "                      [--generator-threads N] [--keyed SEED]\n"
        "                      [--store-walkers N] [--store-seconds S] [--stored N]\n"
        "                      [--arrivals N] [--store-only] -- server ...\n");
    std::exit(2);
}

// The options that take one whole number, and its range.
struct NumberOption {
    const char* name;
    // The member of Options that takes the value, so that one branch of ParseOptions serves the
    // whole table. It has to be an int, and max has to fit into one.
    int Options::*field;
    long min;
    long max;
};
// An entry's index is its getopt_long code. Entries may be added or moved, since the codes of the
// other options are counted from the table's size.
constexpr NumberOption kNumbers[] = {
    {"crowd", &Options::crowd, 1, kMostPlayers},
    {"spread", &Options::spread, 0, kMostPlayers},
    {"leave", &Options::leave, 0, kMostPlayers},
    {"fighters", &Options::fighters, 0, kMostPlayers},
    {"measure-seconds", &Options::measureSeconds, 1, kMostSeconds},
    {"idle-seconds", &Options::idleSeconds, 1, kMostSeconds},
    {"connect-window", &Options::connectWindow, 1, kMostPlayers},
    {"keyed", &Options::keySeed, 0, 1000000},
    {"wave", &Options::wave, 0, kMostPlayers},
    {"village", &Options::village, 0, kMostPlayers},
    {"village-seconds", &Options::villageSeconds, 1, kMostSeconds},
    {"curve-seconds", &Options::curveSeconds, 1, kMostSeconds},
    {"http-polls", &Options::httpPolls, 0, 100000},
    {"control-commands", &Options::controlCommands, 0, 1000000},
    {"generator-threads", &Options::generatorThreads, 0, 64},
    {"standing-window", &Options::standingWindow, 1, kMostPlayers},
    {"standing-seconds", &Options::standingSeconds, 1, kMostSeconds},
    {"cores-players", &Options::coresPlayers, 2, kMostPlayers},
    {"world", &Options::world, 0, kMostPlayers},
    {"world-cores", &Options::worldCores, 1, 256},
    {"store-walkers", &Options::storeWalkers, 0, kMostPlayers},
    {"store-seconds", &Options::storeSeconds, 1, kMostSeconds},
    {"stored", &Options::stored, 0, 1000000},
    {"arrivals", &Options::arrivals, 1, kMostPlayers},
};
constexpr int kNumberCount = static_cast<int>(std::size(kNumbers));
// getopt_long's codes for the others, after the numbers' indices.
enum : int {
    // The 24 numbers take the codes 0 to 23, so kLog is 24 and kStoreOnly 33. All of them have to
    // stay clear of '?' (63), which getopt_long returns for an unknown option or a missing value.
    kLog = kNumberCount,
    kServerCpus,
    kCurve,
    kCurveTicks,
    kStanding,
    kStandingOnly,
    kCores,
    kCoresCpus,
    kScaleOnly,
    kStoreOnly
};

// "50,150,300,500": crowd sizes from 2 up; "none" for no curve.
bool ParseSizes(const char* text, std::vector<int>& sizes) {
    // The list starts out with the default sizes, so "none" has to empty it; left alone, the
    // defaults would run after all.
    if (std::strcmp(text, "none") == 0) {
        sizes.clear();
        return true;
    }
    return ParseNumberList(text, 2, kMostPlayers, sizes);
}

// The wording for a refused value: for --measure-seconds it is "a whole number from 1 to 3600".
std::string Range(const NumberOption& option) {
    return "a whole number from " + std::to_string(option.min) + " to " +
           std::to_string(option.max);
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    std::vector<option> table;
    // By reference, because the entry's distance from the start of kNumbers becomes its code; a
    // copy would lie outside the array.
    for (const NumberOption& number : kNumbers) {
        table.push_back(
            {number.name, required_argument, nullptr, static_cast<int>(&number - kNumbers)});
    }
    table.push_back({"log", required_argument, nullptr, kLog});
    table.push_back({"server-cpus", required_argument, nullptr, kServerCpus});
    table.push_back({"curve", required_argument, nullptr, kCurve});
    table.push_back({"curve-ticks", required_argument, nullptr, kCurveTicks});
    table.push_back({"standing", required_argument, nullptr, kStanding});
    table.push_back({"standing-only", no_argument, nullptr, kStandingOnly});
    table.push_back({"cores", required_argument, nullptr, kCores});
    table.push_back({"cores-cpus", required_argument, nullptr, kCoresCpus});
    table.push_back({"scale-only", no_argument, nullptr, kScaleOnly});
    table.push_back({"store-only", no_argument, nullptr, kStoreOnly});
    // getopt_long reads the table up to an entry of zeros; without it, the search for an unknown
    // name would run past the end.
    table.push_back({nullptr, 0, nullptr, 0});

    Options options;
    // "+": the options end at the first word that is none, so that the
    // server command's own options are left to it.
    for (int code; (code = getopt_long(argc, argv, "+", table.data(), nullptr)) != -1;) {
        // Here the code is the index: --leave comes back as 2, and kNumbers[2] gives its range and
        // the member to write, options.leave.
        if (code >= 0 && code < kNumberCount) {
            const NumberOption& number = kNumbers[code];
            if (!ParseNumber(optarg, number.min, number.max, options.*number.field)) {
                RefuseValue(kProgram, number.name, optarg, Range(number).c_str());
            }
        } else if (code == kLog) {
            options.log = optarg;
        } else if (code == kServerCpus) {
            if (!ParseCpuList(optarg, options.serverCpus)) {
                RefuseValue(kProgram, "server-cpus", optarg, "processor numbers such as 0,1");
            }
        } else if (code == kCurve) {
            if (!ParseSizes(optarg, options.curve)) {
                RefuseValue(kProgram, "curve", optarg, "crowd sizes from 2 such as 50,150 or none");
            }
        } else if (code == kStanding) {
            if (!ParseSizes(optarg, options.standing)) {
                RefuseValue(kProgram, "standing", optarg,
                            "crowd sizes from 2 such as 2000,5000 or none");
            }
        } else if (code == kStandingOnly) {
            options.standingOnly = true;
        } else if (code == kScaleOnly) {
            options.scaleOnly = true;
        } else if (code == kCores) {
            // ParseSizes does not fit here although "none" means the same: a processor count may
            // be 1, while crowd sizes start at 2.
            if (std::strcmp(optarg, "none") == 0) {
                options.cores.clear();
            } else if (!ParseNumberList(optarg, 1, 256, options.cores)) {
                RefuseValue(kProgram, "cores", optarg, "processor counts such as 2,4,8 or none");
            }
        } else if (code == kCoresCpus) {
            if (!ParseCpuList(optarg, options.coresCpus)) {
                RefuseValue(kProgram, "cores-cpus", optarg, "processor numbers such as 0,1,2,3");
            }
        } else if (code == kStoreOnly) {
            options.storeOnly = true;
        } else if (code == kCurveTicks) {
            // 0 is a value of its own here, a run without a tick, and there is no "none": the
            // curve is switched off with --curve none.
            if (!ParseNumberList(optarg, 0, 1000, options.curveTicks)) {
                RefuseValue(kProgram, "curve-ticks", optarg, "ticks in ms such as 20,0");
            }
        } else {
            Usage();  // getopt_long has said what was wrong
        }
    }
    // The server command comes after "--", and nothing else may.
    if (optind >= argc || std::strcmp(argv[optind - 1], "--") != 0) {
        // With words left, the parsing stopped at one that is no option: in "--crowd 50 server"
        // that is "server", with "50" in front of it instead of "--". With none left, either
        // nothing followed "--" or it was not there at all.
        if (optind < argc) {
            std::fprintf(stderr, "%s: \"%s\" is no option; the server command goes after --\n",
                         kProgram, argv[optind]);
        } else {
            std::fprintf(stderr, "%s: no server command after --\n", kProgram);
        }
        Usage();
    }
    // Everything from the first word after "--" to the end, the server's own options included. The
    // check above leaves at least one word.
    options.server.assign(argv + optind, argv + argc);
    // Rounded down to an even number: 41 becomes 40, and 1 becomes 0.
    options.fighters = options.fighters / 2 * 2;
    // No more can leave than are spread: --spread 100 by itself brings the default of 200 leaving
    // down to 100.
    options.leave = std::min(options.leave, options.spread);
    if (options.coresCpus.empty()) {
        // The server's, then the machine's others that this process does not
        // run on, in order.
        options.coresCpus = options.serverCpus;
        // With the server on 0 and 1, this process allowed on 2 and 3, and eight processors
        // online, the list becomes 0,1,4,5,6,7. The order counts, since a row takes its processors
        // from the front.
        const std::vector<int> own = AllowedCpus();
        for (int cpu = 0; cpu < static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); ++cpu) {
            if (std::find(own.begin(), own.end(), cpu) == own.end() &&
                std::find(options.coresCpus.begin(), options.coresCpus.end(), cpu) ==
                    options.coresCpus.end()) {
                options.coresCpus.push_back(cpu);
            }
        }
    }
    // Worked out only now, when --server-cpus has been read wherever it stood on the line; a count
    // above 0 stays as given.
    if (options.generatorThreads == 0) {
        options.generatorThreads = GeneratorThreadsBeside(options.serverCpus);
    }
    return options;
}

}  // namespace load
