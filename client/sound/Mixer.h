#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace client {

// The game's own mixer: at most kMaxVoices sounds at once, each a clip of
// one channel with a gain for either side, summed into frames of two 16-bit
// samples (left, right) under the master volume. A sound started while every
// voice plays takes the place of the one that started first, so that a crowd
// does not make a din.
class Mixer {
  public:
    static constexpr int kMaxVoices = 4;
    static constexpr int kMaxVolume = 100;
    // Gains are fixed-point with this many fractional bits.
    static constexpr int kGainBits = 12;
    static constexpr int32_t kUnity = 1 << kGainBits;

    // The clip must stay alive as long as it may play.
    void Start(const std::vector<int16_t>* clip, float left, float right);
    // Writes `frames` frames (2 x frames samples) of what the voices play
    // next, silence where none does, and moves them on.
    void Mix(int16_t* out, uint32_t frames);

    // 0 to 100; beyond that the nearest end.
    void SetVolume(int volume);
    int Volume() const { return volume_; }
    // Muted, the voices go on, unheard.
    void SetMuted(bool muted) { muted_ = muted; }
    bool IsMuted() const { return muted_; }
    int PlayingVoices() const;
    // The most frames any voice has still to play.
    uint32_t LongestRemaining() const;

  private:
    struct Voice {
        const std::vector<int16_t>* clip = nullptr;
        size_t position = 0;
        int32_t left = 0;
        int32_t right = 0;
        uint64_t started = 0;
    };

    std::array<Voice, kMaxVoices> voices_{};
    uint64_t starts_ = 0;
    int volume_ = 70;
    bool muted_ = false;
    std::vector<int32_t> sum_;
};

}  // namespace client
