/*
 * Sums the playing clips into stereo frames in fixed-point arithmetic. Start fills one of the
 * voices; Mix adds the playing voices' samples into 32-bit totals, scales those by the master
 * volume and clips them to 16 bits. A null clip pointer marks a voice as free, and Mix frees a
 * voice once its clip runs out.
 */
#include "client/sound/Mixer.h"

#include <algorithm>
#include <cmath>

namespace client {

namespace {

// A gain of 0.5 becomes 2048. Clamping to 0 to 1 bounds the products in Mix.
int32_t Fixed(float gain) {
    return static_cast<int32_t>(std::lround(std::clamp(gain, 0.0f, 1.0f) * Mixer::kUnity));
}

}  // namespace

void Mixer::Start(const std::vector<int16_t>* clip, float left, float right) {
    if (clip == nullptr || clip->empty()) {
        return;
    }
    // A free voice, or else the one that started first.
    Voice* chosen = &voices_[0];
    for (Voice& voice : voices_) {
        if (voice.clip == nullptr) {
            chosen = &voice;
            break;
        }
        if (voice.started < chosen->started) {
            chosen = &voice;
        }
    }
    *chosen = Voice{clip, 0, Fixed(left), Fixed(right), ++starts_};
}

void Mixer::Mix(int16_t* out, uint32_t frames) {
    sum_.assign(static_cast<size_t>(frames) * 2, 0);
    for (Voice& voice : voices_) {
        if (voice.clip == nullptr) {
            continue;
        }
        const std::vector<int16_t>& clip = *voice.clip;
        // A playing voice's position stays below its clip's size, since Mix frees it at the end,
        // so the subtraction cannot wrap.
        const size_t count = std::min<size_t>(frames, clip.size() - voice.position);
        for (size_t i = 0; i < count; ++i) {
            const int32_t sample = clip[voice.position + i];
            sum_[2 * i] += sample * voice.left >> kGainBits;
            sum_[2 * i + 1] += sample * voice.right >> kGainBits;
        }
        voice.position += count;
        if (voice.position >= clip.size()) {
            voice = Voice{};
        }
    }
    // Volume 70 gives 70 * 4096 / 100 = 2867. Four voices at full gain total at most 131072 in
    // size, and 131072 * 4096 still fits 32 bits.
    const int32_t master = muted_ ? 0 : volume_ * kUnity / kMaxVolume;
    for (size_t i = 0; i < sum_.size(); ++i) {
        out[i] = static_cast<int16_t>(std::clamp(sum_[i] * master >> kGainBits, -32768, 32767));
    }
}

void Mixer::SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, kMaxVolume);
}

int Mixer::PlayingVoices() const {
    return static_cast<int>(std::count_if(
        voices_.begin(), voices_.end(), [](const Voice& voice) { return voice.clip != nullptr; }));
}

uint32_t Mixer::LongestRemaining() const {
    size_t longest = 0;
    for (const Voice& voice : voices_) {
        if (voice.clip != nullptr) {
            longest = std::max(longest, voice.clip->size() - voice.position);
        }
    }
    return static_cast<uint32_t>(longest);
}

}  // namespace client
