#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Where the game's sound goes: frames of two 16-bit samples (left, right)
// at kRate, played in the order they are queued. The game mixes its sounds
// itself and keeps a little ahead of what is played; the output only plays.
class AudioOutput {
  public:
    static constexpr int kRate = 22050;
    static constexpr int kChannels = 2;

    AudioOutput() = default;
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Frames queued and not played yet.
    virtual uint32_t QueuedFrames() const = 0;
    // Queues `count` frames (2 x count samples) behind those queued; false
    // when the system took none of them.
    virtual bool Queue(const int16_t* frames, uint32_t count) = 0;
};

// The system's sound device (SDL's audio on Linux, waveOut on Windows), or
// null with the system's reason in `why` when there is none.
std::unique_ptr<AudioOutput> OpenSystemAudio(std::string* why);

}  // namespace platform
