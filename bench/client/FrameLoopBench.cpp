// The cost of one frame of the real game loop on the headless screen, with
// the generated game data and the real server on a loopback port: keyboard
// and mouse, the server's messages, the wandering characters, the drawing and
// the present, without the 1 ms rest the game takes after each frame. The
// figures are the frame's time, the frames per second it allows, and the
// frame set against copying the 640 x 480 screen bytes once in the same run.
// With --crowd=N, N bots stand in the player's view and every frame draws
// them too.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ScreenCopy.h"
#include "client/app/FrameLoop.h"
#include "platform/display/Window.h"
#include "protocol/Messages.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

using client::FrameLoop;

namespace {

// The world shows 1500 ms after the player's record; frames run this long
// first so that every measured frame draws it.
constexpr auto kWarmUp = std::chrono::milliseconds(2500);

// With --crowd=N, N bots come first and stand on N cells of the player's
// view around the start cell, one each, so every frame draws N remote
// characters (identifiers 100 and more among them from N = 100 on).
int crowd = 0;
constexpr int kViewReach = 6;
constexpr auto kCrowdWalksAfter = std::chrono::milliseconds(500);
// The steps the server takes at once, and time enough for as many more at a
// player's pace (5 a second).
constexpr size_t kStepBurst = 8;
constexpr auto kBurstRefill = std::chrono::milliseconds(2000);

BENCHMARK(bench::BM_CopyScreenBytes);

// The server, a headless client playing on it, and the file naming the
// server. The client runs in the build's bin folder, beside its game data.
class Session {
  public:
    ~Session() {
        loop_.reset();
        delete window_;
        delete application_;
        if (!connectionFile_.empty()) {
            std::remove(connectionFile_.c_str());
        }
    }

    bool Start() {
        const char* binDir = std::getenv("GWA_BIN_DIR");
        if (binDir == nullptr) {
            setenv("GWA_BIN_DIR", GWA_DEFAULT_BIN_DIR, 0);
            binDir = GWA_DEFAULT_BIN_DIR;
        }
        if (chdir(binDir) != 0 || !server_.Start() || !ConnectCrowd()) {
            return false;
        }
        connectionFile_ = "/tmp/client_frame_bench_" + std::to_string(getpid());
        std::ofstream(connectionFile_) << "127.0.0.1:" << server_.Port() << "\n";
        platform::DisplayOptions options;
        options.headless = true;
        application_ = platform::Application::Create(options);
        window_ = platform::Window::Create(application_, "Window");
        if (window_ == nullptr) {
            return false;
        }
        loop_ = std::make_unique<FrameLoop>(application_, window_, connectionFile_);
        if (!loop_->StartUp() || !server_.WaitForOutput("NewClient is Accepted")) {
            return false;
        }
        // As the game runs them, with a rest after each frame. The crowd
        // walks once the player is in the world, so that the steps are news
        // to it whether or not coming into sight is.
        RunFramesFor(kCrowdWalksAfter);
        // The server takes a burst of steps at once and the rest at a
        // player's pace: the walk comes in two parts.
        if (!WalkCrowd(0, kStepBurst)) {
            return false;
        }
        RunFramesFor(kBurstRefill);
        if (!WalkCrowd(kStepBurst, kStepBurst)) {
            return false;
        }
        RunFramesFor(kWarmUp);
        return true;
    }

    FrameLoop& Loop() { return *loop_; }

  private:
    void RunFramesFor(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            loop_->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The crowd joins before the player, so its identifiers come first.
    bool ConnectCrowd() {
        constexpr int kSide = 2 * kViewReach + 1;
        if (crowd > kSide * kSide - 1) {
            return false;
        }
        bots_.resize(static_cast<size_t>(crowd));
        for (bots::Bot& bot : bots_) {
            if (!bot.Open("127.0.0.1", server_.Port())) {
                return false;
            }
        }
        for (bots::Bot& bot : bots_) {
            if (!bot.ReadRecord()) {
                return false;
            }
        }
        return true;
    }

    // Each bot walks from the start cell to a cell of its own, row by row
    // across the view: of its way there, `count` steps from step `first`.
    // The steps tell the client where they stand.
    bool WalkCrowd(size_t first, size_t count) {
        constexpr int kSide = 2 * kViewReach + 1;
        int cell = 0;
        for (bots::Bot& bot : bots_) {
            if (cell == kSide * kViewReach + kViewReach) {
                ++cell;  // the player's own cell
            }
            const int dx = cell % kSide - kViewReach;
            const int dy = cell / kSide - kViewReach;
            ++cell;
            std::vector<uint8_t> moves(static_cast<size_t>(std::abs(dx)),
                                       dx < 0 ? protocol::RC_MOVE_LEFT : protocol::RC_MOVE_RIGHT);
            moves.insert(moves.end(), static_cast<size_t>(std::abs(dy)),
                         dy < 0 ? protocol::RC_MOVE_UP : protocol::RC_MOVE_DOWN);
            if (first >= moves.size()) {
                continue;
            }
            const auto begin = moves.begin() + static_cast<std::ptrdiff_t>(first);
            const auto end =
                moves.begin() + static_cast<std::ptrdiff_t>(std::min(moves.size(), first + count));
            if (!bot.Send(std::vector<uint8_t>(begin, end))) {
                return false;
            }
        }
        return true;
    }

    e2e::ServerProcess server_;
    std::string connectionFile_;
    platform::Application* application_ = nullptr;
    platform::Window* window_ = nullptr;
    std::unique_ptr<FrameLoop> loop_;
    std::vector<bots::Bot> bots_;
};

std::unique_ptr<Session> session;

void BM_GameFrame(benchmark::State& state) {
    if (!session) {
        session = std::make_unique<Session>();
        if (!session->Start()) {
            state.SkipWithError("no server or no headless client");
            return;
        }
    }
    FrameLoop& loop = session->Loop();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        loop.RunFrames(1);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0) {
        const double frameNanoseconds = spent.count() / static_cast<double>(state.iterations());
        state.counters["frames_per_second"] = 1e9 / frameNanoseconds;
        if (bench::ScreenCopyNanoseconds() > 0) {
            state.counters["frame_per_copy"] = frameNanoseconds / bench::ScreenCopyNanoseconds();
        }
    }
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // --crowd=N is this program's own option; the rest are the library's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--crowd=", 8) == 0) {
            crowd = std::atoi(argv[i] + 8);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // The client leaves the server before the server is stopped.
    session.reset();
    benchmark::Shutdown();
    return 0;
}
