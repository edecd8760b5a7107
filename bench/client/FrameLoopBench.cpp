// The cost of one frame of the real game loop on the headless screen, with
// the generated game data and the real server on a loopback port: keyboard
// and mouse, the server's messages, the wandering characters, the drawing and
// the present, without the 1 ms rest the game takes after each frame. The
// figures are the frame's time, the frames per second it allows, and the
// frame set against copying the 640 x 480 screen bytes once in the same run.
// With --crowd=N, N bots stand in the player's view and every frame draws
// them too. The sound goes to an output that plays at a device's pace; the
// frame with sound keeps every voice of the mixer busy, and the goal is that
// it costs at most 1.1 times the frame without.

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
#include "client/sound/Sound.h"
#include "platform/audio/AudioOutput.h"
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

// A frame with sound may cost this much more than one without.
constexpr double kSoundGoal = 1.1;
double frameWithoutSoundNs = 0;
double frameWithSoundNs = 0;

// Plays nothing, at a device's pace: what was queued drains at the rate
// frames are played.
class PacedOutput : public platform::AudioOutput {
  public:
    uint32_t QueuedFrames() const override {
        const auto now = std::chrono::steady_clock::now();
        const auto played =
            static_cast<uint64_t>(std::chrono::duration<double>(now - since_).count() * kRate);
        since_ = now;
        queued_ = played >= queued_ ? 0 : queued_ - played;
        return static_cast<uint32_t>(queued_);
    }
    bool Queue(const int16_t*, uint32_t count) override {
        QueuedFrames();
        queued_ += count;
        return true;
    }

  private:
    mutable uint64_t queued_ = 0;
    mutable std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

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
        loop_->SetAudioOutput(std::make_unique<PacedOutput>());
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

// Frames back to back; with `sound`, every voice of the mixer plays all the
// time (the longest effect, started again as soon as one ends).
double RunFrames(benchmark::State& state, bool sound) {
    if (!session) {
        session = std::make_unique<Session>();
        if (!session->Start()) {
            state.SkipWithError("no server or no headless client");
            return 0;
        }
    }
    FrameLoop& loop = session->Loop();
    client::Sound& game = loop.GetSound();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        while (sound && game.GetMixer().PlayingVoices() < client::Mixer::kMaxVoices) {
            game.Play(client::Effect::Death, client::Placement{0.5f, 0.3f});
        }
        loop.RunFrames(1);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (state.iterations() == 0) {
        return 0;
    }
    const double frameNanoseconds = spent.count() / static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = 1e9 / frameNanoseconds;
    if (bench::ScreenCopyNanoseconds() > 0) {
        state.counters["frame_per_copy"] = frameNanoseconds / bench::ScreenCopyNanoseconds();
    }
    return frameNanoseconds;
}

void BM_GameFrame(benchmark::State& state) {
    frameWithoutSoundNs = RunFrames(state, false);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameFrameWithSound(benchmark::State& state) {
    frameWithSoundNs = RunFrames(state, true);
}
BENCHMARK(BM_GameFrameWithSound)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
    if (frameWithoutSoundNs > 0 && frameWithSoundNs > 0) {
        const double ratio = frameWithSoundNs / frameWithoutSoundNs;
        std::printf("goal: a frame with sound at most %.1fx one without: %.3fx %s\n", kSoundGoal,
                    ratio, ratio <= kSoundGoal ? "ok" : "MISSED");
    }
    // The client leaves the server before the server is stopped.
    session.reset();
    benchmark::Shutdown();
    return 0;
}
