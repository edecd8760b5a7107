#pragma once

#include <cstdint>

namespace client {

// The game's sound effects, each from a WAV file of the data folder.
enum class Effect : uint8_t {
    Step,
    HitGiven,
    HitTaken,
    Death,
    Revival,
    Chat,
    Arrival,
    ConnectionLost,
};
inline constexpr int kEffectCount = 8;

inline constexpr const char* kEffectFiles[kEffectCount] = {
    "dat/step.wav",    "dat/hit.wav",  "dat/hurt.wav",    "dat/death.wav",
    "dat/revival.wav", "dat/chat.wav", "dat/arrival.wav", "dat/lost.wav",
};

// Where a sound is heard from: its loudness (1 beside the player) and its
// side, -1 all left, 0 in the middle, 1 all right.
struct Placement {
    float gain = 1.0f;
    float pan = 0.0f;
};

}  // namespace client
