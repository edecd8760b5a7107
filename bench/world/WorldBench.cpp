// The cost of a step, a look (with nothing noted, and with one in 12 of
// those in sight noted) and a copy with 100 characters in sight (and 500 and
// 1,000, crowds), and the heap allocations each makes (there should be
// none).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "protocol/Messages.h"
#include "server/world/Avatar.h"
#include "server/world/Character.h"

namespace {

using world::Avatar;
using world::AvatarRef;

constexpr uint16_t kCentre = 500;

// A crowd of `inSight` characters scattered over the square of sight around
// the centre, and one more at the centre. Steps print their position line;
// it goes to /dev/null while the crowd exists, so the write still counts.
class Crowd {
  public:
    explicit Crowd(int inSight) {
        savedStdout_ = dup(STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
        std::mt19937 random(7);
        for (int n = 0; n < inSight; ++n) {
            const auto x = static_cast<uint16_t>(kCentre - world::kSightDistance + random() % 15);
            const auto y = static_cast<uint16_t>(kCentre - world::kSightDistance + random() % 15);
            others_.push_back(Place(x, y));
        }
        centre_ = Place(kCentre, kCentre);
    }
    ~Crowd() {
        centre_->LeaveWorld(true);
        for (const AvatarRef& a : others_) {
            a->LeaveWorld(true);
        }
        dup2(savedStdout_, STDOUT_FILENO);
        close(savedStdout_);
    }
    Avatar& Centre() { return *centre_; }

  private:
    AvatarRef Place(uint16_t x, uint16_t y) {
        AvatarRef a = Avatar::Create(factory_.Create());
        a->GetCharacter().SetPosition(x, y);
        a->EnterWorld(false);
        return a;
    }
    world::CharacterFactory factory_;
    std::vector<AvatarRef> others_;
    AvatarRef centre_;
    int savedStdout_;
};

void ReportAllocations(benchmark::State& state, long before) {
    state.counters["allocs/op"] = benchmark::Counter(
        static_cast<double>(bench::AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

// Back and forth across the crowd: each step brings a column of it into
// sight and takes another out.
void BM_Step(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    Avatar& mover = crowd.Centre();
    bool right = true;
    // A first round trip lets the lists reach their steady size.
    mover.Step(protocol::Direction::Right);
    mover.Step(protocol::Direction::Left);
    const long before = bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            mover.Step(right ? protocol::Direction::Right : protocol::Direction::Left));
        right = !right;
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_Step)->Arg(100)->Arg(500)->Arg(1000);

void BM_Look(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    static world::LookEntry look[world::kCopyLimit];
    const long before = bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crowd.Centre().SightList().Look(look));
    }
    ReportAllocations(state, before);
    for (world::LookEntry& e : look) {
        e.avatar.reset();
    }
}
BENCHMARK(BM_Look)->Arg(100)->Arg(500)->Arg(1000);

// A look in a crowd whose players step every 250 ms, with a tick of 20 ms:
// between two looks one in 12 of them is noted.
void BM_LookNoted(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    static world::LookEntry look[world::kCopyLimit];
    world::SyncCharaList& list = crowd.Centre().SightList();
    list.Look(look);
    std::vector<uint16_t> ids;
    list.OthersInSight(ids);
    size_t next = 0;
    const long before = bench::AllocationCount();
    for (auto _ : state) {
        for (size_t n = 0; n < ids.size() / 12; ++n) {
            list.MarkNews(ids[next]);
            next = (next + 7) % ids.size();
        }
        benchmark::DoNotOptimize(list.Look(look));
    }
    ReportAllocations(state, before);
    for (world::LookEntry& e : look) {
        e.avatar.reset();
    }
}
BENCHMARK(BM_LookNoted)->Arg(100)->Arg(500)->Arg(1000);

void BM_Copy(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    static world::SightEntry copy[world::kCopyLimit];
    const long before = bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crowd.Centre().SightList().Copy(copy));
    }
    ReportAllocations(state, before);
    for (world::SightEntry& e : copy) {
        e.avatar.reset();
    }
}
BENCHMARK(BM_Copy)->Arg(100)->Arg(500)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
