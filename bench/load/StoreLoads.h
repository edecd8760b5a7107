#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/load/Histogram.h"
#include "bench/load/Report.h"
#include "bench/load/ScaleLoads.h"
#include "protocol/GameRules.h"

namespace load {

// A folder of the run's own under /tmp, removed with everything in it; its
// path is empty when none could be made.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Stores, in the SQLite file at `path`, every character the keyed bots of
// `keySeed` numbered 0 to count - 1 would have made at their first arrival
// (named "bot<n>"), claimed as the server claims one: bot n's on cells[n]
// where `cells` has one, else on the start block. False, after a message on
// standard error, when the store cannot be opened or a claim fails.
bool FillStore(const std::string& path, int count, uint32_t keySeed,
               const std::vector<protocol::Block>& cells);

// Keyed players walking while the server keeps them: `players` keyed bots
// (keys from `keySeed`) on a fresh server with an SQLite store in a
// temporary folder and as many on a fresh server with --db none, both
// servers up together, the two walking in turns (one walks while the other's
// players stand) for `seconds` each in windows of five seconds, so that a
// drift of the machine falls on both alike. The stored server's save
// batches are read from its /metrics between batches (every 200 ms from its
// start, the other server's as often): where one batch ended between two
// samples, the growth of gwa_store_save_seconds_total is that batch's time.
struct StoreWalkResult {
    Row storedRow;
    Row noneRow;
    double cpuRatio = -1;    // stored server's CPU over the other's
    Histogram batches;       // one sample a batch
    double maxBatchMs = -1;  // the server's own gwa_store_save_batch_seconds_max
    uint64_t saves = 0;      // characters written while it walked
};
bool RunStoreWalk(const FreshServer& server, int players, int seconds, int threads,
                  uint32_t keySeed, StoreWalkResult& out);

// Arrivals at a server whose SQLite store holds `stored` characters (made
// through the store's interface, as bots of `keySeed` would have made them):
// `arrivals` keyed arrivals of stored characters and as many guests, one
// connection under way at a time, in rounds of 50 of each, every arrival's
// connect-to-record.
struct StoredArrivalsResult {
    Row keyedRow;
    Row guestRow;
    Histogram keyed;
    Histogram guests;
    int without = 0;  // arrivals without a record
};
bool RunStoredArrivals(const FreshServer& server, int stored, int arrivals, uint32_t keySeed,
                       StoredArrivalsResult& out);

}  // namespace load
