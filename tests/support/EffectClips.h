#pragma once

// Test clips for the game's sound effects, each a constant of a length of
// its own, so that a recording tells which effect played and how loud on
// each side.

#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "client/sound/Effect.h"
#include "platform/audio/AudioOutput.h"
#include "tests/support/WaveBytes.h"

namespace testsupport {

inline constexpr int16_t kClipLevel = 20000;
inline constexpr size_t kClipUnit = 64;

// Effect i's clip: kClipLevel for (i + 1) x kClipUnit frames.
inline size_t ClipFrames(client::Effect effect) {
    return (static_cast<size_t>(effect) + 1) * kClipUnit;
}

// Writes every effect's clip where the client reads it ("dat/..." of the
// current folder).
inline void WriteEffectClips() {
    for (int i = 0; i < client::kEffectCount; ++i) {
        const std::vector<uint8_t> wave =
            WaveBytes(std::vector<int16_t>(ClipFrames(static_cast<client::Effect>(i)), kClipLevel),
                      platform::AudioOutput::kRate);
        std::ofstream(client::kEffectFiles[i], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(wave.data()),
                   static_cast<std::streamsize>(wave.size()));
    }
}

struct Heard {
    client::Effect effect;
    // The loudness on each side, as a share of the clip's level.
    float left;
    float right;
};

// The first sound of a recording (left and right samples in turn) from its
// first sample on: nothing, or one effect, told by the length of what sounds.
inline std::optional<Heard> FirstHeard(const std::vector<int16_t>& samples) {
    size_t frames = 0;
    while (2 * frames + 1 < samples.size() &&
           (samples[2 * frames] != 0 || samples[2 * frames + 1] != 0)) {
        ++frames;
    }
    if (frames == 0 || frames % kClipUnit != 0 || frames / kClipUnit > client::kEffectCount) {
        return std::nullopt;
    }
    return Heard{static_cast<client::Effect>(frames / kClipUnit - 1),
                 static_cast<float>(samples[0]) / kClipLevel,
                 static_cast<float>(samples[1]) / kClipLevel};
}

}  // namespace testsupport
