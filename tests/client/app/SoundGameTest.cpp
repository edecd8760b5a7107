// The sound of the real frame loop on the headless screen, played against
// the real server: the player's own step, the mute key, a neighbour's chat
// line and the lost connection, read back from the recording output. The
// data folder is the build's, with the test clips of EffectClips.h for the
// sounds. Every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "client/app/FrameLoop.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/audio/RecordingOutput.h"
#include "platform/display/InputDevices.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/EffectClips.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WaitUntil.h"
#include "tools/bots/Bot.h"

namespace client {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessInput;
using testsupport::FirstHeard;

constexpr char kHost[] = "127.0.0.1";
constexpr uint32_t kTimeoutMs = 10000;
constexpr uint32_t kWorldShowsMs = 1800;
// The lost link is tried again for a moment only.
constexpr uint32_t kGiveUpMs = 1000;
// The default volume, as a share of the clip's level.
constexpr float kVolume = 0.7f;

class SoundGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetClientClassState();
        folder_ = std::make_unique<testsupport::ScratchFolder>("sound_game");
        ASSERT_TRUE(folder_->IsReady());
        const char* binDir = std::getenv("GWA_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        fs::create_directory("dat");
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(binDir) / "dat")) {
            fs::create_symlink(entry.path(), fs::path("dat") / entry.path().filename());
        }
        for (const char* file : kEffectFiles) {
            fs::remove(file);
        }
        testsupport::WriteEffectClips();
        ASSERT_TRUE(server_.Start());
        std::ofstream("connection") << kHost << ":" << server_.Port() << "\n";
        loop_ = std::make_unique<FrameLoop>(testsupport::HeadlessApplication(),
                                            testsupport::HeadlessWindow());
        loop_->SetWanderers(false);
        auto output = std::make_unique<platform::RecordingOutput>();
        recording_ = output.get();
        loop_->SetAudioOutput(std::move(output));
    }

    void TearDown() override {
        loop_.reset();
        testsupport::ResetClientClassState();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    // Frames with a rest after each, the device playing what was queued.
    void Play(uint32_t ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            loop_->RunFrames(1);
            recording_->PlayQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
    }
    // Once every sound has ended, a recording from nothing.
    void WaitForQuiet() {
        ASSERT_TRUE(testsupport::WaitUntil(
            kTimeoutMs,
            [&] {
                Play(10);
                return loop_->GetSound().GetMixer().PlayingVoices() == 0;
            },
            0));
        recording_->Clear();
    }
    // The key down for one frame, then up for the next.
    void Tap(uint8_t key) {
        HeadlessInput::SetKey(key, true);
        Play(1);
        HeadlessInput::SetKey(key, false);
        Play(1);
    }
    // The first sound heard from now on within kTimeoutMs.
    std::optional<testsupport::Heard> NextHeard() {
        std::optional<testsupport::Heard> heard;
        testsupport::WaitUntil(
            kTimeoutMs,
            [&] {
                Play(10);
                heard = loop_->GetSound().GetMixer().PlayingVoices() == 0
                            ? FirstHeard(recording_->Samples())
                            : std::nullopt;
                return heard.has_value();
            },
            0);
        return heard;
    }

    e2e::ServerProcess server_;
    std::unique_ptr<testsupport::ScratchFolder> folder_;
    std::unique_ptr<FrameLoop> loop_;
    platform::RecordingOutput* recording_ = nullptr;
};

TEST_F(SoundGameTest, OwnStepsAreHeardTheMuteKeySilencesThemAndANeighboursChatIsHeard) {
    ASSERT_TRUE(loop_->StartUp());
    Play(kWorldShowsMs);
    ASSERT_NO_FATAL_FAILURE(WaitForQuiet());
    // The start cell's neighbour to the right is open ground.
    Tap(DIK_RIGHT);
    std::optional<testsupport::Heard> heard = NextHeard();
    ASSERT_TRUE(heard.has_value()) << "the step was not heard";
    EXPECT_EQ(heard->effect, Effect::Step);
    EXPECT_NEAR(heard->left, SoundCues::kOwnStepGain * kVolume, 0.01);
    EXPECT_NEAR(heard->right, heard->left, 0.001);

    ASSERT_NO_FATAL_FAILURE(WaitForQuiet());
    Tap(DIK_F4);
    Play(300);
    Tap(DIK_LEFT);
    Play(300);
    EXPECT_GT(recording_->RecordedFrames(), 0u) << "the step still plays, unheard";
    EXPECT_FALSE(FirstHeard(recording_->Samples()).has_value()) << "muted, nothing sounds";

    Tap(DIK_F4);
    bots::Bot neighbour;
    ASSERT_TRUE(neighbour.Connect(kHost, server_.Port()));
    // Its arrival first, then its line.
    Play(500);
    ASSERT_NO_FATAL_FAILURE(WaitForQuiet());
    ASSERT_TRUE(neighbour.Chat("hello"));
    heard = NextHeard();
    ASSERT_TRUE(heard.has_value()) << "the chat line was not heard";
    EXPECT_EQ(heard->effect, Effect::Chat);
}

TEST_F(SoundGameTest, TheLostConnectionIsHeardWhenTheGameGivesUp) {
    // The server goes away while the game runs; Run() ends with the box
    // once the reconnect gives up.
    loop_->SetReconnectTime(kGiveUpMs);
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorldShowsMs));
        server_.Terminate();
    });
    loop_->Run();
    stopper.join();
    const std::optional<testsupport::Heard> heard = FirstHeard(recording_->Samples());
    ASSERT_TRUE(heard.has_value()) << "nothing heard";
    EXPECT_EQ(heard->effect, Effect::ConnectionLost);
}

}  // namespace
}  // namespace client
