/*
 * Turns game events into queued audio. Open takes the output and loads the clips, Play hands a
 * clip and a gain for either side to the mixer, and Pump or PlayOut mixes frames and queues them.
 * Play by itself queues nothing, so one of those two must follow it.
 */
#include "client/sound/Sound.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "client/display/DataFolder.h"
#include "client/sound/WaveFile.h"

namespace client {

Sound::Sound() = default;
Sound::~Sound() = default;

void Sound::Open(std::unique_ptr<platform::AudioOutput> output) {
    output_ = std::move(output);
    if (output_ == nullptr) {
        return;
    }
    for (int i = 0; i < kEffectCount; ++i) {
        const std::string path = DataFolder::Resolve(kEffectFiles[i]);
        if (!WaveFile::Read(path.c_str(), platform::AudioOutput::kRate, clips_[i])) {
            // An effect that failed to load keeps an empty clip, which Mixer::Start ignores.
            clips_[i].clear();
        }
    }
}

void Sound::OpenSystem() {
    std::string why;
    std::unique_ptr<platform::AudioOutput> output = platform::OpenSystemAudio(&why);
    if (output == nullptr) {
        std::fprintf(stderr, "client: no sound device (%s); playing on without sound\n",
                     why.c_str());
    }
    Open(std::move(output));
}

// A sound from the side is full on that side and fainter on the other.
void Sound::Play(Effect effect, Placement placement) {
    if (output_ == nullptr) {
        return;
    }
    const float pan = std::clamp(placement.pan, -1.0f, 1.0f);
    // A pan of 0.5 gives left 0.5 and right 1 times the gain.
    mixer_.Start(&clips_[static_cast<int>(effect)], placement.gain * std::min(1.0f, 1.0f - pan),
                 placement.gain * std::min(1.0f, 1.0f + pan));
}

void Sound::Pump() {
    if (output_ == nullptr || mixer_.PlayingVoices() == 0) {
        return;
    }
    // Bounded, should an output take frames without counting them.
    for (uint32_t chunks = 0;
         chunks < kAheadFrames / kChunkFrames &&
         output_->QueuedFrames() + kChunkFrames <= kAheadFrames && mixer_.PlayingVoices() > 0;
         ++chunks) {
        // With 700 frames queued one chunk fits, as 956 is within 1024, but a second would reach
        // 1212. If the last voice ends inside a chunk, the rest of it is silence.
        MixAndQueue(kChunkFrames);
    }
}

void Sound::PlayOut() {
    if (output_ != nullptr && mixer_.PlayingVoices() > 0) {
        // The voice with the most left sets the length, so kAheadFrames does not limit this block.
        MixAndQueue(mixer_.LongestRemaining());
    }
}

void Sound::MixAndQueue(uint32_t frames) {
    chunk_.resize(static_cast<size_t>(frames) * platform::AudioOutput::kChannels);
    mixer_.Mix(chunk_.data(), frames);
    output_->Queue(chunk_.data(), frames);
}

}  // namespace client
