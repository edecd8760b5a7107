// What the store costs the server: one transaction saving a crowd's changes
// (1,000 characters; its p99 is the goal's figure), and the load of one
// character among 10,000 stored (a keyed arrival waits for it), on SQLite in
// a temporary file and on a PostgreSQL server started for the run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/PlayerName.h"
#include "server/store/CharacterStore.h"
#ifdef GWA_BENCH_POSTGRES
#include "tests/support/PostgresServer.h"
#endif

namespace {

using store::StoredCharacter;

// The same i yields an identical character on each call, so a batch built later names the very
// records that Filled put in the store.
StoredCharacter Player(int i) {
    StoredCharacter c;
    c.name = "Player" + std::to_string(i);
    c.foldedName = protocol::FoldName(c.name);
    for (size_t b = 0; b < c.owner.size(); ++b) {
        // The cast keeps the low 8 bits, so owners repeat every 256 players: i = 256 starts at
        // 7936, which is 31 * 256, and gets the bytes of i = 0. Only the names differ for each
        // player.
        c.owner[b] = static_cast<uint8_t>(i * 31 + b);
    }
    c.str = c.intelligence = c.dex = c.hp = c.mp = c.st = 60;
    c.x = c.y = 15;
    c.facing = 4;
    return c;
}

// Where the stores of the run live: a temporary SQLite file, and a
// PostgreSQL server when one can be started here.
class Places {
  public:
    Places() {
        char pattern[] = "/tmp/gwa-store-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            folder_ = pattern;
        }
#ifdef GWA_BENCH_POSTGRES
        std::string error;
        // Start is tried only when no binary is missing. Otherwise postgresUrl_ stays empty, which
        // is how Where knows to return an empty place for kind 1.
        if (testsupport::PostgresServer::MissingBinaries().empty() && postgres_.Start(error)) {
            postgresUrl_ = postgres_.Url();
        } else {
            std::fprintf(stderr, "store_bench: no PostgreSQL rows: %s\n", error.c_str());
        }
#endif
    }
    ~Places() {
        // With an error_code a failed removal is reported, not thrown; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    // A fresh store of `name` of each kind (kind 0: SQLite, 1: PostgreSQL),
    // or empty when that kind is not here.
    std::string Where(int kind, const std::string& name) {
        if (kind == 0) {
            return folder_ + "/" + name + ".db";
        }
#ifdef GWA_BENCH_POSTGRES
        std::string error;
        if (!postgresUrl_.empty() && postgres_.CreateDatabase(name, error)) {
            return postgres_.Url(name);
        }
#endif
        return "";
    }

  private:
    std::string folder_;
#ifdef GWA_BENCH_POSTGRES
    testsupport::PostgresServer postgres_;
#endif
    std::string postgresUrl_;
};

Places& ThePlaces() {
    // Built on first use and kept until the program exits, so all runs share one folder and one
    // server, and the start falls within Filled, outside the timed loops.
    static Places places;
    return places;
}

std::unique_ptr<store::CharacterStore> Filled(benchmark::State& state, const std::string& name,
                                              int count) {
    const std::string where = ThePlaces().Where(static_cast<int>(state.range(0)), name);
    std::string error;
    std::unique_ptr<store::CharacterStore> opened =
        where.empty() ? nullptr : store::OpenStore(where, error);
    if (!opened) {
        state.SkipWithError(where.empty() ? "not here" : error.c_str());
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        StoredCharacter existing;
        opened->Claim(Player(i), existing);
    }
    return opened;
}

void SaveBatch(benchmark::State& state) {
    constexpr int kPlayers = 1000;
    // The library may call this function several times while it settles the iteration count. The
    // counter gives each call a store of its own: save0, save1 and so on.
    static int run = 0;
    auto opened = Filled(state, "save" + std::to_string(run++), kPlayers);
    if (!opened) {
        return;
    }
    std::vector<StoredCharacter> batch;
    for (int i = 0; i < kPlayers; ++i) {
        batch.push_back(Player(i));
    }
    std::vector<double> millis;
    uint16_t step = 0;
    for (auto _ : state) {
        ++step;
        for (StoredCharacter& c : batch) {
            // x stays within 15 to 914 and differs from the save before, so each save brings a
            // real change: the first writes 16 over the stored 15, and step 900 goes from 914 back
            // to 15.
            c.x = static_cast<uint16_t>(15 + step % 900);
        }
        const auto start = std::chrono::steady_clock::now();
        if (!opened->Save(batch)) {
            state.SkipWithError(opened->LastError().c_str());
            return;
        }
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(millis.begin(), millis.end());
    // The index stays below the size: 200 samples give 198, the second largest, and a single
    // sample gives 0.
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
    state.counters["characters"] = kPlayers;
}
BENCHMARK(SaveBatch)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void LoadAmongMany(benchmark::State& state) {
    constexpr int kStored = 10000;
    static int run = 0;
    auto opened = Filled(state, "load" + std::to_string(run++), kStored);
    if (!opened) {
        return;
    }
    int i = 0;
    for (auto _ : state) {
        StoredCharacter loaded;
        // 7919 shares no factor with 10,000, so the first 10,000 loads touch each stored character
        // once in scattered order: 0, 7919, 5838, 3757. Building and folding the name is part of
        // the measured time.
        const std::string name =
            protocol::FoldName("Player" + std::to_string(i++ * 7919 % kStored));
        // A miss ends the run with an error, so its time can't pass for that of a load.
        if (opened->Load(name, loaded) != store::LoadResult::Found) {
            state.SkipWithError("a stored character was not found");
            return;
        }
    }
}
BENCHMARK(LoadAmongMany)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
