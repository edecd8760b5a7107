// The game's mixer, its WAV reader and the queue ahead of the output, on the
// recording output: what would be played, sample by sample.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/sound/Mixer.h"
#include "client/sound/Sound.h"
#include "client/sound/WaveFile.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/RecordingOutput.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaveBytes.h"

namespace client {
namespace {

constexpr int kRate = platform::AudioOutput::kRate;

// One sample per frame: the clips handed to the mixer are mono, and their left and right levels
// come from the arguments of Start.
std::vector<int16_t> Constant(int16_t value, size_t frames) {
    return std::vector<int16_t>(frames, value);
}

// Frame i of interleaved output: left and right.
std::pair<int, int> FrameAt(const std::vector<int16_t>& mixed, size_t i) {
    // Widened to int, so that the pair has the type std::make_pair gives for plain literals and
    // sums.
    return {mixed[2 * i], mixed[2 * i + 1]};
}

// One mixer is carried through all the steps, so what an earlier step leaves playing counts in the
// later ones. Clip a has four frames: volume 50 uses one up, the muted mix a second, and the third
// sounds in the clipping check.
TEST(Mixer, SumsVoicesWithTheirSidesUnderTheVolumeAndMutes) {
    Mixer mixer;
    mixer.SetVolume(100);
    const auto a = Constant(8000, 4);
    const auto b = Constant(-2000, 2);
    mixer.Start(&a, 1.0f, 0.5f);
    mixer.Start(&b, 0.0f, 1.0f);
    // Six frames, two more than the longer clip, so the end of both voices lies inside the one
    // call.
    std::vector<int16_t> out(2 * 6);
    mixer.Mix(out.data(), 6);
    EXPECT_EQ(FrameAt(out, 0), std::make_pair(8000, 4000 - 2000));
    EXPECT_EQ(FrameAt(out, 2), std::make_pair(8000, 4000)) << "the short one has ended";
    EXPECT_EQ(FrameAt(out, 4), std::make_pair(0, 0)) << "silence after both";
    EXPECT_EQ(mixer.PlayingVoices(), 0);

    mixer.SetVolume(50);
    mixer.Start(&a, 1.0f, 1.0f);
    mixer.Mix(out.data(), 1);
    EXPECT_EQ(FrameAt(out, 0), std::make_pair(4000, 4000));
    mixer.SetMuted(true);
    mixer.Mix(out.data(), 1);
    EXPECT_EQ(FrameAt(out, 0), std::make_pair(0, 0));
    EXPECT_EQ(mixer.PlayingVoices(), 1) << "muted, the voice goes on unheard";

    const auto loud = Constant(30000, 1);
    mixer.SetMuted(false);
    // A volume beyond the range is held at 100. The sum below is then 8000 from what is left of a
    // plus twice 30000, 68000 in all, which has to stop at the 16-bit limit of 32767.
    mixer.SetVolume(250);
    EXPECT_EQ(mixer.Volume(), 100);
    mixer.Start(&loud, 1.0f, 1.0f);
    mixer.Start(&loud, 1.0f, 1.0f);
    mixer.Mix(out.data(), 1);
    EXPECT_EQ(FrameAt(out, 0), std::make_pair(32767, 32767)) << "clipped, not wrapped";
}

TEST(Mixer, AFifthSoundTakesThePlaceOfTheOldest) {
    Mixer mixer;
    mixer.SetVolume(100);
    // Five clips told apart by their values: 1, 2, 4, 8, 16 (times 100).
    std::vector<std::vector<int16_t>> clips;
    for (int i = 0; i < Mixer::kMaxVoices + 1; ++i) {
        // Doubling makes every sum name its voices: 3000 can only be 200 + 400 + 800 + 1600. Ten
        // frames each, so no clip runs out by itself during the two mixes.
        clips.push_back(Constant(static_cast<int16_t>(100 << i), 10));
    }
    // Started only after the vector is full: a push_back in between could move the clips and leave
    // the addresses given to Start dangling.
    for (auto& clip : clips) {
        mixer.Start(&clip, 1.0f, 1.0f);
    }
    EXPECT_EQ(mixer.PlayingVoices(), Mixer::kMaxVoices);
    std::vector<int16_t> out(2);
    mixer.Mix(out.data(), 1);
    EXPECT_EQ(out[0], 200 + 400 + 800 + 1600) << "the first one started is gone";
    // A sixth takes the place of the second.
    mixer.Start(&clips[0], 1.0f, 1.0f);
    mixer.Mix(out.data(), 1);
    EXPECT_EQ(out[0], 100 + 400 + 800 + 1600);
}

TEST(WaveFile, ReadsEightAndSixteenBitsMonoOrStereoAtAnyRateAndRefusesTheRest) {
    std::vector<int16_t> samples;
    // 16-bit mono at the mixer's rate: as it is.
    ASSERT_TRUE(WaveFile::Decode(testsupport::WaveBytes({100, -200, 300}, kRate), kRate, samples));
    EXPECT_EQ(samples, (std::vector<int16_t>{100, -200, 300}));
    // 8-bit stereo: the channels averaged, 128 is silence.
    ASSERT_TRUE(WaveFile::Decode(testsupport::WaveBytes({0x1000, 0x3000, -0x2000, 0}, kRate, 2, 8),
                                 kRate, samples));
    // The values are multiples of 256, so eight bits hold them exactly: 0x1000 and 0x3000 average
    // to 0x2000, -0x2000 and 0 to -0x1000.
    EXPECT_EQ(samples, (std::vector<int16_t>{0x2000, -0x1000}));
    // Half the rate: twice the samples, the new ones between the old.
    ASSERT_TRUE(
        WaveFile::Decode(testsupport::WaveBytes({0, 1000, 2000}, kRate / 2), kRate, samples));
    // Three samples become six. Each new one is the mean of its neighbours, as 500 between 0 and
    // 1000; the last has no successor and repeats 2000.
    EXPECT_EQ(samples, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2000}));

    std::vector<uint8_t> good = testsupport::WaveBytes({1, 2, 3, 4}, kRate);
    // The 7 is a marker: a refusal must return false and also leave the caller's samples as they
    // were.
    const auto refused = [&](const std::vector<uint8_t>& bytes) {
        samples = {7};
        return !WaveFile::Decode(bytes, kRate, samples) && samples == std::vector<int16_t>{7};
    };
    EXPECT_TRUE(refused({}));
    EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + 30)))
        << "cut in the header";
    // The header still announces the eight bytes of four samples, but only seven follow.
    EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.end() - 1))) << "data cut short";
    std::vector<uint8_t> wide = good;
    // Offset 34 of the plain 44-byte WAV header is the low byte of the bits per sample; the format
    // tag patched further down is at 20 and the data size at 40.
    wide[34] = 24;
    EXPECT_TRUE(refused(wide)) << "24 bits";
    EXPECT_TRUE(refused(testsupport::WaveBytes({1, 2}, 1000))) << "a rate below 4000";
    EXPECT_TRUE(refused(testsupport::WaveBytes({}, kRate))) << "no sound at all";
    std::vector<uint8_t> compressed = good;
    compressed[20] = 3;  // IEEE float, not PCM
    EXPECT_TRUE(refused(compressed));
    std::vector<uint8_t> huge = good;
    huge[40] = huge[41] = huge[42] = 0xff;  // a data size beyond the file
    EXPECT_TRUE(refused(huge));
}

// In a folder of its own whose data holds the step alone.
class SoundTest : public ::testing::Test {
  protected:
    // The path is relative and so relies on folder_, which is built before SetUp runs. The
    // temporary stream closes at the end of its statement, so the whole file is on disk before
    // Open.
    void SetUp() override {
        ASSERT_TRUE(folder_.IsReady());
        std::filesystem::create_directory("dat");
        std::ofstream("dat/step.wav", std::ios::binary)
            << std::string(reinterpret_cast<const char*>(wave_.data()), wave_.size());
        auto output = std::make_unique<platform::RecordingOutput>();
        // Taken before the move, since the unique_ptr is empty afterwards. Sound owns the output
        // from then on, and recording_ only looks at it.
        recording_ = output.get();
        sound_.SetVolume(100);
        sound_.Open(std::move(output));
    }

    static constexpr size_t kStepFrames = 3000;
    // Declared before sound_ and therefore destroyed after it: the folder outlasts the sound that
    // reads from it.
    testsupport::ScratchFolder folder_{"sound_tests"};
    std::vector<uint8_t> wave_ = testsupport::WaveBytes(Constant(1000, kStepFrames), kRate);
    Sound sound_;
    platform::RecordingOutput* recording_ = nullptr;
};

// The recording output stands still until PlayQueued is called, so the test decides when the
// device has caught up. Pump fills up to kAheadFrames and adds nothing while that much is still
// waiting.
TEST_F(SoundTest, KeepsTheOutputAheadWhileSomethingPlaysAndQueuesNothingIdle) {
    sound_.Pump();
    EXPECT_EQ(recording_->RecordedFrames(), 0u) << "idle: nothing queued";
    sound_.Play(Effect::Step, Placement{0.5f, 1.0f});
    sound_.Pump();
    EXPECT_EQ(recording_->RecordedFrames(), Sound::kAheadFrames);
    // The step's 1000 at volume 0.5 gives 500, and the placement 1.0 puts it all on the right,
    // leaving 0 on the left.
    EXPECT_EQ(FrameAt(recording_->Samples(), 0), std::make_pair(0, 500))
        << "half loud, at the right";
    sound_.Pump();
    EXPECT_EQ(recording_->RecordedFrames(), Sound::kAheadFrames) << "the device has not caught up";
    for (int i = 0; i < 4; ++i) {
        recording_->PlayQueued();
        sound_.Pump();
    }
    // Whole chunks until the step has ended, then nothing.
    EXPECT_EQ(recording_->RecordedFrames(), 12 * Sound::kChunkFrames);
    EXPECT_EQ(FrameAt(recording_->Samples(), kStepFrames - 1).second, 500);
    EXPECT_EQ(FrameAt(recording_->Samples(), kStepFrames).second, 0);

    // An effect without its file is silent; the rest play on.
    recording_->Clear();
    sound_.Play(Effect::Death, Placement{});
    sound_.Pump();
    EXPECT_EQ(recording_->RecordedFrames(), 0u);
}

// Pump alone would stop at kAheadFrames; PlayOut adds the remainder without waiting for the
// device. The total is exactly the step's length, with no rounding up to a chunk. The default
// placement leaves both sides at the full 1000.
TEST_F(SoundTest, PlayingOutQueuesTheWholeRestAtOnce) {
    sound_.Play(Effect::Step, Placement{});
    sound_.Pump();
    sound_.PlayOut();
    EXPECT_EQ(recording_->RecordedFrames(), kStepFrames);
    EXPECT_EQ(FrameAt(recording_->Samples(), kStepFrames - 1), std::make_pair(1000, 1000));
}

// With a null output, Play must not even start a voice, as no output would ever use it up.
TEST(SoundWithoutOutput, IsSilentAndHarmless) {
    Sound sound;
    sound.Open(nullptr);
    sound.Play(Effect::Step, Placement{});
    sound.Pump();
    sound.PlayOut();
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_EQ(sound.GetMixer().PlayingVoices(), 0);
}

}  // namespace
}  // namespace client
