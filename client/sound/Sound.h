#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/sound/Effect.h"
#include "client/sound/Mixer.h"
#include "platform/audio/AudioOutput.h"

namespace client {

// The game's sound: the effects from the data folder, mixed by the game's
// own mixer and queued on an output a little ahead of what it plays. Silent
// until opened, and silent for good without an output; an effect whose file
// is missing or unreadable is silent alone.
class Sound {
  public:
    // Frames mixed at a time, and how far ahead of the device the game keeps
    // (about 46 ms, a sound's delay at most).
    static constexpr uint32_t kChunkFrames = 256;
    static constexpr uint32_t kAheadFrames = 1024;

    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Loads the effects and plays on `output` from now on (null: silent).
    void Open(std::unique_ptr<platform::AudioOutput> output);
    // The same on the system's device; without one, says so once on
    // standard error and stays silent.
    void OpenSystem();
    bool IsOpen() const { return output_ != nullptr; }

    void Play(Effect effect, Placement placement);
    // Called once a frame: mixes what the voices play next until the output
    // holds kAheadFrames. Nothing is queued while no voice plays.
    void Pump();
    // Queues the rest of every sound playing at once, for the last sound
    // before the frame loop stops.
    void PlayOut();

    void SetVolume(int volume) { mixer_.SetVolume(volume); }
    void ToggleMute() { mixer_.SetMuted(!mixer_.IsMuted()); }
    const Mixer& GetMixer() const { return mixer_; }

  private:
    void MixAndQueue(uint32_t frames);

    std::unique_ptr<platform::AudioOutput> output_;
    Mixer mixer_;
    std::array<std::vector<int16_t>, kEffectCount> clips_;
    std::vector<int16_t> chunk_;
};

}  // namespace client
